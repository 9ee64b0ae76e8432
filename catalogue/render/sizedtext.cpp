#include "catalogue/render/sizedtext.h"

#include <QFontInfo>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <vector>

namespace glyphora {

namespace {

// text laid out on one line in font, placed from the origin of the baseline.
QList<QGlyphRun> shape(const QFont &font, const QString &text)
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

// runs, shaped at fromPixelSize, at toPixelSize; resize(raw, px) gives the
// raw font at that size (invalid when it cannot).
template <typename Resize>
std::optional<QList<QGlyphRun>> resized(QList<QGlyphRun> runs, double fromPixelSize,
                                        int toPixelSize, const Resize &resize)
{
    if (fromPixelSize <= 0)
        return std::nullopt;
    const double scale = toPixelSize / fromPixelSize;
    // Qt places glyphs in 1/64 pixel, or on whole pixels in faces whose
    // advances are whole pixels (full hinting).
    const auto fixed = [](double v) { return std::round(v * 64.0) / 64.0; };
    const auto whole = [](const QList<QPointF> &advances) {
        return std::all_of(advances.begin(), advances.end(),
                           [](const QPointF &a) { return a.x() == std::round(a.x()); });
    };

    struct Glyph {
        int run, index;
        double x;
    };
    std::vector<Glyph> order;
    std::vector<QList<QPointF>> from(runs.size()), advFrom(runs.size()), advTo(runs.size());
    std::vector<char> onWholePixels(runs.size());
    for (int r = 0; r < runs.size(); ++r) {
        QGlyphRun &run = runs[r];
        const QRawFont face = run.rawFont();
        const QRawFont target = resize(face, toPixelSize);
        if (!target.isValid())
            return std::nullopt;
        const QList<quint32> glyphs = run.glyphIndexes();
        from[r] = run.positions();
        advFrom[r] = face.advancesForGlyphIndexes(glyphs);
        advTo[r] = target.advancesForGlyphIndexes(glyphs);
        if (from[r].size() != glyphs.size() || advFrom[r].size() != glyphs.size()
            || advTo[r].size() != glyphs.size())
            return std::nullopt;
        onWholePixels[r] = whole(advTo[r]);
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
    double x = order.empty() ? 0 : fixed(order.front().x * scale);
    for (size_t k = 0; k < order.size(); ++k) {
        const Glyph &g = order[k];
        to[g.run][g.index] = QPointF(x, fixed(from[g.run][g.index].y() * scale));
        if (k + 1 < order.size()) {
            // What kerning and marks moved the next glyph by, beyond this
            // glyph's advance, scales with the size; the advance is the face's
            // own at the new size. (On whole pixels the kerning was rounded at
            // the shaped size already, which can put a glyph a pixel off.)
            const double shift = order[k + 1].x - g.x - advFrom[g.run][g.index].x();
            const double step = advTo[g.run][g.index].x() + shift * scale;
            x += onWholePixels[g.run] ? std::round(step) : fixed(step);
        }
    }
    for (int r = 0; r < runs.size(); ++r)
        runs[r].setPositions(to[r]);
    return runs;
}

} // namespace

// Copies at the sizes drawn hold what Qt renders at each: bounded by bytes.
SizedText::SizedText(int capacity) : m_lines(capacity), m_faces(capacity / 4, qint64(64) << 20) {}

QRawFont SizedText::sized(const QRawFont &face, int pixelSize)
{
    if (!face.isValid() || std::abs(face.pixelSize() - pixelSize) < 1e-9)
        return face;
    return m_faces.get(
        FaceKey{face, pixelSize},
        [&] {
            QRawFont copy = face;
            copy.setPixelSize(pixelSize);
            return copy;
        },
        GlyphImageBytes(pixelSize));
}

std::optional<QList<QGlyphRun>> SizedText::runs(const QFont &font, const QString &text,
                                                int pixelSize)
{
    return m_lines.get(LineKey{font, text, pixelSize}, [&]() -> std::optional<QList<QGlyphRun>> {
        const double shapedAt = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        QList<QGlyphRun> shaped = shape(font, text);
        if (shapedAt == pixelSize)
            return shaped;
        return resized(std::move(shaped), shapedAt, pixelSize,
                       [this](const QRawFont &face, int px) { return sized(face, px); });
    });
}

int SizedText::LoadPixelSize(int pixelSize, int usual)
{
    constexpr int emboldenedBelow = 64;
    return pixelSize < emboldenedBelow ? std::clamp(usual, 1, emboldenedBelow - 1)
                                       : std::max(usual, emboldenedBelow);
}

void SizedText::Draw(QPainter &p, QPointF origin, const QList<QGlyphRun> &runs)
{
    for (const QGlyphRun &line : runs) {
        const QGlyphRun::GlyphRunFlags flags = line.flags();
        if (!(flags & (QGlyphRun::Underline | QGlyphRun::StrikeOut))) {
            p.drawGlyphRun(origin, line);
            continue;
        }
        QGlyphRun run = line;
        run.setFlags(flags & QGlyphRun::RightToLeft);
        p.drawGlyphRun(origin, run);
        const QRawFont face = run.rawFont();
        const QList<QPointF> at = run.positions();
        const QList<QPointF> advances = face.advancesForGlyphIndexes(run.glyphIndexes());
        if (at.isEmpty() || advances.size() != at.size())
            continue;
        double left = at.front().x(), right = left;
        for (int i = 0; i < at.size(); ++i) {
            left = std::min(left, at[i].x());
            right = std::max(right, at[i].x() + advances[i].x());
        }
        const double x1 = std::floor(origin.x() + left), x2 = std::floor(origin.x() + right);
        const double y = origin.y();
        p.save();
        QPen pen = p.pen();
        pen.setStyle(Qt::SolidLine);
        pen.setWidthF(face.lineThickness());
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // As drawText does under a scaling painter.
        if (p.transform().isScaling())
            p.setRenderHint(QPainter::Antialiasing);
        if (flags & QGlyphRun::Underline) {
            // Below the glyphs, not into them, and inside the descent.
            const double offset = face.underlinePosition();
            double below = std::ceil(offset) + 0.5;
            if (offset <= face.descent())
                below = std::min(below, face.descent() - 0.5);
            p.drawLine(QLineF(x1, y + below, x2, y + below));
        }
        if (flags & QGlyphRun::StrikeOut) {
            const double through = y - face.ascent() / 3.0;
            p.drawLine(QLineF(x1, through, x2, through));
        }
        p.restore();
    }
}

void SizedText::clear()
{
    m_lines.clear();
    m_faces.clear();
}

} // namespace glyphora
