#include "catalogue/findbox.h"

#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "controls/announcement.h"

#include <QKeyEvent>
#include <QListView>

namespace glyphora {

QString FoldForFind(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == u'ß' || c == u'ẞ')
            out += QStringLiteral("ss");
        else
            out += c;
    }
    return out.toCaseFolded();
}

// A child of the list's container, not of the view: the view's accessible
// table knows only its rows, and a screen reader would find no way to the box.
FindBox::FindBox(FontList &list) : QLineEdit(&list), m_list(list)
{
    setObjectName(QStringLiteral("FindBox"));
    setPlaceholderText(QStringLiteral("Schrift suchen"));
    setAccessibleName(QStringLiteral("Schrift suchen"));
    m_said = new Announcement(this);
    setClearButtonEnabled(false);
    hide();
    // Scroll bars come and go as rows are measured: the box moves with the corner.
    m_list.view()->viewport()->installEventFilter(this);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!text().isEmpty())
            showFound(findFrom(std::max(0, m_list.ListIndex()), 1));
        else
            showFound(true);
    });
}

void FindBox::open()
{
    place();
    show();
    raise();
    // Not a shortcut's focus: the box would select its text before a screen
    // reader learns it has the focus, and that reader then moves there silently.
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void FindBox::close()
{
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus)
        m_list.setFocus(Qt::OtherFocusReason);
}

bool FindBox::findNext(bool backwards)
{
    if (text().isEmpty())
        return false;
    const int count = m_list.ListCount();
    if (count == 0)
        return false;
    const int current = m_list.ListIndex();
    const int step = backwards ? -1 : 1;
    const int start = current < 0 ? (backwards ? count - 1 : 0) : (current + step + count) % count;
    const bool found = findFrom(start, step);
    showFound(found);
    return found;
}

bool FindBox::findFrom(int start, int step)
{
    const QString wanted = FoldForFind(text());
    const int count = m_list.ListCount();
    for (int n = 0; n < count; ++n) {
        const int i = ((start + n * step) % count + count) % count;
        const std::optional<ItemLines> item = m_list.ListLines(i);
        if (!item)
            continue;
        const QStringView name = TrimSpaces(item->name);
        if (FoldForFind(name).contains(wanted)) {
            if (i != m_list.ListIndex())
                m_list.selectAsUser(i);
            return true;
        }
    }
    return false;
}

void FindBox::showFound(bool found)
{
    // Nothing found: the box turns reddish, as find boxes do. Its description
    // says what was found, or that nothing was, for a screen reader's
    // where-am-I; the same is said as it happens, as a notification, while
    // the focus stays in the box (Qt reports a changed description in a form
    // Orca cannot speak).
    setStyleSheet(found ? QString() : QStringLiteral("QLineEdit { background: #f8d0d0; color: black; }"));
    QString note;
    if (!found) {
        note = QStringLiteral("Keine Schrift gefunden");
    } else if (const std::optional<ItemLines> item = m_list.ListLines(m_list.ListIndex());
               item && !text().isEmpty()) {
        note = QStringLiteral("%1, %2 von %3")
                   .arg(TrimSpaces(item->name).toString())
                   .arg(m_list.ListIndex() + 1)
                   .arg(m_list.ListCount());
    }
    if (accessibleDescription() == note)
        return;
    setAccessibleDescription(note);
    if (!note.isEmpty())
        m_said->say(note);
}

void FindBox::place()
{
    // In the view's lower right corner, inside its scroll bars.
    const QWidget *viewport = m_list.view()->viewport();
    const QRect area(viewport->mapTo(&m_list, QPoint(0, 0)), viewport->size());
    const int h = sizeHint().height();
    const int w = std::min(220, area.width() - 8);
    setGeometry(area.right() - 4 - w + 1, area.bottom() - 4 - h + 1, w, h);
}

bool FindBox::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Resize && isVisible())
        place();
    return QLineEdit::eventFilter(watched, e);
}

void FindBox::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        findNext(e->modifiers() & Qt::ShiftModifier);
        return;
    case Qt::Key_F3:
        findNext(e->modifiers() & Qt::ShiftModifier);
        return;
    default:
        QLineEdit::keyPressEvent(e);
    }
}

void FindBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    // Another control took the focus: the box is done. A menu or another
    // window taking it for a while is no reason.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        hide();
}

} // namespace glyphora
