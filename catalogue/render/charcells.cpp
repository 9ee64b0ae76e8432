/*
 * Answers the character table's requests inside the renderer process. answer decodes a line, arms
 * the CPU budget and calls list or draw. Both go through load, which gets the face from Qt and
 * compares it with the one asked for, and then vetted, which has VetFace check it before its
 * metrics are read or its glyphs drawn. What passed is remembered for the current face, and so is
 * a refusal by either: later requests for that face fail with the same reason.
 */
#include "catalogue/render/charcells.h"

#include "catalogue/render/cpubudget.h"
#include "catalogue/render/facevetting.h"
#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/rowpicture.h"

#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <private/qfontengine_p.h>
#include <private/qrawfont_p.h>

#include <cmath>

namespace glyphora {

namespace {

// Qt renders glyphs as images below this many device pixels and fills
// their outlines from there.
constexpr double kOutlinesFrom = 64;

// A character a table shows: no controls, no halves of surrogate pairs.
bool drawable(char32_t c)
{
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

QRawFont CharCells::load(const CellFace &face, int pixelSize, QString *failure)
{
    // Glyph numbers mean nothing in another face, so a change of face drops all that was checked,
    // and the old refusal with it.
    if (!(face == m_face)) {
        m_face = face;
        m_checked.clear();
        m_metrics = false;
        m_bad.clear();
    }
    if (!m_bad.isEmpty()) {
        *failure = m_bad;
        return {};
    }
    QFont wanted;
    wanted.setFamilies({face.family});
    wanted.setStyleStrategy(QFont::NoFontMerging);
    wanted.setPixelSize(pixelSize);
    wanted.setBold(face.style & 1);
    wanted.setItalic(face.style & 2);
    const QRawFont raw = QRawFont::fromFont(m_lines.loaded(wanted));
    const QFontEngine *engine = raw.isValid() ? QRawFontPrivate::get(raw)->fontEngine : nullptr;
    if (!engine || engine->faceId().filename.isEmpty()) {
        *failure = m_bad = QStringLiteral("open");
        return {};
    }
    // One choice of face: the row's. A renderer whose Qt would take another
    // shows none rather than a different one.
    if (QFile::decodeName(engine->faceId().filename) != face.file || engine->faceId().index != face.index) {
        *failure = m_bad = QStringLiteral("face");
        return {};
    }
    return raw;
}

bool CharCells::vetted(const CellFace &face, const QList<quint32> &glyphs, double devicePixels, QString *failure)
{
    VetQuery q;
    q.shaped = true;
    q.family = face.family.toStdString();
    q.style = face.style;
    for (quint32 g : glyphs)
        if (!m_checked.contains(g))
            q.sampleGlyphs.push_back(g);
    // The check follows the way Qt will draw: 22 pixels at ratio 2 are 44, checked as an image; at
    // ratio 3 they are 66, checked as outlines.
    if (devicePixels < kOutlinesFrom)
        q.renderSizes = {std::max(1, int(std::lround(devicePixels)))};
    else
        q.outlineSizes = {int(std::ceil(devicePixels))};
    // The metrics once, then each glyph once.
    if (m_metrics && q.sampleGlyphs.empty())
        return true;
    const VetVerdict v = VetFace(face.file.toStdString(), face.index, q);
    if (!v.good) {
        *failure = m_bad = QString::fromStdString(v.reason.empty() ? "bad" : v.reason);
        return false;
    }
    m_metrics = true;
    // Only after a pass, so glyphs of a refused query never count as checked.
    for (uint32_t g : q.sampleGlyphs)
        m_checked.insert(g);
    return true;
}

CharsAnswer CharCells::list(const CharsRequest &r)
{
    CharsAnswer a;
    a.id = r.id;
    constexpr int kListSize = 22;
    const QRawFont raw = load(r.face, kListSize, &a.failure);
    if (!raw.isValid() || !vetted(r.face, {}, kListSize, &a.failure))
        return a;
    a.lineHeight = raw.ascent() + raw.descent();
    for (char32_t c = r.from; c < r.to; ++c)
        if (drawable(c) && raw.supportsCharacter(c))
            a.chars.push_back(c);
    return a;
}

CellsAnswer CharCells::draw(const CellsRequest &r, uchar *pixels, qint64 capacity)
{
    CellsAnswer a;
    a.id = r.id;
    const qreal dpr = r.devicePixelRatio;
    // Rounded up: 20 characters in 16 columns take (20 + 15) / 16 = 2 rows.
    const int rows = int((r.chars.size() + size_t(r.columns) - 1) / size_t(r.columns));
    a.width = int(std::ceil(r.columns * r.cell * dpr));
    a.height = int(std::ceil(rows * r.cell * dpr));
    // Whether the face has colours is known only after drawing, so room for the ink plane is asked
    // for every time.
    if (PictureBytes(a.width, a.height, true) > capacity) {
        a.failure = QStringLiteral("large");
        // Zero, so that the size limits in DecodeCellsDrawn do not refuse the answer and hide the
        // reason.
        a.width = a.height = 0;
        return a;
    }
    const QRawFont raw = load(r.face, r.pixelSize, &a.failure);
    QList<quint32> glyphs;
    for (char32_t c : r.chars)
        glyphs << raw.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0);
    if (!raw.isValid() || !vetted(r.face, glyphs, r.pixelSize * dpr, &a.failure)) {
        a.width = a.height = 0;
        return a;
    }
    // Each glyph in the middle of its cell, as a line of the face's height
    // would be: the glyphs checked, no others.
    const double ascent = raw.ascent(), height = raw.ascent() + raw.descent();
    const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
    const auto paint = [&](QImage &img, QColor pen) {
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(dpr);
        QPainter p(&img);
        p.setPen(pen);
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            QGlyphRun run;
            run.setRawFont(raw);
            run.setGlyphIndexes({glyphs[i]});
            run.setPositions({QPointF(0, 0)});
            // Half the spare room goes before the glyph: in column 3 of 40-pixel cells an advance
            // of 12 gives 120 + 14 = 134. y is the baseline, hence the ascent: in row 1 a height
            // of 26 with an ascent of 20 gives 40 + 7 + 20 = 67.
            const double x = double(i % r.columns) * r.cell + (r.cell - advances.value(i).x()) / 2;
            const double y = double(i / r.columns) * r.cell + (r.cell - height) / 2 + ascent;
            p.drawGlyphRun(QPointF(x, y), run);
        }
    };
    QImage white(pixels, a.width, a.height, a.width * 4, QImage::Format_ARGB32_Premultiplied);
    paint(white, Qt::white);
    a.colour = AnyColour(white);
    if (!a.colour)
        return a;
    // As rows do: what stays the same drawn in black is the face's colour,
    // the rest ink for the window to colour.
    QImage black(a.width, a.height, QImage::Format_ARGB32_Premultiplied);
    paint(black, Qt::black);
    SplitColours(white, black, pixels + qint64(a.width) * a.height * 4);
    return a;
}

std::optional<QByteArray> CharCells::answer(const QByteArray &line, uchar *pixels, qint64 capacity, long budgetMicros)
{
    if (line.startsWith("chars\t")) {
        const auto r = DecodeChars(line);
        if (!r)
            return QByteArray("error\n");
        // The answer for a spent budget is encoded beforehand, because the signal handler may only
        // write bytes that are ready. It carries the request's id, so that the asker can match it.
        CharsAnswer slow;
        slow.id = r->id;
        slow.failure = QStringLiteral("slow");
        cpubudget::Arm(budgetMicros, EncodeListed(slow).toStdString());
        const CharsAnswer a = list(*r);
        // Disarmed before the answer is handed back, so that the budget cannot end the process
        // with a second one.
        cpubudget::Disarm();
        return EncodeListed(a);
    }
    if (line.startsWith("cells\t")) {
        const auto r = DecodeCells(line);
        if (!r)
            return QByteArray("error\n");
        CellsAnswer slow;
        slow.id = r->id;
        slow.failure = QStringLiteral("slow");
        cpubudget::Arm(budgetMicros, EncodeCellsDrawn(slow).toStdString());
        const CellsAnswer a = draw(*r, pixels, capacity);
        cpubudget::Disarm();
        return EncodeCellsDrawn(a);
    }
    return std::nullopt;
}

} // namespace glyphora
