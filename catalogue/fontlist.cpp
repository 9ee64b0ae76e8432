/*
 * Shows a captioned list whose rows each carry their own font attributes, and lets the program
 * drive it by index. Text and attributes go into the model, the delegate asks the renderers for
 * row pictures, and the view repaints rows in sight when a picture or a verdict on a face arrives.
 * Program changes of the current item are made under m_settingIndex, which keeps them from being
 * emitted as Click; user changes pass through. Between setRedraw(false) and setRedraw(true) the
 * model works in bulk, and m_pendingIndex stands in for the view's current item.
 */
#include "catalogue/fontlist.h"

#include "catalogue/findbox.h"
#include "catalogue/fontlistmodel.h"
#include "catalogue/fontlistview.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/fontitemdelegate.h"
#include "catalogue/render/rowprefetch.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include <algorithm>

namespace glyphora {

namespace {

// The program's button code: 1 left, 2 right, 4 middle; 0 for any other.
int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return LeftButtonCode;
    case Qt::RightButton: return RightButtonCode;
    case Qt::MiddleButton: return MiddleButtonCode;
    default: return 0;
    }
}

// The program's shift code: the sum of 1 Shift, 2 Ctrl, 4 Alt.
int shiftCode(Qt::KeyboardModifiers m)
{
    // The codes are separate bits, so the OR is their sum: Shift with Alt gives 1 | 0 | 4 = 5.
    return (m & Qt::ShiftModifier ? ShiftKeyCode : 0) | (m & Qt::ControlModifier ? CtrlKeyCode : 0)
        | (m & Qt::AltModifier ? AltKeyCode : 0);
}

// Red sits in the lowest byte, the reverse of QRgb: 0x000000FF is pure red and 0x00FF0000 pure
// blue. The top byte is ignored.
QColor colorFromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

} // namespace

FontList::FontList(FontLayer &fonts, QWidget *parent) : QWidget(parent)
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
    m_delegate = new FontItemDelegate(m_model, fonts, this);
    m_model->setDescriber([this](const FontItem &it) { return m_delegate->accessibleNote(it); });
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    // A face's picture or verdict changes how its rows are drawn: those in
    // sight are repainted. A picture repaints its own rows only: pictures
    // come in streams while the list pages, and each would repaint every row.
    // A verdict on a family the window draws in (the list's own) can change
    // every row's name.
    const auto repaintFor = [this](const QString &family, bool rowsAlone) {
        const QModelIndex top = m_view->indexAt(QPoint(1, 1));
        // No row at the top edge means the list is empty, so there is nothing to repaint.
        if (!top.isValid())
            return;
        // When the rows end above the bottom edge no index is found there, and the model's last
        // row closes the range: with 5 rows in a viewport that fits 20, the loop runs from 0 to 4.
        const QModelIndex bottom = m_view->indexAt(QPoint(1, m_view->viewport()->height() - 1));
        const int last = bottom.isValid() ? bottom.row() : m_model->count() - 1;
        for (int row = top.row(); row <= last; ++row) {
            const FontItem *it = m_model->item(row);
            // An item without a face is drawn in the list's own font, whose family name is not
            // compared here, so such a row counts as affected by every family.
            if (!it || (it->face != family && !it->face.isEmpty()))
                continue;
            // One affected row in sight is enough to repaint the whole viewport, so the loop ends
            // at the first.
            if (!rowsAlone) {
                m_view->viewport()->update();
                return;
            }
            m_view->update(m_model->index(row));
        }
    };
    connect(m_delegate->vetter(), &FaceVetter::decided, this,
            [repaintFor](const QString &family) { repaintFor(family, false); });
    connect(m_delegate->renderer(), &RowRenderer::drawn, this,
            [repaintFor](const QString &family) { repaintFor(family, true); });
    auto *prefetch = new RowPrefetcher(m_view, [this](int row) {
        if (!m_model->inBulk())
            m_delegate->warm(row, m_view->devicePixelRatioF());
    });
    // Faces load at one size, so the rows the smallest size would show can be
    // warm before the size shrinks.
    prefetch->setReach([this] {
        // The extra row covers the one cut off at the bottom edge: 600 pixels at 25 a row give 24
        // + 1 = 25 rows. The lower bound of 1 keeps a row height of 0 from dividing by zero.
        return m_view->viewport()->height() / std::max(1, m_delegate->smallestRowHeight()) + 1;
    });
    // Rows the view has left are drawn for nothing while those it shows now
    // wait: a held key pages faster than the renderers draw, and before they
    // have started every page asks for its rows. What is asked and not yet
    // sent goes; the rows in view are asked for first, from the top.
    prefetch->setOnScroll([this](int first, int last) {
        if (m_model->inBulk())
            return;
        // This has to come before the loop, or it would drop the requests the loop has just made.
        m_delegate->renderer()->forgetQueued();
        for (int row = first; row <= last; ++row)
            m_delegate->warm(row, m_view->devicePixelRatioF(), true);
    });
    // The view measures one row and uses its size for all. A change that can alter row height must
    // therefore force a new layout, as setItemFontSize and setListFont do.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_view->setTextElideMode(Qt::ElideNone);
    layout->addWidget(m_view, 1);
    setFocusProxy(m_view);
    setFocusPolicy(Qt::StrongFocus);

    QFont own(QStringLiteral("MS Sans Serif"));
    own.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    own = fonts.families().withInstalledFamily(own);
    // Size and weight are set after the family is resolved, so they hold whatever font the lookup
    // hands back.
    own.setPointSizeF(13.5);
    own.setWeight(QFont::Normal);
    setListFont(own);

    // Orca names no count for an empty list; the description does.
    const auto countNote = [this] {
        const QString note = m_model->count() == 0 ? QStringLiteral("0 Einträge") : QString();
        // Written only when the note changes, so adding rows one by one to a filled list does not
        // set the description again each time.
        if (m_view->accessibleDescription() != note)
            m_view->setAccessibleDescription(note);
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, countNote);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, countNote);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, countNote);
    // The model starts out empty without emitting any of the signals above, so the first note is
    // set by hand.
    m_view->setAccessibleDescription(QStringLiteral("0 Einträge"));
    // The selection model exists only once setModel has run, and another setModel would replace it
    // and leave these connections on the old one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &FontList::onCurrentChanged);
    // A row selected without moving the current item (a screen reader's
    // selection) becomes the current item, as a click makes it.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) {
                const QModelIndexList rows = selected.indexes();
                // Selections made by setListIndex are left alone, and so are those where the row
                // is already current, as after an ordinary click; without the latter check the
                // work would be done twice.
                if (m_settingIndex || rows.size() != 1 || rows.first() == m_view->currentIndex())
                    return;
                // NoUpdate leaves the selection as it is, so this handler is not entered again;
                // the change of current item still reaches onCurrentChanged and emits Click.
                m_view->selectionModel()->setCurrentIndex(rows.first(), QItemSelectionModel::NoUpdate);
            });
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this] { emit DblClick(); });
    // The signal belongs to FontListView, hence view and not m_view. A press that moves the
    // current item emits Click before MouseDown. The position is relative to the view's viewport,
    // so the heading's height is not part of y.
    connect(view, &FontListView::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF at) {
                emit MouseDown(buttonCode(button), shiftCode(modifiers), at.x(), at.y());
            });
}

FontList::~FontList() = default;

void FontList::openFind()
{
    if (!m_findBox)
        m_findBox = new FindBox(*this);
    m_findBox->open();
}

void FontList::onCurrentChanged()
{
    if (!m_settingIndex && !m_model->inBulk())
        emit Click();
}

bool FontList::selectAsUser(int index)
{
    if (index < 0 || index >= ListCount() || m_model->inBulk())
        return false;
    const QModelIndex i = m_model->index(index);
    // m_settingIndex stays false here, unlike in setListIndex, and that is what lets Click out. If
    // the item is already current nothing changes and no Click follows, yet the result is true.
    m_view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(i);
    return true;
}

void FontList::Clear()
{
    m_model->clear();
    // In bulk ListIndex() answers from this field, so it must not keep pointing at a row that is
    // gone.
    m_pendingIndex = -1;
}

void FontList::setRedraw(bool on)
{
    // Suspensions are not counted: a second false does nothing, and the first true ends the
    // suspension however many calls asked for it.
    if (on == m_redraw)
        return;
    m_redraw = on;
    if (!on) {
        // Read before beginBulk(), because from then on ListIndex() returns m_pendingIndex itself.
        m_pendingIndex = ListIndex();
        m_view->viewport()->setUpdatesEnabled(false);
        m_model->beginBulk();
        return;
    }
    m_settingIndex = true; // a reset clears the current item; that is no click
    m_model->endBulk();
    m_settingIndex = false;
    // A reset leaves no current item, so the pending one is put back; after attribute changes
    // alone the current item has survived and usually matches already. This must follow endBulk(),
    // since in bulk setListIndex would only store the number again.
    if (m_pendingIndex >= 0 && m_pendingIndex < ListCount() && m_pendingIndex != ListIndex())
        setListIndex(m_pendingIndex);
    m_pendingIndex = -1;
    m_view->viewport()->setUpdatesEnabled(true);
    m_view->viewport()->update();
}

void FontList::setCaption(const QString &heading)
{
    m_heading->setText(heading);
    // The heading names the list for a screen reader.
    m_view->setAccessibleName(heading);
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
    // The view has not been told of bulk changes, so its own index may belong to rows that have
    // moved or gone.
    if (m_model->inBulk())
        return m_pendingIndex;
    const QModelIndex cur = m_view->currentIndex();
    return cur.isValid() ? cur.row() : -1;
}

bool FontList::setListIndex(int index)
{
    // -1 is allowed and means no current item. ListCount() includes rows added during a bulk
    // change, so those can be chosen at once.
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
    return it->text();
}

std::optional<ItemLines> FontList::ListLines(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->lines();
}

std::optional<StoredText> FontList::ListStored(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->stored();
}

void FontList::AddItem(const QString &text)
{
    m_model->append(text);
}

bool FontList::InsertItem(int index, const QString &text)
{
    // Keeps the pending index on the same item: with 5 pending, an insertion at 3 or 5 makes it 6,
    // one at 6 leaves it at 5. Outside bulk the view's own index moves with its row.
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
    return m_model->modify(index, [&](FontItem &it) {
        it.face = face;
        // A catalogue item is named after its face: one copy of the name.
        if (it.head == face)
            it.head = face;
    });
}

bool FontList::setItemFontSize(int index, int points)
{
    // The final true says the row height may change, so the view measures its rows anew. Negative
    // sizes are stored as 0, so the model's -1, the list's own size, cannot be written through
    // here.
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
    const QRgb rgb = colorFromBgr(bgr).rgb();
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
    // Size 0 takes neither branch and keeps the size fontFor gave.
    if (it->size > 0)
        f.setPointSize(it->size);
    else if (it->size < 0)
        f.setPointSizeF(m_delegate->listFont().pointSizeF());
    return f;
}

std::optional<double> FontList::ItemFontSize(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    return it->size >= 0 ? double(it->size) : m_delegate->listFont().pointSizeF();
}

std::optional<QColor> FontList::ItemForeColor(int index) const
{
    const FontItem *it = m_model->item(index);
    if (!it)
        return std::nullopt;
    // The test is whether a colour was written, not its value, so a written black is returned as
    // black and not replaced by the palette's text colour.
    return it->color ? QColor::fromRgb(*it->color) : palette().color(QPalette::Text);
}

void FontList::setListFont(const QFont &font)
{
    m_delegate->setListFont(font);
    // Row height follows the list's font, so the rows are laid out again at once.
    m_view->doItemsLayout();
}

FaceVetter *FontList::vetter() const
{
    return m_delegate->vetter();
}

RowRenderer *FontList::renderer() const
{
    return m_delegate->renderer();
}

void FontList::askForPicture(int index)
{
    if (!m_model->inBulk())
        m_delegate->warm(index, m_view->devicePixelRatioF(), true);
}

QFont FontList::listFont() const
{
    return m_delegate->listFont();
}

} // namespace glyphora
