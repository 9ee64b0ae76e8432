#include "catalogue/render/fontitemdelegate.h"

#include "catalogue/fontlist.h"
#include "catalogue/fontlistmodel.h"
#include "catalogue/installedfamily.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/symbolface.h"
#include "controls/contrast.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace glyphora {

namespace {

constexpr int kPadTop = 2;
constexpr int kPadLeft = 14; // room for the mark
// Beyond this a row would no longer fit the view's integer geometry for
// thousands of items; larger sizes are drawn at this height.
constexpr double kMaxPixelSize = 12000.0;
// The line height taken from the list's font stays within these parts of the
// size, its ascent within these parts of the line: a family that shadows the
// list's font cannot make rows vanish, overlap or grow past the view.
constexpr double kMinLineEms = 1.0, kMaxLineEms = 2.0;
constexpr double kMinAscent = 0.6, kMaxAscent = 0.9;
// A name is shaped only as far as the narrowest glyphs (a tenth of the size)
// could fill a row, and these characters more; never further than this.
constexpr int kNameMargin = 32;
constexpr int kMaxNameChars = 1024;

// The name line and the sample line of an item as drawn, no longer than any
// row can show: stray line breaks inside either must not spill over the next
// row.
std::pair<QString, QString> linesOf(const FontItem &it)
{
    const ItemLines lines = it.lines();
    const auto oneLine = [](QStringView s) {
        if (s.size() > kMaxNameChars)
            s = s.first(kMaxNameChars - (s.at(kMaxNameChars - 1).isHighSurrogate() ? 1 : 0));
        QString line = s.toString();
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        return line;
    };
    return {oneLine(lines.name), oneLine(lines.sample)};
}

} // namespace

FontItemDelegate::FontItemDelegate(FontListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_vetter(new FaceVetter(this))
{
    // New items, sizes or styles: the rows are measured anew as they are drawn.
    const auto remeasure = [this] { m_widest = 0; };
    connect(m_model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, remeasure);
    connect(m_vetter, &FaceVetter::decided, this, &FontItemDelegate::onDecided);
    // The helper is told the family's faces from the index the rows load
    // from: listing them itself takes it 5 ms a family with 10,000 installed.
    m_vetter->setCandidates([this](const QString &family) { return m_files.vetCandidates(family); });
}

void FontItemDelegate::onDecided(const QString &family)
{
    // Names, and so the rows, are measured in the list's font once it has
    // passed, in the next family until then or if it fails.
    if (family == m_listFont.families().value(0)) {
        m_metrics.clear();
        m_text.clear();
        emit sizeHintChanged(QModelIndex());
    }
}

QString FontItemDelegate::VisibleName(const QString &name, double pixelSize, int width)
{
    const double fits = std::max(0, width) / std::max(0.1, 0.1 * pixelSize);
    const qsizetype keep = qsizetype(std::min<double>(kMaxNameChars, fits + kNameMargin));
    if (name.size() <= keep)
        return name;
    qsizetype cut = keep;
    if (cut > 0 && name.at(cut - 1).isHighSurrogate())
        --cut;
    return name.left(cut);
}

QFont FontItemDelegate::nameFont() const
{
    const QStringList families = m_listFont.families();
    // Names take the items' styles: all four faces must have passed.
    bool good = !families.isEmpty();
    for (int style = 0; good && style < 4; ++style) {
        const FaceVetter::Verdict *v = m_vetter->verdict(families.front(), style);
        good = v && v->good;
    }
    if (good)
        return m_listFont;
    QFont f = m_listFont;
    f.setFamilies(m_nameFallback);
    return f;
}

// The verdict on the item's face; asks for one when there is none.
const FaceVetter::Verdict *FontItemDelegate::vetted(const FontItem &it, const QString &name,
                                                    bool soon) const
{
    const QString face = it.face.isEmpty() ? m_listFont.families().value(0) : it.face;
    // The face of the item's style, as Qt picks it.
    const int style = (it.bold.value_or(m_listFont.bold()) ? 1 : 0)
        | (it.italic.value_or(m_listFont.italic()) ? 2 : 0);
    const FaceVetter::Verdict *v = m_vetter->verdict(face, style);
    if (!v)
        m_vetter->request(face, name.left(kMaxNameChars), SampleText, soon, style);
    return v;
}

void FontItemDelegate::setListFont(const QFont &font)
{
    m_listFont = font;
    m_widest = 0;
    // An installed family, never an alias: Qt resolves an alias by walking
    // every installed family once for each substitute, half a second with
    // 10,000 fonts, and the rows are measured in this font until the list's
    // own has passed.
    m_nameFallback = font.families().mid(1);
    if (m_nameFallback.isEmpty()) {
        const QString sans = InstalledFamily({QStringLiteral("Sans Serif")}, font.style());
        m_nameFallback = {sans.isEmpty() ? QStringLiteral("Sans Serif") : sans};
    }
    // Glyphs are rendered at the sizes faces load at, and drawn as outlines
    // up to the largest size.
    const int usual = wholePixelSizeFor(FontItem{});
    m_vetter->setSizes({SizedText::LoadPixelSize(1, usual), SizedText::LoadPixelSize(64, usual)},
                       {int(kMaxPixelSize)});
    const QString own = font.families().value(0);
    if (!own.isEmpty())
        for (int style = 0; style < 4; ++style)
            m_vetter->request(own, own, SampleText, true, style);
    // Row metrics and every item font derive from the list's font.
    m_metrics.clear();
    m_faces.clear();
    m_text.clear();
}

double FontItemDelegate::pixelSizeFor(const FontItem &it) const
{
    const double pt = it.size >= 0 ? double(it.size) : m_listFont.pointSizeF();
    const double px = pt * 96.0 / 72.0; // logical pixels; Qt scales for the screen
    return std::clamp(px, 1.0, kMaxPixelSize);
}

int FontItemDelegate::wholePixelSizeFor(const FontItem &it) const
{
    return std::max(1, int(std::lround(pixelSizeFor(it))));
}

// Faces load near the size of unsized items.
int FontItemDelegate::loadPixelSizeFor(int pixelSize) const
{
    return SizedText::LoadPixelSize(pixelSize, wholePixelSizeFor(FontItem{}));
}

FontItemDelegate::Metrics FontItemDelegate::metricsFor(double pixelSize) const
{
    auto it = m_metrics.constFind(pixelSize);
    if (it != m_metrics.cend())
        return *it;
    QFont f = nameFont();
    const int px = std::max(1, int(std::lround(pixelSize)));
    f.setPixelSize(px);
    const QFontMetricsF fm(f);
    const double height = std::isfinite(fm.height()) ? fm.height() : px;
    const double line = std::clamp(height, kMinLineEms * px, kMaxLineEms * px);
    const double ascent = std::isfinite(fm.ascent()) ? fm.ascent() : 0.8 * line;
    const Metrics m{std::clamp(ascent, kMinAscent * line, kMaxAscent * line), line};
    if (m_metrics.size() > 64)
        m_metrics.clear();
    m_metrics.insert(pixelSize, m);
    return m;
}

QFont FontItemDelegate::fontFor(const FontItem &it, bool ownFace) const
{
    QFont f = ownFace ? m_listFont : nameFont();
    if (ownFace && !it.face.isEmpty()) {
        f.setFamilies({it.face});
        // No borrowing of glyphs from other faces: a sample shows only what
        // its own face holds.
        f.setStyleStrategy(QFont::NoFontMerging);
    }
    f.setPixelSize(wholePixelSizeFor(it));
    if (it.bold)
        f.setBold(*it.bold);
    if (it.italic)
        f.setItalic(*it.italic);
    if (it.underline)
        f.setUnderline(*it.underline);
    if (it.strike)
        f.setStrikeOut(*it.strike);
    return f;
}

// fontFor() at the size faces are loaded at, loaded and kept loaded while
// cached.
QFont FontItemDelegate::cachedFont(const FontItem &it, bool ownFace) const
{
    QFont wanted = fontFor(it, ownFace);
    wanted.setPixelSize(loadPixelSizeFor(wholePixelSizeFor(it)));
    return loaded(wanted);
}

QFont FontItemDelegate::loaded(const QFont &wanted) const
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

// One line of text in font (as cachedFont() gives it) at pixelSize.
double FontItemDelegate::drawLine(QPainter &p, QPointF origin, const QFont &font,
                                  const QString &text, int pixelSize) const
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

double FontItemDelegate::drawStrikeLine(QPainter &p, QPointF origin, const QFont &font,
                                        const QString &text, int pixelSize, int strike) const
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

bool FontItemDelegate::nameReadable(const QString &face, const QFont &ownFont, QStringView name,
                                    const FaceVetter::Verdict &verdict) const
{
    auto it = m_nameReadable.constFind(face);
    if (it != m_nameReadable.cend())
        return *it;
    // A symbol font holds letters only in name: it would draw dingbats or Greek.
    const bool ok = !LettersAreSymbols(ownFont, name, m_files, verdict.letters);
    if (m_nameReadable.size() > 20000)
        m_nameReadable.clear();
    m_nameReadable.insert(face, ok);
    return ok;
}

QString FontItemDelegate::accessibleNote(const FontItem &it) const
{
    const auto [fullName, fullSample] = linesOf(it);
    const FaceVetter::Verdict *v = vetted(it, fullName, true);
    if (!v)
        return {};
    if (!v->good)
        return QStringLiteral("Kann nicht gezeigt werden");
    const QString name = VisibleName(fullName, pixelSizeFor(it), m_rowWidth);
    if (!nameReadable(it.face, cachedFont(it, true), name, *v))
        return QStringLiteral("Symbolschrift");
    if (!v->nameInFace)
        return QStringLiteral("Ohne die Buchstaben ihres Namens");
    return {};
}

void FontItemDelegate::warm(int row, qreal devicePixelRatio) const
{
    const FontItem *it = m_model->item(row);
    if (!it)
        return;
    const auto [fullName, fullSample] = linesOf(*it);
    const QString name = VisibleName(fullName, pixelSizeFor(*it), m_rowWidth);
    const QString sample = VisibleName(fullSample, pixelSizeFor(*it), m_rowWidth);
    // Faces not yet passed are asked about, and left alone.
    const FaceVetter::Verdict *v = vetted(*it, fullName, false);
    if (!v || !v->good)
        return;
    const QFont own = cachedFont(*it, true);
    const bool nameInOwn = v->nameInFace && nameReadable(it->face, own, name, *v);
    const QFont names = nameInOwn ? own : cachedFont(*it, false);
    // Qt draws larger text as outlines, which it does not keep; colour
    // bitmaps beyond their strike are drawn from it, uncached.
    if (pixelSizeFor(*it) * devicePixelRatio > 64)
        return;
    if (m_scratch.devicePixelRatio() != devicePixelRatio)
        m_scratch.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&m_scratch);
    const int px = wholePixelSizeFor(*it);
    drawLine(p, QPointF(), names, name, px);
    drawLine(p, QPointF(), own, sample, px);
}

int FontItemDelegate::rowHeight(double pixelSize) const
{
    return int(std::ceil(2 * metricsFor(pixelSize).lineHeight)) + 2 * kPadTop;
}

QSize FontItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const FontItem *it = m_model->item(index.row());
    if (!it)
        return {};
    return QSize(m_widest, rowHeight(pixelSizeFor(*it)));
}

void FontItemDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const FontItem *it = m_model->item(index.row());
    if (!it)
        return;
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget *w = opt.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);

    const bool selected = opt.state & QStyle::State_Selected;
    QColor color = selected ? opt.palette.color(QPalette::HighlightedText)
                            : opt.palette.color(QPalette::Text);
    if (it->color && !selected) {
        color = QColor::fromRgb(*it->color);
        // The band's light red is too dark to read on a dark list; lightened
        // just enough it stays red. On a light list it stays as written.
        const QColor ground = opt.palette.color(QPalette::Base);
        if (IsDarkGround(ground))
            color = ReadableOn(color, ground);
    }

    const auto [fullName, fullSample] = linesOf(*it);
    // Cut to what the view shows, not to the rows, which grow with what is
    // drawn in them.
    const auto *view = qobject_cast<const QAbstractItemView *>(opt.widget);
    m_rowWidth = view ? view->viewport()->width() : opt.rect.width();
    const QString name = VisibleName(fullName, pixelSizeFor(*it), m_rowWidth);
    const QString sample = VisibleName(fullSample, pixelSizeFor(*it), m_rowWidth);
    const FaceVetter::Verdict *v = vetted(*it, fullName, true);
    const bool good = v && v->good;
    const Metrics m = metricsFor(pixelSizeFor(*it));

    p->save();
    p->setClipRect(opt.rect);
    p->setPen(color);
    const double x = opt.rect.left() + kPadLeft;
    const double y0 = opt.rect.top() + kPadTop + m.ascent;
    const int px = wholePixelSizeFor(*it);
    double nameWidth = 0, sampleWidth = 0;
    if (!good) {
        // Like a face whose outlines are cut off: the name in the list's font.
        nameWidth = drawLine(*p, QPointF(x, y0), cachedFont(*it, false), name, px);
    } else {
        const QFont own = cachedFont(*it, true);
        // Colour bitmaps beyond their largest strike are scaled from it, never
        // rendered at the full size.
        const bool fromStrike = v->strike > 0 && px * p->device()->devicePixelRatioF() > v->strike;
        const auto ownLine = [&](QPointF at, const QString &text) {
            return fromStrike ? drawStrikeLine(*p, at, own, text, px, v->strike)
                              : drawLine(*p, at, own, text, px);
        };
        if (v->nameInFace && nameReadable(it->face, own, name, *v))
            nameWidth = ownLine(QPointF(x, y0), name);
        else
            nameWidth = drawLine(*p, QPointF(x, y0), cachedFont(*it, false), name, px);
        sampleWidth = ownLine(QPointF(x, y0 + m.lineHeight), sample);
    }
    if (it->mark == UserMark) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        const double r = 3.5;
        const double cy = opt.rect.top() + kPadTop + std::min(m.lineHeight / 2, 40.0);
        p->drawEllipse(QPointF(opt.rect.left() + 7, cy), r, r);
    }
    p->restore();
    // Rows wider than the view make the list scroll sideways: the widest row
    // drawn at the current sizes and styles sets the width of all.
    const int width = int(std::ceil(kPadLeft + std::max(nameWidth, sampleWidth))) + kPadLeft;
    if (width > m_widest) {
        m_widest = width;
        emit const_cast<FontItemDelegate *>(this)->sizeHintChanged(index);
    }
}

} // namespace glyphora
