#pragma once
// A line of text in a loaded face, drawn at any pixel size without loading
// the face again. Qt loads a face at each further size with a full fontconfig
// match, which grows with the number of installed fonts (about 4 ms a face with
// 2,000 of them), so a size change at small sizes, where many rows show, took
// hundreds of milliseconds. A copy of a loaded face at another size
// (QRawFont::setPixelSize) keeps its rendering settings and costs microseconds.
// The glyphs and their kerning come from the line shaped once in the loaded
// face; each glyph's advance comes from the copy at the wanted size, so glyphs
// land where drawing at that size puts them.

#include "catalogue/render/facecache.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

#include <optional>

class QPainter;

namespace glyphora {

class SizedText
{
public:
    explicit SizedText(int capacity = 2048);

    // The glyph runs of text in font (which sets the face, the style and the
    // size it is shaped at) drawn at pixelSize, placed from the origin of the
    // baseline; nullopt when the face cannot be copied to that size.
    std::optional<QList<QGlyphRun>> runs(const QFont &font, const QString &text, int pixelSize);

    void clear();

    // The size to load a face at for drawing it at pixelSize, as near to
    // usual as it can be: from 64 pixels on, 64 at least, because Qt emboldens
    // a face that lacks a bold style only below that size.
    static int LoadPixelSize(int pixelSize, int usual);

    // Draws runs from origin on the baseline, with the underline and the
    // strike-out where they ask for them, placed as QPainter::drawText places
    // them (drawGlyphRun misplaces them under a scaled painter, as on
    // high-density screens).
    static void Draw(QPainter &p, QPointF origin, const QList<QGlyphRun> &runs);

private:
    struct LineKey {
        QFont font;
        QString text;
        int pixelSize;
        bool operator==(const LineKey &) const = default;
    };
    friend size_t qHash(const LineKey &k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.font, k.text, k.pixelSize);
    }
    struct FaceKey {
        QRawFont face;
        int pixelSize;
        bool operator==(const FaceKey &) const = default;
    };
    friend size_t qHash(const FaceKey &k, size_t seed) noexcept
    {
        return qHashMulti(seed, k.face, k.pixelSize);
    }

    QRawFont sized(const QRawFont &face, int pixelSize);

    RecentCache<LineKey, std::optional<QList<QGlyphRun>>> m_lines;
    RecentCache<FaceKey, QRawFont> m_faces;
};

} // namespace glyphora
