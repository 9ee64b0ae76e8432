#pragma once
// Finding a font by any part of its name: a small box over the font list,
// opened with Ctrl+F and gone again with Escape. Typing makes the next family
// whose name contains the text current, ignoring case and accents (so "o"
// finds "ö" and "ss" finds "ß"); F3 or Enter goes to the next match, Shift+F3
// to the one before. The box lies over the list: no control moves for it.

#include <QLineEdit>

namespace glyphora {

class Announcement;
class FontList;

// The text as names are compared: case-folded, accents dropped, "ß" as "ss".
QString FoldForFind(QStringView text);

class FindBox : public QLineEdit
{
    Q_OBJECT
public:
    explicit FindBox(FontList &list);

    void open();
    void close();
    // Makes the next (or previous) match current, from the item after (before)
    // the current one, round the end; false when nothing matches.
    bool findNext(bool backwards = false);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    // Matches from the current item on, that one included: typing more keeps
    // the item found while it still matches.
    bool findFrom(int start, int step);
    void place();
    void showFound(bool found);

    FontList &m_list;
    Announcement *m_said = nullptr;
};

} // namespace glyphora
