#pragma once
// The built-in character table, for desktops without a character map: every
// character one face holds, in a grid drawn in that face alone, with the code
// point of the character under the mouse. The window never opens the face:
// a renderer process lists its characters and draws the cells in view
// (CellRenderer); the window shows those pictures, and the code points in
// its own font.

#include "catalogue/render/cellprotocol.h"
#include "catalogue/render/drawnface.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
struct _FcConfig;

namespace glyphora {

class CellRenderer;

class CharGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // face: none shows no characters.
    explicit CharGrid(const std::optional<CellFace> &face, QWidget *parent = nullptr);

    // The characters found so far, ascending; the renderer lists them a
    // slice at a time, so a face with tens of thousands never stalls.
    const std::vector<char32_t> &characters() const { return m_chars; }
    bool searching() const { return m_searching; }
    // The renderer failed the face: no cells are shown, a message instead.
    bool failed() const { return m_failed; }
    int columns() const;
    // Where character number index is drawn, in viewport coordinates.
    QRect cellRect(int index) const;
    int indexAt(const QPoint &viewportPos) const;
    // Whether the cell's picture has come, and the renderer that draws them.
    bool cellDrawn(int index) const;
    CellRenderer *renderer() const { return m_renderer; }

signals:
    void hovered(int index); // -1 when the mouse left the characters
    void searchFinished();
    void failedNow();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void leaveEvent(QEvent *) override;
    void scrollContentsBy(int, int) override;

private:
    struct Block {
        QImage ink, colours;
        int cells = 0;
    };
    void listNext();
    void onListed(const CharsAnswer &a);
    void onDrawn(quint64 id, const QImage &ink, const QImage &colours);
    void onFailed();
    void ask(int block, int cells);
    void updateScrollBar();

    std::optional<CellFace> m_face;
    CellRenderer *m_renderer = nullptr;
    std::vector<char32_t> m_chars;
    char32_t m_next = 0x20;
    bool m_searching = false, m_failed = false;
    int m_cell = 40;
    int m_hovered = -1;
    QHash<int, Block> m_blocks;
    // Asked for and not come yet: the block, and how many cells.
    QHash<quint64, std::pair<int, int>> m_asked;
};

class CharTable : public QWidget
{
    Q_OBJECT
public:
    // drawn: the face a renderer drew family's row in, none where it could
    // not; installed: the configuration that holds every installed font.
    CharTable(const QString &family, const std::optional<DrawnFace> &drawn, _FcConfig *installed,
              QWidget *parent = nullptr);

    // A new table on family, shown; it deletes itself when closed.
    static CharTable *Open(const QString &family, const std::optional<DrawnFace> &drawn, _FcConfig *installed);

    CharGrid *grid() const { return m_grid; }
    QString statusText() const;
    // "U+0041  A".
    static QString Describe(char32_t c);

private:
    void showStatus(int hovered);

    QString m_family;
    bool m_face = false;
    bool m_listed = false; // fontconfig lists the family
    CharGrid *m_grid = nullptr;
    QLabel *m_status = nullptr;
};

} // namespace glyphora
