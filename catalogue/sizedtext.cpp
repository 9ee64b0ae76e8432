/*
 * Shapes a line at the font's own size and derives the glyph runs for another pixel size from
 * that, so the line's proportions carry over. runs() is the way in: for a line not in m_lines it
 * calls Shape(), then Resized() where the sizes differ, which gets its faces through sized() and
 * m_faces. The outcome can be nothing, when a face cannot be had at the new size.
 */
#include "catalogue/sizedtext.h"

#include <QFontInfo>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace glyphora {

SizedText::SizedText(int capacity) : m_lines(capacity), m_faces(capacity / 4) {}

QList<QGlyphRun> SizedText::Shape(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return {};
    }
    line.setLineWidth(1e9);
    layout.endLayout();
    // A line laid out at the top has its baseline at y = ascent. Taking that off puts the baseline
    // at y = 0, so Resized() can scale heights about it: with an ascent of 12, a glyph at 12 goes
    // to 0 and a mark at 9 to -3.
    const double baseline = line.ascent();
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun &run : runs) {
        QList<QPointF> at = run.positions();
        for (QPointF &p : at)
            p.ry() -= baseline;
        run.setPositions(at);
    }
    return runs;
}

std::optional<QList<QGlyphRun>> SizedText::Resized(QList<QGlyphRun> runs, double fromPixelSize,
                                                   int toPixelSize, const Resize &resize)
{
    if (fromPixelSize <= 0)
        return std::nullopt;
    const double scale = toPixelSize / fromPixelSize;
    // Qt places glyphs in 1/64 pixel.
    const auto fixed = [](double v) { return std::round(v * 64.0) / 64.0; };

    // Run and index lead each glyph's new position back to its own run after the sort.
    struct Glyph {
        int run, index;
        double x;
    };
    std::vector<Glyph> order;
    std::vector<QList<QPointF>> from(runs.size()), advFrom(runs.size()), advTo(runs.size());
    for (int r = 0; r < runs.size(); ++r) {
        QGlyphRun &run = runs[r];
        const QRawFont face = run.rawFont();
        // One face that cannot be resized fails the whole line, so no line mixes sizes.
        const QRawFont target = resize(face, toPixelSize);
        if (!target.isValid())
            return std::nullopt;
        const QList<quint32> glyphs = run.glyphIndexes();
        from[r] = run.positions();
        advFrom[r] = face.advancesForGlyphIndexes(glyphs);
        advTo[r] = target.advancesForGlyphIndexes(glyphs);
        // The loops below index all three lists by glyph, so their lengths must agree.
        if (from[r].size() != glyphs.size() || advFrom[r].size() != glyphs.size()
            || advTo[r].size() != glyphs.size())
            return std::nullopt;
        run.setRawFont(target);
        for (int i = 0; i < glyphs.size(); ++i)
            order.push_back({r, i, from[r][i].x()});
    }
    // Left to right as shown, whatever the runs' own order; ties keep it.
    std::stable_sort(order.begin(), order.end(),
                     [](const Glyph &a, const Glyph &b) { return a.x < b.x; });

    std::vector<QList<QPointF>> to(runs.size());
    for (int r = 0; r < runs.size(); ++r)
        to[r].resize(from[r].size());
    // Only the first glyph's x is scaled directly; each later one is placed from the glyph before
    // it.
    double x = order.empty() ? 0 : fixed(order.front().x * scale);
    for (size_t k = 0; k < order.size(); ++k) {
        const Glyph &g = order[k];
        to[g.run][g.index] = QPointF(x, fixed(from[g.run][g.index].y() * scale));
        if (k + 1 < order.size()) {
            // What kerning and marks moved the next glyph by, beyond this
            // glyph's advance, scales with the size; the advance is the face's
            // own at the new size.
            const double shift = order[k + 1].x - g.x - advFrom[g.run][g.index].x();
            // For example at scale 2: a glyph at 0 with advance 10 and the next at 9 gives a shift
            // of -1. If the new face's advance is 21, the next glyph goes to 21 - 2 = 19.
            x += advTo[g.run][g.index].x() + fixed(shift * scale);
        }
    }
    for (int r = 0; r < runs.size(); ++r)
        runs[r].setPositions(to[r]);
    return runs;
}

QRawFont SizedText::sized(const QRawFont &face, int pixelSize)
{
    if (!face.isValid() || std::abs(face.pixelSize() - pixelSize) < 1e-9)
        return face;
    return m_faces.get(FaceKey{face, pixelSize}, [&] {
        QRawFont copy = face;
        copy.setPixelSize(pixelSize);
        return copy;
    });
}

std::optional<QList<QGlyphRun>> SizedText::runs(const QFont &font, const QString &text,
                                                int pixelSize)
{
    return m_lines.get(LineKey{font, text, pixelSize}, [&]() -> std::optional<QList<QGlyphRun>> {
        QList<QGlyphRun> shaped = Shape(font, text);
        // A font set in points reports a pixel size of -1, so the size it resolves to is asked for
        // instead.
        const double shapedAt = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        // At the shaped size Qt's own positions are kept, without rounding or new advances.
        if (shapedAt == pixelSize)
            return shaped;
        return Resized(std::move(shaped), shapedAt, pixelSize,
                       [this](const QRawFont &face, int px) { return sized(face, px); });
    });
}

void SizedText::clear()
{
    m_lines.clear();
    m_faces.clear();
}

} // namespace glyphora
