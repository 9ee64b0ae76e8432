/*
 * Shows the characters of one face in a grid of 16 columns, from pictures a CellRenderer delivers.
 * CharGrid first lists the code points slice by slice, each answer asking for the next. Painting
 * then drives the drawing: a block of cells in view without a complete picture is asked for, and
 * its arrival stores it and repaints. A failure empties the grid for good and leaves a message.
 * CharTable puts a status line under the grid and renews it from the grid's signals.
 */
#include "desktop/chartable.h"

#include "catalogue/render/cellrenderer.h"
#include "catalogue/render/ink.h"
#include "system/fontconfig.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace glyphora {

namespace {

// One past the last Unicode code point, U+10FFFF.
constexpr char32_t kEnd = 0x110000;
constexpr int kColumns = 16;
// Cells are drawn a block of rows at a time; the blocks kept, around the view.
constexpr int kBlockRows = 16, kBlockCells = kBlockRows * kColumns;
// Up to 16 blocks of 256 cells, 4096 cells in all, are held as pictures.
constexpr int kBlocksKept = 16;
constexpr int kPixelSize = 22;
// A block is asked for in a single request, so it has to fit the limit for one.
static_assert(size_t(kBlockCells) <= kMostCells);

// One matching file is enough. A null configuration is turned away first, because FcFontList would
// take it to mean the current one.
bool listed(FcConfig *installed, const QString &family)
{
    const fc::Pattern query(FcPatternCreate());
    if (!installed || !query)
        return false;
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    const fc::ObjectSet objects(FcObjectSetBuild(FC_FILE, nullptr));
    const fc::FontSet faces(FcFontList(installed, query.get(), objects.get()));
    return faces && faces->nfont > 0;
}

} // namespace

// Without a face the renderer stays null and no search begins. m_chars then stays empty, so
// painting never reaches ask(), which needs both the face and the renderer.
CharGrid::CharGrid(const std::optional<CellFace> &face, QWidget *parent)
    : QAbstractScrollArea(parent), m_face(face)
{
    // Hovering must be noticed without a button held down.
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (!m_face)
        return;
    m_renderer = new CellRenderer(this);
    connect(m_renderer, &CellRenderer::listed, this, &CharGrid::onListed);
    connect(m_renderer, &CellRenderer::drawn, this, &CharGrid::onDrawn);
    connect(m_renderer, &CellRenderer::failedNow, this, &CharGrid::onFailed);
    // Set before the first request, so a failure from then on also ends the search.
    m_searching = true;
    listNext();
}

void CharGrid::listNext()
{
    // onListed moves m_next to this same end, so the two sums must agree or characters would be
    // skipped or listed twice. The first slice starts at U+0020, past the control characters.
    m_renderer->list({0, *m_face, m_next, std::min<char32_t>(kEnd, m_next + kCharsSlice)});
}

// Only the first answer finds m_next at 0x20 and sets the cell size: a line height of 30.4 gives
// 42, one of 25 stays at the least size, 40. It has to happen before characters are added, since
// drawn blocks and all positions depend on m_cell.
void CharGrid::onListed(const CharsAnswer &a)
{
    // The cells are as tall as a line of the face, as the window drew them.
    if (m_next == 0x20)
        m_cell = std::max(40, int(std::lround(a.lineHeight)) + 12);
    m_next = std::min<char32_t>(kEnd, m_next + kCharsSlice);
    m_chars.insert(m_chars.end(), a.chars.begin(), a.chars.end());
    if (!a.chars.empty()) {
        updateScrollBar();
        viewport()->update();
    }
    if (m_next < kEnd) {
        listNext();
        return;
    }
    m_searching = false;
    emit searchFinished();
}

void CharGrid::onDrawn(quint64 id, const QImage &ink, const QImage &colours)
{
    // An id no longer in the table, as after onFailed, yields a count of 0, and its picture is
    // dropped.
    const auto asked = m_asked.take(id);
    if (!asked.second)
        return;
    // With 16 blocks held, the 8 farthest go at once, so the sorting is not repeated for each new
    // picture. At a scroll value of 6400 and cells of 40, the view starts in block 10.
    if (m_blocks.size() >= kBlocksKept) {
        // The blocks farthest from the view go first.
        const int here = verticalScrollBar()->value() / (m_cell * kBlockRows);
        QList<int> blocks = m_blocks.keys();
        std::sort(blocks.begin(), blocks.end(),
                  [here](int a, int b) { return std::abs(a - here) > std::abs(b - here); });
        for (qsizetype i = 0; i < blocks.size() / 2; ++i)
            m_blocks.remove(blocks[i]);
    }
    // Replaces a picture of the same block made when it had fewer cells.
    m_blocks.insert(asked.first, Block{ink, colours, asked.second});
    viewport()->update();
}

void CharGrid::onFailed()
{
    m_failed = true;
    m_chars.clear();
    m_blocks.clear();
    // Forgetting the requests makes onDrawn ignore pictures that still arrive.
    m_asked.clear();
    updateScrollBar();
    viewport()->update();
    // Cleared before the signals go out, so their receivers already see searching() as false.
    const bool wasSearching = std::exchange(m_searching, false);
    emit failedNow();
    if (wasSearching)
        emit searchFinished();
}

// The block's cells, once for each count of them: the last block grows while
// the characters are listed.
void CharGrid::ask(int block, int cells)
{
    // A waiting request for at least as many cells will do, so repaints do not pile up requests.
    // If 100 cells are on their way and the block has grown to 256, it is asked for again.
    for (const auto &[b, n] : std::as_const(m_asked))
        if (b == block && n >= cells)
            return;
    CellsRequest r;
    r.face = *m_face;
    r.pixelSize = kPixelSize;
    r.cell = m_cell;
    r.columns = kColumns;
    r.devicePixelRatio = viewport()->devicePixelRatioF();
    // Block 2 starts at character 512. The caller limits cells to what m_chars holds from there.
    const auto first = m_chars.begin() + qsizetype(block) * kBlockCells;
    r.chars.assign(first, first + cells);
    m_asked.insert(m_renderer->draw(std::move(r)), {block, cells});
}

// Character 300 is cell 44 of block 1, so that block's picture must hold at least 45 cells. The
// last block may have been drawn when it was shorter.
bool CharGrid::cellDrawn(int index) const
{
    const auto it = m_blocks.constFind(index / kBlockCells);
    return index >= 0 && it != m_blocks.cend() && it->cells > index % kBlockCells;
}

int CharGrid::columns() const
{
    return kColumns;
}

// With cells of 40 and a scroll value of 50, character 35 is in row 2, column 3, at x 120 and y
// 30.
QRect CharGrid::cellRect(int index) const
{
    const int row = index / kColumns, col = index % kColumns;
    return QRect(col * m_cell, row * m_cell - verticalScrollBar()->value(), m_cell, m_cell);
}

// The reverse of cellRect: the point (130, 45) at a scroll value of 50 gives row 2, column 3,
// character 35. The strip right of the last column is excluded, as it would otherwise count into
// the next row.
int CharGrid::indexAt(const QPoint &p) const
{
    if (p.x() < 0 || p.y() < 0 || p.x() >= m_cell * kColumns)
        return -1;
    const int row = (p.y() + verticalScrollBar()->value()) / m_cell;
    const qsizetype index = qsizetype(row) * kColumns + p.x() / m_cell;
    return index < qsizetype(m_chars.size()) ? int(index) : -1;
}

void CharGrid::updateScrollBar()
{
    // Rounded up, so a partly filled last row can be reached: 33 characters make 3 rows.
    const int rows = int((m_chars.size() + kColumns - 1) / kColumns);
    verticalScrollBar()->setRange(0, std::max(0, rows * m_cell - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(m_cell);
}

void CharGrid::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBar();
}

void CharGrid::scrollContentsBy(int, int)
{
    // Positions are worked out from the scroll bar's value at each paint, so a repaint is all that
    // scrolling takes.
    viewport()->update();
}

void CharGrid::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QColor base = palette().color(QPalette::Base), text = palette().color(QPalette::Text);
    p.fillRect(e->rect(), base);
    if (m_failed) {
        p.setPen(text);
        p.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("Die Zeichen dieser Schrift können nicht gezeigt werden."));
        return;
    }
    const int top = verticalScrollBar()->value();
    // Only the rows touching the exposed area are painted, and only their blocks are asked for.
    const int firstRow = (top + e->rect().top()) / m_cell;
    const int lastRow = (top + e->rect().bottom()) / m_cell;
    const qsizetype count = qsizetype(m_chars.size());
    // The pictures of the blocks in view, in the text's colour; those not
    // come yet are asked for.
    for (int block = firstRow / kBlockRows; block <= lastRow / kBlockRows; ++block) {
        const qsizetype start = qsizetype(block) * kBlockCells;
        if (start >= count)
            break;
        // Of 300 characters, block 1 has 44.
        const int cells = int(std::min<qsizetype>(kBlockCells, count - start));
        const auto it = m_blocks.constFind(block);
        // A picture with too few cells is still drawn below while the fuller one is awaited.
        if (it == m_blocks.cend() || it->cells < cells)
            ask(block, cells);
        if (it == m_blocks.cend())
            continue;
        const QPoint at(0, block * kBlockRows * m_cell - top);
        if (!it->colours.isNull())
            p.drawImage(at, it->colours);
        p.drawImage(at, InkOn(it->ink, text, base));
    }
    // The cell under the mouse in the highlight's colours.
    if (m_hovered >= 0 && m_hovered < count) {
        // The fill covers the cell as painted above, so its part of the block is drawn once more
        // in the highlight's colours.
        const QRect r = cellRect(m_hovered);
        p.fillRect(r, palette().highlight());
        const auto it = m_blocks.constFind(m_hovered / kBlockCells);
        if (it != m_blocks.cend() && it->cells > m_hovered % kBlockCells) {
            const qreal dpr = it->ink.devicePixelRatio();
            const int within = m_hovered % kBlockCells;
            // The cell's place in the block's picture, in device pixels: cell 35 with cells of 40
            // at a ratio of 1.5 is cut at (180, 120), 60 by 60.
            const QRect device(QPointF((within % kColumns) * m_cell * dpr, (within / kColumns) * m_cell * dpr).toPoint(),
                               QSize(int(std::ceil(m_cell * dpr)), int(std::ceil(m_cell * dpr))));
            if (!it->colours.isNull())
                p.drawImage(QRectF(r), it->colours, QRectF(device));
            QImage ink = it->ink.copy(device);
            ink.setDevicePixelRatio(dpr);
            p.drawImage(r.topLeft(), InkOn(ink, palette().color(QPalette::HighlightedText),
                                            palette().color(QPalette::Highlight)));
        }
    }
    // The frames come last, so neither pictures nor highlight cover them.
    p.setPen(palette().color(QPalette::Mid));
    for (int row = firstRow; row <= lastRow; ++row)
        for (int col = 0; col < kColumns; ++col) {
            const qsizetype index = qsizetype(row) * kColumns + col;
            if (index >= count)
                break;
            // A one pixel pen draws an outline one pixel larger than its rectangle; shrinking it
            // keeps the frame inside the cell.
            p.drawRect(cellRect(int(index)).adjusted(0, 0, -1, -1));
        }
}

void CharGrid::mouseMoveEvent(QMouseEvent *e)
{
    const int index = indexAt(e->position().toPoint());
    // Moves within one cell neither repaint nor signal.
    if (index == m_hovered)
        return;
    m_hovered = index;
    viewport()->update();
    emit hovered(index);
}

void CharGrid::leaveEvent(QEvent *)
{
    if (m_hovered < 0)
        return;
    m_hovered = -1;
    viewport()->update();
    emit hovered(-1);
}

// The family is looked up in fontconfig only when there is no face, to tell a font that is not
// installed from one that cannot be shown.
CharTable::CharTable(const QString &family, const std::optional<DrawnFace> &drawn, FcConfig *installed,
                     QWidget *parent)
    : QWidget(parent, Qt::Window), m_family(family), m_face(drawn.has_value())
{
    setObjectName(QStringLiteral("CharTable"));
    setWindowTitle(family + QStringLiteral(" - Zeichentabelle"));
    auto *layout = new QVBoxLayout(this);
    // Exactly the face the row was drawn in; none is never stood in for.
    std::optional<CellFace> face;
    if (drawn)
        face = CellFace{family, drawn->style, drawn->file, drawn->index};
    else
        m_listed = listed(installed, family);
    m_grid = new CharGrid(face, this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    // Room for 16 cells of the least size, 640 pixels, and 40 more for the scroll bar and margins.
    resize(m_grid->columns() * 40 + 40, 520);
    connect(m_grid, &CharGrid::hovered, this, &CharTable::showStatus);
    connect(m_grid, &CharGrid::searchFinished, this, [this] { showStatus(-1); });
    connect(m_grid, &CharGrid::failedNow, this, [this] { showStatus(-1); });
    // Needed at the end because the grid began its work in its own constructor, before the
    // connections above existed.
    showStatus(-1);
}

// The table has no parent and belongs to itself, so the pointer returned is valid only until the
// window is closed.
CharTable *CharTable::Open(const QString &family, const std::optional<DrawnFace> &drawn, FcConfig *installed)
{
    auto *table = new CharTable(family, drawn, installed);
    table->setAttribute(Qt::WA_DeleteOnClose);
    table->show();
    return table;
}

QString CharTable::statusText() const
{
    return m_status->text();
}

QString CharTable::Describe(char32_t c)
{
    // Upper case is applied to the hex digits before the character goes in, or "é" would be shown
    // as "É". Four digits are the least; U+1F600 keeps its five.
    return QStringLiteral("U+%1  %2")
        .arg(uint(c), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(QString::fromUcs4(&c, 1));
}

// The order of the cases matters: a missing or failed face outranks everything, and a hovered
// character outranks the search and the total. The total has German grouping like the text around
// it, 1234 as "1.234 Zeichen".
void CharTable::showStatus(int hovered)
{
    const auto &chars = m_grid->characters();
    if (!m_face && !m_listed)
        m_status->setText(QStringLiteral("Die Schrift „%1“ ist nicht installiert.").arg(m_family));
    else if (!m_face || m_grid->failed())
        m_status->setText(QStringLiteral("Die Schrift „%1“ kann nicht gezeigt werden.").arg(m_family));
    else if (hovered >= 0 && size_t(hovered) < chars.size())
        m_status->setText(Describe(chars[size_t(hovered)]));
    else if (m_grid->searching())
        m_status->setText(QStringLiteral("Zeichen werden gesucht …"));
    else
        m_status->setText(QStringLiteral("%1 Zeichen").arg(QLocale(QLocale::German).toString(qlonglong(chars.size()))));
}

} // namespace glyphora
