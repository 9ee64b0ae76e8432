/*
 * Filters a button's key presses and turns an unmodified Return or Enter into click().
 */
#include "controls/returnclick.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace glyphora {

namespace {

class ReturnClicks : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(e);
        // The keypad's Enter carries the keypad modifier, which must not count as a held key.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
            return false;
        // Held down, the key clicks once, as Space does.
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton *>(watched)->click();
        // Repeats are swallowed too, so they do not travel on to the parent.
        return true;
    }
};

} // namespace

void ClickOnReturn(QAbstractButton &button)
{
    // Owned by the button and installed on it alone, which the cast in the filter relies on.
    button.installEventFilter(new ReturnClicks(&button));
}

} // namespace glyphora
