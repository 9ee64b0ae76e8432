#include "controls/accessibility.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QMetaObject>
#include <QWidget>

namespace glyphora {

namespace {

// Whether the class is QFrame itself or one of the program's own classes
// derived straight from it (panels, picture boxes), not a label or a view.
bool IsPlainFrame(const QMetaObject *mo)
{
    for (; mo; mo = mo->superClass()) {
        if (mo == &QFrame::staticMetaObject)
            return true;
        if (!QByteArray(mo->className()).startsWith("glyphora::"))
            return false;
    }
    return false;
}

QAccessibleInterface *Factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Asked once per class of the object's ancestry, most derived first; only
    // the object's own class decides.
    if (className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    if (widget->isWindow() && QByteArray(object->metaObject()->className()).startsWith("glyphora::"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (IsPlainFrame(object->metaObject()))
        return new QAccessibleWidget(widget, QAccessible::Pane);
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

} // namespace glyphora
