#include "desktop/chartable.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "system/fontconfig.h"

namespace glyphora {

namespace {

constexpr char32_t kLast = 0x10FFFF;
constexpr char32_t kSlice = 0x4000;
constexpr int kColumns = 16;

bool drawable(char32_t c)
{
    return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

} // namespace

CharGrid::CharGrid(const QFont &font, bool search, QWidget *parent)
    : QAbstractScrollArea(parent), m_font(font), m_search(new QTimer(this))
{
    // Only the face's own glyphs: a missing one must not be borrowed elsewhere.
    m_font.setStyleStrategy(QFont::NoFontMerging);
    m_font.setPixelSize(22);
    m_raw = QRawFont::fromFont(m_font);
    m_cell = std::max(40, QFontMetrics(m_font).height() + 12);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_search, &QTimer::timeout, this, &CharGrid::searchSlice);
    if (search && m_raw.isValid())
        m_search->start(0);
}

bool CharGrid::searching() const
{
    return m_search->isActive();
}

void CharGrid::searchSlice()
{
    const char32_t end = std::min<char32_t>(m_next + kSlice, kLast + 1);
    const size_t before = m_chars.size();
    for (char32_t c = m_next; c < end; ++c)
        if (drawable(c) && m_raw.supportsCharacter(c))
            m_chars.push_back(c);
    m_next = end;
    if (m_chars.size() != before) {
        updateScrollBar();
        viewport()->update();
    }
    if (m_next > kLast) {
        m_search->stop();
        emit searchFinished();
    }
}

int CharGrid::columns() const
{
    return kColumns;
}

QRect CharGrid::cellRect(int index) const
{
    const int row = index / kColumns, col = index % kColumns;
    return QRect(col * m_cell, row * m_cell - verticalScrollBar()->value(), m_cell, m_cell);
}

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
    viewport()->update();
}

void CharGrid::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    p.fillRect(e->rect(), palette().base());
    const int top = verticalScrollBar()->value();
    const int firstRow = (top + e->rect().top()) / m_cell;
    const int lastRow = (top + e->rect().bottom()) / m_cell;
    const QColor grid = palette().color(QPalette::Mid);
    p.setFont(m_font);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < kColumns; ++col) {
            const qsizetype index = qsizetype(row) * kColumns + col;
            if (index >= qsizetype(m_chars.size()))
                break;
            const QRect r = cellRect(int(index));
            if (index == m_hovered)
                p.fillRect(r, palette().highlight());
            p.setPen(grid);
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(index == m_hovered ? QPalette::HighlightedText
                                                        : QPalette::Text));
            const char32_t c = m_chars[size_t(index)];
            p.drawText(r, Qt::AlignCenter, QString::fromUcs4(&c, 1));
        }
    }
}

void CharGrid::mouseMoveEvent(QMouseEvent *e)
{
    const int index = indexAt(e->position().toPoint());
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

CharTable::CharTable(const QString &family, const std::optional<DrawnFace> &drawn, FcConfig *installed,
                     QWidget *parent)
    : QWidget(parent, Qt::Window), m_family(family)
{
    setObjectName(QStringLiteral("CharTable"));
    setWindowTitle(family + QStringLiteral(" - Zeichentabelle"));
    auto *layout = new QVBoxLayout(this);
    // The window's Qt knows only its own faces: it is given the file of the
    // face the list draws, and must find that very face in it. An unknown
    // family would be drawn in a stand-in face: show none instead.
    QFont font;
    (void)installed;
    if (drawn) {
        m_appFont = QFontDatabase::addApplicationFont(drawn->file);
        font.setFamilies({family}); // whole: a comma here is part of the name
        font.setStyleName(drawn->styleName);
        font.setStyleStrategy(QFont::NoFontMerging);
        const QRawFont raw = QRawFont::fromFont(font);
        m_installed = m_appFont >= 0 && raw.isValid()
            && (drawn->psName.isEmpty() ? QFontInfo(font).styleName() == drawn->styleName
                                        : PostScriptName(raw.fontTable("name")) == drawn->psName);
    }
    m_grid = new CharGrid(font, m_installed, this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    resize(m_grid->columns() * 40 + 40, 520);
    connect(m_grid, &CharGrid::hovered, this, &CharTable::showStatus);
    connect(m_grid, &CharGrid::searchFinished, this, [this] { showStatus(-1); });
    showStatus(-1);
}

CharTable::~CharTable()
{
    if (m_appFont >= 0)
        QFontDatabase::removeApplicationFont(m_appFont);
}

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
    return QStringLiteral("U+%1  %2")
        .arg(uint(c), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(QString::fromUcs4(&c, 1));
}

void CharTable::showStatus(int hovered)
{
    const auto &chars = m_grid->characters();
    if (!m_installed)
        m_status->setText(QStringLiteral("Die Schrift „%1“ ist nicht installiert.").arg(m_family));
    else if (hovered >= 0 && size_t(hovered) < chars.size())
        m_status->setText(Describe(chars[size_t(hovered)]));
    else if (m_grid->searching())
        m_status->setText(QStringLiteral("Zeichen werden gesucht …"));
    else
        m_status->setText(QStringLiteral("%1 Zeichen").arg(QLocale(QLocale::German).toString(qlonglong(chars.size()))));
}

} // namespace glyphora
