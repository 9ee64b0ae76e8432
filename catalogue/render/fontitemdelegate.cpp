#include "catalogue/render/fontitemdelegate.h"

#include "catalogue/fontlist.h"
#include "catalogue/fontlistmodel.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/ink.h"
#include "controls/contrast.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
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

FontItemDelegate::FontItemDelegate(FontListModel *model, FontLayer &fonts, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_installed(fonts.families()),
      m_vetter(new FaceVetter(this)), m_renderer(&fonts.renderers())
{
    // New items, sizes or styles: the rows are measured anew as they are drawn.
    const auto remeasure = [this] {
        m_widest = 0;
        // Rows asked for at the sizes before are painted again as they are now.
        m_renderer->forgetQueued();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, remeasure);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, remeasure);
    connect(m_vetter, &FaceVetter::decided, this, &FontItemDelegate::onDecided);
    // The helper is told the family's faces from the index the names load
    // from: listing them itself takes it 5 ms a family with 10,000 installed.
    m_vetter->setCandidates([this](const QString &family) { return m_lines.files().vetCandidates(family); });
}

void FontItemDelegate::onDecided(const QString &family)
{
    // Names, and so the rows, are measured in the list's font once it has
    // passed, in the next family until then or if it fails.
    if (family == m_listFont.families().value(0)) {
        m_metrics.clear();
        m_lines.clear();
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
        const QString sans = m_installed.family({QStringLiteral("Sans Serif")}, font.style());
        m_nameFallback = {sans.isEmpty() ? QStringLiteral("Sans Serif") : sans};
    }
    // Glyphs are rendered at the sizes faces load at, and drawn as outlines
    // up to the largest size.
    const int usual = wholePixelSizeFor(FontItem{});
    // Qt renders glyphs as images below 64 pixels and draws outlines from there.
    m_renderSizes = {std::clamp(usual, 1, 63), std::max(usual, 64)};
    m_outlineSizes = {int(kMaxPixelSize)};
    m_vetter->setSizes(m_renderSizes, m_outlineSizes);
    const QString own = font.families().value(0);
    if (!own.isEmpty())
        for (int style = 0; style < 4; ++style)
            m_vetter->request(own, own, SampleText, true, style);
    // Row metrics and every item font derive from the list's font.
    m_metrics.clear();
    m_lines.clear();
    // The pictures stay: a request names the font and the metrics it was
    // drawn with, so one drawn before that still holds is shown again.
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

// Faces load at the size they are drawn at: the window's Qt holds only its
// own few faces, so a load costs little.
int FontItemDelegate::loadPixelSizeFor(int pixelSize) const
{
    return pixelSize;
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

QFont FontItemDelegate::nameFontFor(const FontItem &it) const
{
    QFont wanted = fontFor(it, false);
    wanted.setPixelSize(loadPixelSizeFor(wholePixelSizeFor(it)));
    return m_lines.loaded(wanted);
}

RenderRequest FontItemDelegate::requestFor(const FontItem &it, const QString &name,
                                           const QString &sample, QRectF slice,
                                           qreal devicePixelRatio) const
{
    RenderRequest r;
    r.font = fontFor(it, true);
    if (it.face.isEmpty())
        r.font.setFamilies({m_listFont.families().value(0)});
    r.style = (r.font.bold() ? 1 : 0) | (r.font.italic() ? 2 : 0);
    r.name = name;
    r.sample = sample;
    r.devicePixelRatio = devicePixelRatio;
    const Metrics m = metricsFor(pixelSizeFor(it));
    r.left = kPadLeft;
    r.baseline = kPadTop + m.ascent;
    r.lineHeight = m.lineHeight;
    r.slice = slice;
    r.renderSizes = m_renderSizes;
    r.outlineSizes = m_outlineSizes;
    return r;
}

QString FontItemDelegate::KeyOf(const RenderRequest &r)
{
    RenderRequest k = r;
    k.id = 0;
    k.slice = QRectF(0, 0, 1, 1);
    return QString::fromUtf8(EncodeRequest(k));
}

QString FontItemDelegate::accessibleNote(const FontItem &it) const
{
    if (it.face.isEmpty())
        return {};
    const auto [fullName, fullSample] = linesOf(it);
    const QString name = VisibleName(fullName, pixelSizeFor(it), m_rowWidth);
    const QString sample = VisibleName(fullSample, pixelSizeFor(it), m_rowWidth);
    // The key paint() asks under; the slice is not part of it.
    const RenderRequest r = requestFor(it, name, sample, QRectF(), m_devicePixelRatio);
    if (m_renderer->failed(r.font.families().value(0), r.style))
        return QStringLiteral("Kann nicht gezeigt werden");
    const RowRenderer::Picture *pic = m_renderer->picture(KeyOf(r));
    if (pic && !pic->nameDrawn)
        return QStringLiteral("Symbolschrift");
    return {};
}

void FontItemDelegate::warm(int row, qreal devicePixelRatio, bool soon) const
{
    const FontItem *it = m_model->item(row);
    if (!it)
        return;
    const auto [fullName, fullSample] = linesOf(*it);
    const QString name = VisibleName(fullName, pixelSizeFor(*it), m_rowWidth);
    const QString sample = VisibleName(fullSample, pixelSizeFor(*it), m_rowWidth);
    // As the row would show scrolled into view from below.
    const QRectF slice(m_scrollX, 0, m_rowWidth, std::min(rowHeight(pixelSizeFor(*it)), m_viewHeight));
    const RenderRequest r = requestFor(*it, name, sample, slice, devicePixelRatio);
    if (it->face.isEmpty() || m_renderer->failed(r.font.families().value(0), r.style))
        return;
    const QString key = KeyOf(r);
    const RowRenderer::Picture *pic = m_renderer->picture(key);
    if (!pic || !pic->slice.contains(slice))
        m_renderer->request(key, r, soon);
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
    const Metrics m = metricsFor(pixelSizeFor(*it));
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    m_devicePixelRatio = dpr;
    // The part of the row in view, in the row's own pixels.
    QRect inView = opt.rect;
    // A view not shown is painted whole, where the painter goes.
    if (view && view->isVisible()) {
        inView &= view->viewport()->rect();
        m_viewHeight = view->viewport()->height();
        m_scrollX = view->horizontalScrollBar() ? view->horizontalScrollBar()->value() : 0;
    }
    const RenderRequest r = requestFor(*it, name, sample,
                                       QRectF(inView.translated(-opt.rect.topLeft())), dpr);
    const RowRenderer::Picture *pic = nullptr;
    // Rows in the list's own font are the window's to draw, once it passed.
    const bool inListFont = it->face.isEmpty();
    const FaceVetter::Verdict *own = inListFont ? m_vetter->verdict(r.font.families().value(0), r.style) : nullptr;
    if (!inListFont && !m_renderer->failed(r.font.families().value(0), r.style) && !inView.isEmpty()) {
        const QString key = KeyOf(r);
        pic = m_renderer->picture(key);
        // A picture of another slice stands in until this one comes.
        if (!pic || !pic->slice.contains(r.slice))
            m_renderer->request(key, r, true);
    }

    p->save();
    p->setClipRect(opt.rect);
    p->setPen(color);
    const double x = opt.rect.left() + kPadLeft;
    const double y0 = opt.rect.top() + kPadTop + m.ascent;
    const int px = wholePixelSizeFor(*it);
    double nameWidth = 0, sampleWidth = 0;
    if (pic && !pic->image.isNull()) {
        const QPointF at = QPointF(opt.rect.topLeft()) + pic->slice.topLeft();
        if (!pic->colours.isNull())
            p->drawImage(at, pic->colours);
        const QColor ground = selected ? opt.palette.color(QPalette::Highlight)
                                       : opt.palette.color(QPalette::Base);
        p->drawImage(at, InkOn(pic->image, color, ground));
    }
    if (pic) {
        nameWidth = pic->nameWidth;
        sampleWidth = pic->sampleWidth;
    }
    // Like a face whose outlines are cut off: the name in the list's font.
    if (own && own->good) {
        QFont f = fontFor(*it, true);
        f.setPixelSize(loadPixelSizeFor(px));
        f = m_lines.loaded(f);
        nameWidth = m_lines.draw(*p, QPointF(x, y0), f, name, px);
        sampleWidth = m_lines.draw(*p, QPointF(x, y0 + m.lineHeight), f, sample, px);
    } else if (!pic || !pic->nameDrawn) {
        nameWidth = m_lines.draw(*p, QPointF(x, y0), nameFontFor(*it), name, px);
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
    // drawn at the current sizes and styles sets the width of all. The rows
    // are laid out again only for a row that does not fit the width they
    // have now (at least the view's): that walks every row, 20 ms with
    // 50,000, and would keep the window from the pictures that come in.
    const int width = int(std::ceil(kPadLeft + std::max(nameWidth, sampleWidth))) + kPadLeft;
    if (width > m_widest) {
        m_widest = width;
        if (width > opt.rect.width())
            emit const_cast<FontItemDelegate *>(this)->sizeHintChanged(index);
    }
}

} // namespace glyphora
