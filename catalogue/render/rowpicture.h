#pragma once
// What a renderer process does with a request: lets Qt load the row's face
// at the size it is drawn at and shape both lines in it, checks with
// FreeType exactly the face Qt loaded and the glyphs it shaped (VetFace),
// and only then draws those lines, as Qt places them, into the picture. A
// name line without ink, or one the face draws in symbols, is left out of
// the picture for the window to show in the list's own font.

#include "catalogue/render/facevetting.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowlines.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QImage;
class QRawFont;
class QTextLayout;

namespace glyphora {

// Whether a picture drawn in white holds colours of its own.
bool AnyColour(const QImage &white);
// A colour face's picture drawn in white and again in black: what stays the
// same is the face's colours, left in white; the rest goes to ink (a byte a
// pixel, InkBytesPerLine) for the window to colour.
void SplitColours(QImage &white, const QImage &black, uchar *ink);

class RowPicture
{
public:
    // Loads faces in the process whose Qt qt gives fonts.
    explicit RowPicture(ProcessFonts &qt)
        : m_lines(qt), m_mostFaces(8 * qsizetype(qt.mostFamilies()))
    {
    }
    // Reads what every request needs: the index of the installed faces.
    void prepare() { (void)m_lines.files().listed(QByteArrayLiteral("-")); }
    // The faces rows are loaded with, for what else the process draws.
    RowLines &lines() { return m_lines; }
    // Draws r into pixels (capacity bytes), as the answer describes.
    RenderAnswer draw(const RenderRequest &r, uchar *pixels, qint64 capacity);

    // What the check found for a face Qt loaded (its file and index, and the
    // row's style).
    struct Face {
        bool good = true;
        QString reason;
        int strike = 0;
        QString psName;
        FaceLetters letters;
        QSet<quint32> checked, inked;
    };

private:
    struct FaceKey {
        QByteArray file;
        int index, style;
        bool operator==(const FaceKey &) const = default;
    };
    friend size_t qHash(const FaceKey &k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.file, k.index, k.style);
    }
    struct Check {
        QString failure;      // empty: every face drawn from passed
        bool nameInFace = true; // the name has its glyphs in the face, with ink
        bool symbols = false;   // the face draws the name's letters as symbols
        int strike = 0;
        DrawnFace face; // the face the lines are drawn in
    };
    // Checks the faces the lines were shaped in, for the glyphs shaped.
    Check check(const RenderRequest &r, const QTextLayout &name, const QTextLayout &sample);
    Face &checked(const FaceKey &key, const QRawFont &raw, const QList<quint32> &nameGlyphs,
                  const QList<quint32> &sampleGlyphs, const RenderRequest &r);

    RowLines m_lines;
    // Checked once a face, while kept; glyphs not yet checked
    // are checked as they come.
    QHash<FaceKey, Face> m_faces;
    // Verdicts kept, each a face in a style, 1 to 3 KB: twice those of the
    // families Qt holds at most, in all four styles. A long session draws
    // many more; a face brought back is loaded anew anyway.
    qsizetype m_mostFaces;
};

} // namespace glyphora
