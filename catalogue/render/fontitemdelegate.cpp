#include "catalogue/render/fontitemdelegate.h"

#include "catalogue/fontlist.h"
#include "catalogue/fontlistmodel.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/symbolface.h"
#include "controls/contrast.h"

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

// The name line and the sample line of an item as drawn: stray line breaks
// inside either must not spill over the next row.
std::pair<QString, QString> linesOf(const FontItem &it)
{
    const ItemLines lines = SplitItemText(it.text);
    const auto oneLine = [](QStringView s) {
        QString line = s.toString();
        line.replace(u'\r', u' ').replace(u'\n', u' ');
        return line;
    };
    return {oneLine(lines.name), oneLine(lines.sample)};
}

} // namespace

FontItemDelegate::FontItemDelegate(FontListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
    // New items, sizes or styles: the rows are measured anew as they are drawn.
    const auto remeasure = [this] { m_widest = 0; };
    connect(m_model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, remeasure);
}

void FontItemDelegate::setListFont(const QFont &font)
{
    m_listFont = font;
    m_widest = 0;
    // Row metrics and every item font derive from the list's font. Whether a
    // face covers its name depends on the face alone and stays known.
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
    QFont f = m_listFont;
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    const QFontMetricsF fm(f);
    const Metrics m{fm.ascent(), fm.height()};
    if (m_metrics.size() > 64)
        m_metrics.clear();
    m_metrics.insert(pixelSize, m);
    return m;
}

QFont FontItemDelegate::fontFor(const FontItem &it, bool ownFace) const
{
    QFont f = m_listFont;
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
    const QFont f = m_faces.get(wanted);
    // Painters draw with copies of f that drop the face when they go; the
    // metrics tie it to f itself.
    (void)QFontMetricsF(f).ascent();
    return f;
}

// One line of text in font (as cachedFont() gives it) at pixelSize.
double FontItemDelegate::drawLine(QPainter &p, QPointF origin, const QFont &font,
                                  const QString &text, int pixelSize) const
{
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

void FontItemDelegate::warm(int row, qreal devicePixelRatio) const
{
    const FontItem *it = m_model->item(row);
    if (!it)
        return;
    const QFont own = cachedFont(*it, true);
    const auto [name, sample] = linesOf(*it);
    const bool nameInOwn = it->face.isEmpty() || canDrawName(it->face, own, name);
    const QFont nameFont = nameInOwn ? own : cachedFont(*it, false);
    // Qt draws larger text as outlines, which it does not keep.
    if (pixelSizeFor(*it) * devicePixelRatio > 64)
        return;
    if (m_scratch.devicePixelRatio() != devicePixelRatio)
        m_scratch.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&m_scratch);
    const int px = wholePixelSizeFor(*it);
    drawLine(p, QPointF(), nameFont, name, px);
    drawLine(p, QPointF(), own, sample, px);
}

// Whether the face can draw its own name readably; faces for other scripts
// often cannot, symbol faces draw it as symbols: their name line falls back
// to the list's font.
bool FontItemDelegate::canDrawName(const QString &face, const QFont &ownFont,
                                   QStringView name) const
{
    auto it = m_nameCoverage.constFind(face);
    if (it != m_nameCoverage.cend())
        return *it;
    const QFontMetricsF fm(ownFont);
    bool ok = true;
    for (char32_t c : name.toUcs4()) {
        if (c == U' ')
            continue;
        if (!fm.inFontUcs4(c)) {
            ok = false;
            break;
        }
    }
    // A cut-short file can list glyphs whose outlines are gone: the name
    // would draw as nothing at all.
    if (ok && !name.trimmed().isEmpty() && fm.tightBoundingRect(name.toString()).isEmpty())
        ok = false;
    // A symbol font holds letters only in name: it would draw dingbats or Greek.
    if (ok && LettersAreSymbols(ownFont, name))
        ok = false;
    if (m_nameCoverage.size() > 20000)
        m_nameCoverage.clear();
    m_nameCoverage.insert(face, ok);
    return ok;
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

    const auto [name, sample] = linesOf(*it);
    const QFont own = cachedFont(*it, true);
    const bool nameInOwn = it->face.isEmpty() || canDrawName(it->face, own, name);
    const Metrics m = metricsFor(pixelSizeFor(*it));

    p->save();
    p->setClipRect(opt.rect);
    p->setPen(color);
    const double x = opt.rect.left() + kPadLeft;
    const double y0 = opt.rect.top() + kPadTop + m.ascent;
    const int px = wholePixelSizeFor(*it);
    const double nameWidth = drawLine(*p, QPointF(x, y0), nameInOwn ? own : cachedFont(*it, false), name, px);
    const double sampleWidth = drawLine(*p, QPointF(x, y0 + m.lineHeight), own, sample, px);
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
