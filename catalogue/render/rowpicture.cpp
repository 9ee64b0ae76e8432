#include "catalogue/render/rowpicture.h"

#include "catalogue/render/symbolface.h"

#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>

#include <private/qfontengine_p.h>
#include <private/qrawfont_p.h>

#include <cmath>
#include <cstring>

namespace glyphora {

namespace {

// Qt renders glyphs as images below this many device pixels and fills
// their outlines from there (QPaintEngineEx::shouldDrawCachedGlyphs).
constexpr double kOutlinesFrom = 64;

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

// text on one line, laid out as QPainter::drawText lays it out: in the
// direction its own text gives it, from the left, its baseline at y 0.
void layOut(QTextLayout &layout)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(0); // unwrapped, left-aligned: the width is not used
        line.setPosition(QPointF(0, -line.ascent()));
    }
    layout.endLayout();
}

double widthOf(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).horizontalAdvance() : 0;
}

// The face Qt shaped a run in, as its engine loaded it.
QFontEngine::FaceId faceOf(const QGlyphRun &run)
{
    const QRawFont raw = run.rawFont();
    const QFontEngine *engine = raw.isValid() ? QRawFontPrivate::get(raw)->fontEngine : nullptr;
    return engine ? engine->faceId() : QFontEngine::FaceId();
}

} // namespace

// Ink in white stays grey at every coverage; anything else is the face's own
// colour.
bool AnyColour(const QImage &img)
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

void SplitColours(QImage &white, const QImage &black, uchar *ink)
{
    const int inkLine = InkBytesPerLine(white.width());
    for (int y = 0; y < white.height(); ++y) {
        auto *w = reinterpret_cast<QRgb *>(white.scanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(black.constScanLine(y));
        uchar *out = ink + qint64(y) * inkLine;
        for (int x = 0; x < white.width(); ++x) {
            if (w[x] == b[x]) {
                out[x] = 0;
            } else {
                out[x] = uchar(qAlpha(w[x]));
                w[x] = 0;
            }
        }
    }
}

RowPicture::Face &RowPicture::checked(const FaceKey &key, const QRawFont &raw, const QList<quint32> &nameGlyphs,
                                      const QList<quint32> &sampleGlyphs, const RenderRequest &r)
{
    const bool seen = m_faces.contains(key);
    // Bounded, not by a cache's order: far more faces than a few pages show.
    if (!seen && m_faces.size() >= m_mostFaces)
        m_faces.clear();
    Face &face = m_faces[key];
    if (!face.good)
        return face;
    VetQuery q;
    q.shaped = true;
    const auto fresh = [&face](const QList<quint32> &glyphs, std::vector<uint32_t> &out) {
        for (quint32 g : glyphs)
            if (!face.checked.contains(g))
                out.push_back(g);
    };
    fresh(nameGlyphs, q.nameGlyphs);
    fresh(sampleGlyphs, q.sampleGlyphs);
    if (seen && q.nameGlyphs.empty() && q.sampleGlyphs.empty())
        return face;
    q.family = r.font.families().value(0).toStdString();
    q.name = ucs4(r.name);
    q.sample = ucs4(r.sample);
    q.style = key.style;
    // At the sizes the list has every face checked at, and at the one it is
    // drawn at first; other sizes draw the same glyphs.
    q.renderSizes.assign(r.renderSizes.begin(), r.renderSizes.end());
    q.outlineSizes.assign(r.outlineSizes.begin(), r.outlineSizes.end());
    const double device = r.font.pixelSize() * r.devicePixelRatio;
    const auto add = [](std::vector<int> &sizes, int px) {
        if (std::find(sizes.begin(), sizes.end(), px) == sizes.end())
            sizes.push_back(px);
    };
    if (device < kOutlinesFrom)
        add(q.renderSizes, std::max(1, int(std::lround(device))));
    else
        add(q.outlineSizes, int(std::ceil(device)));
    const VetVerdict v = VetFace(key.file.toStdString(), key.index, q);
    if (!v.good) {
        face.good = false;
        face.reason = QString::fromStdString(v.reason.empty() ? "bad" : v.reason);
        return face;
    }
    face.strike = std::max(face.strike, v.strike);
    if (!seen)
        face.psName = PostScriptName(raw.fontTable("name"));
    if (!v.letters.empty())
        face.letters = v.letters.front();
    for (uint32_t g : q.nameGlyphs)
        face.checked.insert(g);
    for (uint32_t g : q.sampleGlyphs)
        face.checked.insert(g);
    for (uint32_t g : v.inked)
        face.inked.insert(g);
    return face;
}

RowPicture::Check RowPicture::check(const RenderRequest &r, const QTextLayout &name,
                                    const QTextLayout &sample)
{
    Check out;
    // The glyphs of each line by the face they were shaped in: with font
    // merging off, one face, unless Qt loaded none (a drawn box).
    struct Glyphs {
        QFontEngine::FaceId face;
        QRawFont raw;
        QList<quint32> name, sample;
    };
    QList<Glyphs> faces;
    const auto add = [&faces](const QTextLayout &layout, bool isName) {
        for (const QGlyphRun &run : layout.glyphRuns()) {
            const QFontEngine::FaceId id = faceOf(run);
            auto it = std::find_if(faces.begin(), faces.end(), [&](const Glyphs &g) {
                return g.face.filename == id.filename && g.face.index == id.index;
            });
            if (it == faces.end())
                it = faces.insert(faces.end(), Glyphs{id, run.rawFont(), {}, {}});
            (isName ? it->name : it->sample) += run.glyphIndexes();
        }
    };
    add(name, true);
    add(sample, false);
    const int style = r.style & 3;
    for (const Glyphs &g : faces) {
        if (g.face.filename.isEmpty()) {
            out.failure = QStringLiteral("open");
            return out;
        }
        // Given only some families, Qt falls back on one it holds for a name
        // the family's files do not carry: another family's face.
        if (m_lines.files().lean() && !m_lines.files().lists(r.font.families().value(0).toUtf8(), g.face.filename)) {
            out.failure = QStringLiteral("family");
            return out;
        }
        const Face &face = checked(FaceKey{g.face.filename, g.face.index, style}, g.raw, g.name, g.sample, r);
        if (!face.good) {
            out.failure = face.reason;
            return out;
        }
        if (out.face.file.isEmpty())
            out.face = {face.psName, {}, QFile::decodeName(g.face.filename), g.face.index};
        out.strike = std::max(out.strike, face.strike);
        bool inked = g.name.isEmpty();
        for (quint32 glyph : g.name)
            inked = inked || face.inked.contains(glyph);
        // Where the face lacks a letter of the name, Qt draws its box.
        for (char32_t c : r.name.toUcs4())
            out.nameInFace = out.nameInFace && (c == U' ' || g.raw.supportsCharacter(c));
        out.nameInFace = out.nameInFace && inked;
        out.symbols = out.symbols || (!g.name.isEmpty() && DrawsSymbols(face.letters, r.name));
    }
    return out;
}

RenderAnswer RowPicture::draw(const RenderRequest &r, uchar *pixels, qint64 capacity)
{
    RenderAnswer a;
    a.id = r.id;
    const qreal dpr = r.devicePixelRatio;
    a.width = int(std::ceil(r.slice.width() * dpr));
    a.height = int(std::ceil(r.slice.height() * dpr));
    if (a.width <= 0 || a.height <= 0 || PictureBytes(a.width, a.height, true) > capacity) {
        a.failure = QStringLiteral("large");
        a.width = a.height = 0;
        return a;
    }
    // Loaded at the size it is drawn at; the lines shaped in it are what is
    // checked and what is drawn.
    const QFont own = m_lines.loaded(r.font);
    QTextLayout name(r.name, own), sample(r.sample, own);
    layOut(name);
    layOut(sample);
    const Check c = check(r, name, sample);
    if (!c.failure.isEmpty()) {
        a.failure = c.failure;
        a.width = a.height = 0;
        return a;
    }
    a.face = c.face;
    a.face.styleName = QFontInfo(own).styleName();
    const QPointF nameAt(r.left, r.baseline);
    // The lines in pen on a transparent picture; whether the name was drawn.
    const auto paint = [&](QImage &img, QColor pen, bool withName) {
        img.fill(Qt::transparent);
        img.setDevicePixelRatio(dpr);
        QPainter p(&img);
        p.translate(-r.slice.topLeft());
        p.setClipRect(r.slice);
        p.setPen(pen);
        // drawText draws underline and strike-out antialiased under a
        // scaling painter; a layout draws them after its glyphs, with the
        // painter's own hints.
        if (p.deviceTransform().isScaling())
            p.setRenderHint(QPainter::Antialiasing);
        bool named = false;
        if (withName) {
            name.draw(&p, nameAt);
            a.nameWidth = widthOf(name);
            // A name line whose shaped glyphs leave no ink in view is no name.
            named = r.slice.top() >= r.baseline || anyInk(img);
            if (!named) {
                img.fill(Qt::transparent);
                a.nameWidth = 0;
            }
        }
        sample.draw(&p, nameAt + QPointF(0, r.lineHeight));
        a.sampleWidth = widthOf(sample);
        return named;
    };
    QImage white(pixels, a.width, a.height, a.width * 4, QImage::Format_ARGB32_Premultiplied);
    a.nameDrawn = paint(white, Qt::white, c.nameInFace && !c.symbols);
    a.colour = c.strike > 0 || AnyColour(white);
    if (!a.colour)
        return a;
    // A colour face draws some glyphs in its colours and others in the pen:
    // drawn again in black, what stays the same is the face's colour, the
    // rest ink for the window to colour. The ink follows the colours.
    QImage black(a.width, a.height, QImage::Format_ARGB32_Premultiplied);
    paint(black, Qt::black, a.nameDrawn);
    SplitColours(white, black, pixels + qint64(a.width) * a.height * 4);
    return a;
}

} // namespace glyphora
