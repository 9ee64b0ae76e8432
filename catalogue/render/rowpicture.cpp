#include "catalogue/render/rowpicture.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace glyphora {

namespace {

std::u32string ucs4(const QString &s)
{
    const QList<uint> v = s.toUcs4();
    return std::u32string(v.begin(), v.end());
}

bool anyInk(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(line[x]))
                return true;
    }
    return false;
}

// Ink in white stays grey at every coverage; anything else is the face's own
// colour.
bool anyColour(const QImage &img)
{
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return true;
        }
    }
    return false;
}

} // namespace

const VetVerdict &RowPicture::verdict(const RenderRequest &r)
{
    const QString family = r.font.families().value(0);
    const QString key = family + QChar(u'\x1f') + QChar(u'0' + (r.style & 3));
    auto it = m_verdicts.find(key);
    if (it != m_verdicts.end())
        return *it;
    VetQuery q;
    q.family = family.toStdString();
    q.name = ucs4(r.name);
    q.sample = ucs4(r.sample);
    q.renderSizes.assign(r.renderSizes.begin(), r.renderSizes.end());
    q.outlineSizes.assign(r.outlineSizes.begin(), r.outlineSizes.end());
    q.style = r.style & 3;
    if (auto faces = m_lines.files().vetCandidates(family); faces && !faces->empty()) {
        q.listed = true;
        q.candidates = std::move(*faces);
    }
    return *m_verdicts.insert(key, VetFamily(q));
}

RenderAnswer RowPicture::draw(const RenderRequest &r, uchar *pixels, qint64 capacity)
{
    RenderAnswer a;
    a.id = r.id;
    const VetVerdict &v = verdict(r);
    if (!v.good) {
        a.failure = QString::fromStdString(v.reason.empty() ? "bad" : v.reason);
        return a;
    }
    const qreal dpr = r.devicePixelRatio;
    a.width = int(std::ceil(r.slice.width() * dpr));
    a.height = int(std::ceil(r.slice.height() * dpr));
    if (a.width <= 0 || a.height <= 0 || PictureBytes(a.width, a.height, true) > capacity) {
        a.failure = QStringLiteral("large");
        a.width = a.height = 0;
        return a;
    }
    const int px = r.font.pixelSize();
    QFont wanted = r.font;
    wanted.setPixelSize(r.loadPixelSize);
    const QFont own = m_lines.loaded(wanted);
    const bool fromStrike = v.strike > 0 && px * dpr > v.strike;
    const QString face = r.font.families().value(0);
    const QPointF nameAt(r.left, r.baseline);
    // The lines in pen on a transparent picture; whether the name was drawn.
    const auto paint = [&](QImage &img, QColor pen, bool withName) {
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(dpr);
        QPainter p(&img);
        p.translate(-r.slice.topLeft());
        p.setClipRect(r.slice);
        p.setPen(pen);
        const auto line = [&](QPointF at, const QString &text) {
            return fromStrike ? m_lines.drawFromStrike(p, at, own, text, px, v.strike)
                              : m_lines.draw(p, at, own, text, px);
        };
        bool named = false;
        if (withName) {
            a.nameWidth = line(nameAt, r.name);
            // A name line whose shaped glyphs leave no ink in view is no name.
            named = r.slice.top() >= r.baseline || anyInk(img);
            if (!named) {
                img.fill(Qt::transparent);
                a.nameWidth = 0;
            }
        }
        a.sampleWidth = line(nameAt + QPointF(0, r.lineHeight), r.sample);
        return named;
    };
    QImage white(pixels, a.width, a.height, a.width * 4, QImage::Format_ARGB32_Premultiplied);
    a.nameDrawn = paint(white, Qt::white,
                        v.nameInFace && m_lines.readable(face, own, r.name, v.letters));
    a.colour = v.strike > 0 || anyColour(white);
    if (!a.colour)
        return a;
    // A colour face draws some glyphs in its colours and others in the pen:
    // drawn again in black, what stays the same is the face's colour, the
    // rest ink for the window to colour. The ink follows the colours.
    QImage black(a.width, a.height, QImage::Format_ARGB32_Premultiplied);
    paint(black, Qt::black, a.nameDrawn);
    uchar *ink = pixels + qint64(a.width) * a.height * 4;
    const int inkLine = InkBytesPerLine(a.width);
    for (int y = 0; y < a.height; ++y) {
        auto *w = reinterpret_cast<QRgb *>(white.scanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(black.constScanLine(y));
        uchar *out = ink + qint64(y) * inkLine;
        for (int x = 0; x < a.width; ++x) {
            if (w[x] == b[x]) {
                out[x] = 0;
            } else {
                out[x] = uchar(qAlpha(w[x]));
                w[x] = 0;
            }
        }
    }
    return a;
}

} // namespace glyphora
