#pragma once
// The font list: a heading above a list view whose items each carry their own
// face, size, style and colour. Indexed members return false (or nothing) for
// an index out of range so a caller can skip the step.
//
// Names: what the program's design fixes keeps the design's name, PascalCase
// (ListCount, Caption, ItemFontBold, Click, FillFontList); a written property
// is set as Qt sets one (setCaption) and read back under its own name
// (Caption, ItemMark). Routines added beside them, free or static, are
// PascalCase too; other members, and helpers inside a file, are camelCase as
// in Qt (listFont, view).

#include "catalogue/itemtext.h"

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;

namespace glyphora {

// The codes MouseDown reports.
inline constexpr int LeftButtonCode = 1, RightButtonCode = 2, MiddleButtonCode = 4;
inline constexpr int ShiftKeyCode = 1, CtrlKeyCode = 2, AltKeyCode = 4;

// The ItemMark value of an item the user marked (a right press); it shows a dot.
inline constexpr int UserMark = 2;

class FindBox;
class FontLayer;
class FontListModel;
class FaceVetter;
class RowRenderer;
class FontItemDelegate;

class FontList : public QWidget
{
    Q_OBJECT
public:
    // Its rows are drawn by fonts' renderers; fonts outlives the list.
    explicit FontList(FontLayer &fonts, QWidget *parent = nullptr);
    ~FontList() override;

    void Clear();
    void setRedraw(bool on);
    bool Redraw() const { return m_redraw; }
    void setCaption(const QString &heading);
    QString Caption() const;

    int ListCount() const;
    int ListIndex() const;
    bool setListIndex(int index);
    std::optional<QString> List(int index) const;
    // The item's two lines, without making its text; valid until it changes.
    std::optional<ItemLines> ListLines(int index) const;
    // The item's text in the parts it is kept in; valid until it changes.
    std::optional<StoredText> ListStored(int index) const;
    void AddItem(const QString &text);
    bool InsertItem(int index, const QString &text);

    bool setItemMark(int index, int value);
    bool setItemFontBold(int index, bool on);
    bool setItemFontItalic(int index, bool on);
    bool setItemFontName(int index, const QString &face);
    bool setItemFontSize(int index, int points);
    bool setItemFontStrikethru(int index, bool on);
    bool setItemFontUnderline(int index, bool on);
    // Colour in the form 0x00BBGGRR.
    bool setItemForeColor(int index, quint32 bgr);

    // Read back what was written, for tests and benchmarks.
    std::optional<int> ItemMark(int index) const;
    std::optional<QFont> ItemFont(int index) const;
    // Points the item is drawn at: its written size, else the list's own.
    std::optional<double> ItemFontSize(int index) const;
    std::optional<QColor> ItemForeColor(int index) const;

    // The list's own font and colours: what every unwritten attribute falls back to.
    void setListFont(const QFont &font);
    QFont listFont() const;

    QListView *view() const { return m_view; }
    // What says which faces may be drawn; for tests, which wait for it.
    FaceVetter *vetter() const;
    RowRenderer *renderer() const;
    // Asks the renderers for item index's picture ahead of the rows in view,
    // whether or not it is in view itself.
    void askForPicture(int index);

    // Makes item index current as a click there would, so Click is emitted.
    bool selectAsUser(int index);
    // Shows the find box over the list, with the focus in it.
    void openFind();
    // The find box; nullptr until it is first opened.
    FindBox *findBox() const { return m_findBox; }

signals:
    // The current item changed by the user (mouse or keyboard).
    void Click();
    void DblClick();
    // button: a ...ButtonCode; shift: the sum of the ...KeyCodes held; position in pixels.
    void MouseDown(int button, int shift, double x, double y);

private:
    void onCurrentChanged();

    QLabel *m_heading = nullptr;
    QListView *m_view = nullptr;
    FontListModel *m_model = nullptr;
    FontItemDelegate *m_delegate = nullptr;
    FindBox *m_findBox = nullptr;
    bool m_redraw = true;
    bool m_settingIndex = false;
    int m_pendingIndex = -1;
};

// No repainting of the list while it lives; Redraw is True again when it
// goes, as the window's bulk changes leave it.
class SuspendedRedraw
{
public:
    explicit SuspendedRedraw(FontList &list) : m_list(list) { m_list.setRedraw(false); }
    ~SuspendedRedraw() { m_list.setRedraw(true); }
    SuspendedRedraw(const SuspendedRedraw &) = delete;
    SuspendedRedraw &operator=(const SuspendedRedraw &) = delete;

private:
    FontList &m_list;
};

} // namespace glyphora
