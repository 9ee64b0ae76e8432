#include "catalogue/fontlist.h"

#include "catalogue/facecache.h"
#include "catalogue/fontlistmodel.h"
#include "catalogue/itemtext.h"
#include "catalogue/rowprefetch.h"
#include "catalogue/sizedtext.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace glyphora {

namespace {

constexpr int kPadTop = 2;
constexpr int kPadLeft = 14; // room for the mark
// Beyond this a row would no longer fit the view's integer geometry for
// thousands of items; larger sizes are drawn at this height.
constexpr double kMaxPixelSize = 12000.0;
// Faces kept loaded: a few pages around the visible rows even at the smallest
// sizes, far fewer than a large catalogue holds.
constexpr int kFaceCacheCapacity = 256;

int vbButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int vbShift(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0)
        | (m & Qt::AltModifier ? 4 : 0);
}

// Right presses move the current item before the list reports the press, so a
// mark lands on the item under the pointer.
class FontListView : public QListView
{
public:
    using QListView::QListView;
    std::function<void(QMouseEvent *)> onPress;

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        QListView::mousePressEvent(e);
        if (onPress)
            onPress(e);
    }
};

} // namespace

// Paints an item as two lines in its own face. Row heights come from the
// list's own font at the item's size, never from the face, so laying out the
// list loads no face; a face is loaded only when its row is painted or about
// to be (warm(), called by the idle prefetcher). Each face is loaded near the
// list's own size and drawn at the item's size from there (SizedText), so a
// size change loads nothing anew.
class FontItemDelegate : public QStyledItemDelegate
{
public:
    FontItemDelegate(FontListModel *model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    QFont listFont;

    double pixelSizeFor(const FontItem &it) const
    {
        const double pt = it.size >= 0 ? double(it.size) : listFont.pointSizeF();
        const double px = pt * 96.0 / 72.0; // logical pixels; Qt scales for the screen
        return std::clamp(px, 1.0, kMaxPixelSize);
    }
    int wholePixelSizeFor(const FontItem &it) const
    {
        return std::max(1, int(std::lround(pixelSizeFor(it))));
    }
    // Faces load near the size of unsized items.
    int loadPixelSizeFor(int pixelSize) const
    {
        return SizedText::LoadPixelSize(pixelSize, wholePixelSizeFor(FontItem{}));
    }

    struct Metrics {
        double ascent, lineHeight;
    };
    Metrics metricsFor(double pixelSize) const
    {
        auto it = m_metrics.constFind(pixelSize);
        if (it != m_metrics.cend())
            return *it;
        QFont f = listFont;
        f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
        const QFontMetricsF fm(f);
        const Metrics m{fm.ascent(), fm.height()};
        if (m_metrics.size() > 64)
            m_metrics.clear();
        m_metrics.insert(pixelSize, m);
        return m;
    }

    QFont fontFor(const FontItem &it, bool ownFace) const
    {
        QFont f = listFont;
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
    QFont cachedFont(const FontItem &it, bool ownFace) const
    {
        QFont wanted = fontFor(it, ownFace);
        wanted.setPixelSize(loadPixelSizeFor(wholePixelSizeFor(it)));
        return loaded(wanted);
    }
    QFont loaded(const QFont &wanted) const
    {
        const QFont f = m_faces.get(wanted);
        // Painters draw with copies of f that drop the face when they go; the
        // metrics tie it to f itself.
        (void)QFontMetricsF(f).ascent();
        return f;
    }

    // One line of text in font (as cachedFont() gives it) at pixelSize.
    void drawLine(QPainter &p, QPointF origin, const QFont &font, const QString &text,
                  int pixelSize) const
    {
        if (const auto runs = m_text.runs(font, text, pixelSize)) {
            SizedText::Draw(p, origin, *runs);
            return;
        }
        // A face Qt cannot copy to another size is loaded at that size.
        QFont sized = font;
        sized.setPixelSize(pixelSize);
        p.setFont(loaded(sized));
        p.drawText(origin, text);
    }

    // The name line and the sample line of an item.
    static std::pair<QString, QString> linesOf(const FontItem &it)
    {
        QStringView text = it.text;
        const qsizetype br = text.indexOf(LineBreak);
        QString name = (br < 0 ? text : text.first(br)).toString();
        QString sample = br < 0 ? QString() : text.sliced(br + LineBreak.size()).toString();
        // Stray line breaks inside a name must not spill over the next row.
        name.replace(u'\r', u' ').replace(u'\n', u' ');
        sample.replace(u'\r', u' ').replace(u'\n', u' ');
        return {name, sample};
    }

    // Loads the faces painting the row will need and draws its lines once
    // where nobody sees them, so their glyphs are rendered and cached too.
    void warm(int row, qreal devicePixelRatio) const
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

    // Whether the face can draw its own name; faces for other scripts often
    // cannot, and their name line falls back to the list's font.
    bool canDrawName(const QString &face, const QFont &ownFont, QStringView name) const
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
        if (m_nameCoverage.size() > 20000)
            m_nameCoverage.clear();
        m_nameCoverage.insert(face, ok);
        return ok;
    }

    int rowHeight(double pixelSize) const
    {
        return int(std::ceil(2 * metricsFor(pixelSize).lineHeight)) + 2 * kPadTop;
    }
    int smallestRowHeight() const { return rowHeight(1.0); }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const FontItem *it = m_model->item(index.row());
        if (!it)
            return {};
        return QSize(100, rowHeight(pixelSizeFor(*it)));
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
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
        if (it->color && !selected)
            color = QColor::fromRgb(*it->color);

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
        drawLine(*p, QPointF(x, y0), nameInOwn ? own : cachedFont(*it, false), name, px);
        drawLine(*p, QPointF(x, y0 + m.lineHeight), own, sample, px);
        if (it->mark == 2) {
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(color);
            const double r = 3.5;
            const double cy = opt.rect.top() + kPadTop + std::min(m.lineHeight / 2, 40.0);
            p->drawEllipse(QPointF(opt.rect.left() + 7, cy), r, r);
        }
        p->restore();
    }

    void clearCaches()
    {
        m_metrics.clear();
        m_faces.clear();
        m_text.clear();
    }

private:
    FontListModel *m_model;
    mutable QHash<double, Metrics> m_metrics;
    mutable QHash<QString, bool> m_nameCoverage;
    mutable FaceCache m_faces{kFaceCacheCapacity};
    // Lines hold their faces: two a row, as many rows as faces are cached.
    mutable SizedText m_text{2 * kFaceCacheCapacity};
    mutable QImage m_scratch{1, 1, QImage::Format_ARGB32_Premultiplied};
};

FontList::FontList(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("heading"));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setFrameShape(QFrame::StyledPanel);
    m_heading->setContentsMargins(4, 1, 4, 1);
    m_heading->setAutoFillBackground(true);
    m_heading->setBackgroundRole(QPalette::Button);
    m_heading->setForegroundRole(QPalette::ButtonText);
    layout->addWidget(m_heading);

    auto *view = new FontListView(this);
    m_view = view;
    m_view->setObjectName(QStringLiteral("view"));
    m_model = new FontListModel(this);
    m_delegate = new FontItemDelegate(m_model, this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    auto *prefetch = new RowPrefetcher(m_view, [this](int row) {
        if (!m_model->inBulk())
            m_delegate->warm(row, m_view->devicePixelRatioF());
    });
    // Faces load at one size, so the rows the smallest size would show can be
    // warm before the size shrinks.
    prefetch->setReach([this] {
        return m_view->viewport()->height() / std::max(1, m_delegate->smallestRowHeight()) + 1;
    });
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->setTextElideMode(Qt::ElideNone);
    layout->addWidget(m_view, 1);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);

    QFont own(QStringLiteral("MS Sans Serif"));
    own.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    own.setPointSizeF(13.5);
    own.setWeight(QFont::Normal);
    setListFont(own);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FontList::onCurrentChanged);
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { emit DblClick(); });
    view->onPress = [this](QMouseEvent *e) {
        emit MouseDown(vbButton(e->button()), vbShift(e->modifiers()), e->position().x(),
                       e->position().y());
    };
}

FontList::~FontList() = default;

void FontList::onCurrentChanged()
{
    if (!m_settingIndex && !m_model->inBulk())
        emit Click();
}

void FontList::Clear()
{
    m_model->clear();
    m_pendingIndex = -1;
}

void FontList::setRedraw(bool on)
{
    if (on == m_redraw)
        return;
    m_redraw = on;
    if (!on) {
        m_pendingIndex = ListIndex();
        m_view->viewport()->setUpdatesEnabled(false);
        m_model->beginBulk();
        return;
    }
    m_settingIndex = true; // a reset clears the current item; that is no click
    m_model->endBulk();
    m_settingIndex = false;
    if (m_pendingIndex >= 0 && m_pendingIndex < ListCount() && m_pendingIndex != ListIndex())
        setListIndex(m_pendingIndex);
    m_pendingIndex = -1;
    m_view->viewport()->setUpdatesEnabled(true);
    m_view->viewport()->update();
}

void FontList::setCaption(const QString &heading)
{
    m_heading->setText(heading);
}

QString FontList::Caption() const
{
    return m_heading->text();
}

int FontList::ListCount() const
{
    return m_model->count();
}

int FontList::ListIndex() const
{
    if (m_model->inBulk())
        return m_pendingIndex;
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

bool FontList::setListIndex(int index)
{
    if (index < -1 || index >= ListCount())
        return false;
    if (m_model->inBulk()) {
        m_pendingIndex = index;
        return true;
    }
    m_settingIndex = true;
    if (index < 0) {
        m_view->selectionModel()->clear();
    } else {
        const QModelIndex i = m_model->index(index);
        m_view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        m_view->scrollTo(i);
    }
    m_settingIndex = false;
    return true;
}

std::optional<QString> FontList::List(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->text;
}

void FontList::AddItem(const QString &text)
{
    m_model->append(text);
}

bool FontList::InsertItem(int index, const QString &text)
{
    if (m_model->inBulk() && m_pendingIndex >= index)
        ++m_pendingIndex;
    return m_model->insert(index, text);
}

bool FontList::setItemMark(int index, int value)
{
    return m_model->modify(index, [&](FontItem &it) { it.mark = value; });
}

bool FontList::setItemFontBold(int index, bool on)
{
    return m_model->modify(index, [&](FontItem &it) { it.bold = on; });
}

bool FontList::setItemFontItalic(int index, bool on)
{
    return m_model->modify(index, [&](FontItem &it) { it.italic = on; });
}

bool FontList::setItemFontName(int index, const QString &face)
{
    return m_model->modify(index, [&](FontItem &it) { it.face = face; });
}

bool FontList::setItemFontSize(int index, int points)
{
    return m_model->modify(index, [&](FontItem &it) { it.size = std::max(0, points); }, true);
}

bool FontList::setItemFontStrikethru(int index, bool on)
{
    return m_model->modify(index, [&](FontItem &it) { it.strike = on; });
}

bool FontList::setItemFontUnderline(int index, bool on)
{
    return m_model->modify(index, [&](FontItem &it) { it.underline = on; });
}

bool FontList::setItemForeColor(int index, quint32 bgr)
{
    const QRgb rgb = ColorFromBgr(bgr).rgb();
    return m_model->modify(index, [&](FontItem &it) { it.color = rgb; });
}

std::optional<int> FontList::ItemMark(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->mark;
}

std::optional<QFont> FontList::ItemFont(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    QFont f = m_delegate->fontFor(*it, true);
    if (it->size > 0)
        f.setPointSize(it->size);
    else if (it->size < 0)
        f.setPointSizeF(m_delegate->listFont.pointSizeF());
    return f;
}

std::optional<double> FontList::ItemFontSize(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->size >= 0 ? double(it->size) : m_delegate->listFont.pointSizeF();
}

std::optional<QColor> FontList::ItemForeColor(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->color ? QColor::fromRgb(*it->color) : palette().color(QPalette::Text);
}

void FontList::setListFont(const QFont &font)
{
    m_delegate->listFont = font;
    m_delegate->clearCaches();
    m_view->doItemsLayout();
}

QFont FontList::listFont() const
{
    return m_delegate->listFont;
}

QColor FontList::ColorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

} // namespace glyphora
