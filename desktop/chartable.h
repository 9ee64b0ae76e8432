#pragma once
// The built-in character table, for desktops without a character map: every
// character one face holds, in a grid drawn in that face alone, with the code
// point of the character under the mouse.

#include "catalogue/render/drawnface.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QRawFont>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QTimer;
struct _FcConfig;

namespace glyphora {

class CharGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    CharGrid(const QFont &font, bool search, QWidget *parent = nullptr);

    // The characters found so far, ascending; the search runs in slices from
    // the event loop so a face with tens of thousands never stalls the window.
    const std::vector<char32_t> &characters() const { return m_chars; }
    bool searching() const;
    const QFont &font() const { return m_font; }
    int columns() const;
    // Where character number index is drawn, in viewport coordinates.
    QRect cellRect(int index) const;
    int indexAt(const QPoint &viewportPos) const;

signals:
    void hovered(int index); // -1 when the mouse left the characters
    void searchFinished();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void scrollContentsBy(int, int) override;

private:
    void searchSlice();
    void updateScrollBar();

    QFont m_font;
    QRawFont m_raw;
    std::vector<char32_t> m_chars;
    char32_t m_next = 0x20;
    QTimer *m_search = nullptr;
    int m_cell = 40;
    int m_hovered = -1;
};

class CharTable : public QWidget
{
    Q_OBJECT
public:
    // drawn: the face the list draws family in, as a renderer answered;
    // installed: the configuration that holds every installed font.
    CharTable(const QString &family, const std::optional<DrawnFace> &drawn, _FcConfig *installed,
              QWidget *parent = nullptr);
    ~CharTable() override;

    // A new table on family, shown; it deletes itself when closed.
    static CharTable *Open(const QString &family, const std::optional<DrawnFace> &drawn, _FcConfig *installed);

    CharGrid *grid() const { return m_grid; }
    QString statusText() const;
    // "U+0041  A".
    static QString Describe(char32_t c);

private:
    void showStatus(int hovered);

    QString m_family;
    bool m_installed = false;
    int m_appFont = -1;
    CharGrid *m_grid = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace glyphora
