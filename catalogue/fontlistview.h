#pragma once
// The font list's view: presses reported after the view handled them, and
// the current item said to a screen reader whenever the list gains the focus.

#include <QAccessible>
#include <QListView>
#include <QMouseEvent>

namespace glyphora {

// Right presses move the current item before the list reports the press, so a
// mark lands on the item under the pointer.
class FontListView : public QListView
{
    Q_OBJECT
public:
    using QListView::QListView;

signals:
    // After the view has handled the press.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPointF position);

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        QListView::mousePressEvent(e);
        emit mousePressed(e->button(), e->modifiers(), e->position());
    }
    // However the list gets the focus, a screen reader is to hear the current
    // item, not only the list: Qt names the item only when it changes. Said
    // after the list itself, whose focus Qt reports once this handler is done.
    void focusInEvent(QFocusEvent *e) override
    {
        QListView::focusInEvent(e);
        QMetaObject::invokeMethod(this, &FontListView::announceCurrent, Qt::QueuedConnection);
    }

    // QListView tells a screen reader that the new current item has the
    // focus even while another control (the find box) holds it, and the reader
    // follows it there; said only while the list has the focus.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (hasFocus())
            QListView::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }

public:
    void announceCurrent()
    {
        const QModelIndex cur = currentIndex();
        if (!hasFocus() || !cur.isValid() || !QAccessible::isActive())
            return;
        QAccessibleEvent ev(this, QAccessible::Focus);
        ev.setChild(cur.row());
        QAccessible::updateAccessibility(&ev);
    }
};

} // namespace glyphora
