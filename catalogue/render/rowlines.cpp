#include "catalogue/render/rowlines.h"

#include "catalogue/render/symbolface.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace glyphora {

QFont RowLines::loaded(const QFont &wanted)
{
    const bool fresh = !m_faces.contains(wanted);
    const QFont f = m_faces.get(wanted);
    // Painters draw with copies of f that drop the face when they go; the
    // metrics tie it to f itself.
    const auto tie = [&f] { (void)QFontMetricsF(f).ascent(); };
    if (fresh)
        m_files.load(f, tie); // from the family's file, at a cost that does not grow with the installed count
    else
        tie();
    return f;
}

double RowLines::draw(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                      int pixelSize)
{
    if (text.isEmpty())
        return 0;
    if (const auto runs = m_text.runs(font, text, pixelSize)) {
        SizedText::Draw(p, origin, *runs);
        // Where the pen ends: the runs' bounding rectangles are those of the
        // face at the size it was shaped at.
        double right = 0;
        for (const QGlyphRun &r : *runs) {
            const QList<QPointF> at = r.positions();
            const QList<QPointF> advances = r.rawFont().advancesForGlyphIndexes(r.glyphIndexes());
            for (qsizetype i = 0; i < at.size() && i < advances.size(); ++i)
                right = std::max(right, at[i].x() + advances[i].x());
        }
        return right;
    }
    // A face Qt cannot copy to another size is loaded at that size.
    QFont sized = font;
    sized.setPixelSize(pixelSize);
    const QFont face = loaded(sized);
    p.setFont(face);
    p.drawText(origin, text);
    return QFontMetricsF(face).horizontalAdvance(text);
}

double RowLines::drawFromStrike(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                                int pixelSize, int strike)
{
    const auto runs = m_text.runs(font, text, pixelSize);
    if (!runs)
        return 0;
    double right = 0;
    const double scale = double(pixelSize) / strike;
    const QRect clip = p.clipBoundingRect().toAlignedRect();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QGlyphRun &run : *runs) {
        QRawFont atStrike = run.rawFont();
        atStrike.setPixelSize(strike);
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
            if (i < advances.size())
                right = std::max(right, at[i].x() + advances[i].x());
            const QRectF box = atStrike.boundingRect(glyphs[i]);
            const QRectF target(origin + at[i] + box.topLeft() * scale, box.size() * scale);
            if (box.isEmpty() || (!clip.isEmpty() && !target.intersects(clip)))
                continue;
            const QImage glyph = atStrike.alphaMapForGlyph(glyphs[i], QRawFont::PixelAntialiasing);
            if (glyph.format() == QImage::Format_ARGB32_Premultiplied || glyph.format() == QImage::Format_ARGB32)
                p.drawImage(target, glyph);
        }
    }
    p.restore();
    return right;
}

bool RowLines::readable(const QString &face, const QFont &ownFont, QStringView name,
                        const std::vector<FaceLetters> &known)
{
    auto it = m_readable.constFind(face);
    if (it != m_readable.cend())
        return *it;
    // A symbol font holds letters only in name: it would draw dingbats or Greek.
    const bool ok = !LettersAreSymbols(ownFont, name, m_files, known);
    if (m_readable.size() > 20000)
        m_readable.clear();
    m_readable.insert(face, ok);
    return ok;
}

void RowLines::clear()
{
    m_faces.clear();
    m_text.clear();
}

} // namespace glyphora
