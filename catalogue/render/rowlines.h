#pragma once
// The lines of a row drawn in a face: loaded near the list's own size and
// drawn at the item's size from there (SizedText), colour bitmaps beyond their
// largest strike scaled from it. The renderer draws a row's own face with
// this, the window the names it shows in the list's own font.

#include "catalogue/render/facecache.h"
#include "catalogue/render/facefiles.h"
#include "catalogue/render/sizedtext.h"

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QString>

#include <vector>

class QPainter;

namespace glyphora {

class RowLines
{
public:
    // font at the size it loads at, loaded and kept loaded while cached.
    QFont loaded(const QFont &wanted);
    // One line of text in font (as loaded() gives it) at pixelSize; returns
    // where the line ends, from origin.
    double draw(QPainter &p, QPointF origin, const QFont &font, const QString &text, int pixelSize);
    // The same for a colour bitmap face whose largest strike is strike
    // pixels per em, scaled from that strike.
    double drawFromStrike(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                          int pixelSize, int strike);
    // Whether the face draws name readably, not as symbols; known: the
    // letters of the faces already read.
    bool readable(const QString &face, const QFont &ownFont, QStringView name,
                  const std::vector<FaceLetters> &known);
    FaceFiles &files() { return m_files; }
    void clear();

private:
    // Faces kept loaded: a few pages around the visible rows even at the
    // smallest sizes, far fewer than a large catalogue holds.
    static constexpr int FaceCacheCapacity = 256;
    // And never more than these glyph images, as far as Qt keeps them for
    // the faces held.
    static constexpr qint64 FaceCacheBytes = 64 << 20;

    FaceCache m_faces{FaceCacheCapacity, FaceCacheBytes};
    // Where each family's files are, for loading faces from them.
    FaceFiles m_files;
    // Lines hold their faces: two a row, as many rows as faces are cached.
    SizedText m_text{2 * FaceCacheCapacity};
    QHash<QString, bool> m_readable;
};

} // namespace glyphora
