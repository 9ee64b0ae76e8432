#include "controls/accessibility.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QMetaObject>
#include <QWidget>

namespace glyphora {

namespace {

bool IsOwn(const QMetaObject *mo)
{
    return QByteArray(mo->className()).startsWith("glyphora::");
}

// Whether the class is QFrame itself or one of the program's own classes
// derived straight from it (panels, picture boxes) or from QWidget (the font
// list's heading and view together), not a label or a view.
bool IsPlainContainer(const QMetaObject *mo)
{
    const bool own = IsOwn(mo);
    for (; mo; mo = mo->superClass()) {
        if (mo == &QFrame::staticMetaObject || (own && mo == &QWidget::staticMetaObject))
            return true;
        if (!IsOwn(mo))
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
    if (widget->isWindow() && IsOwn(object->metaObject()))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("glyphora::Announcement"))
        return new QAccessibleWidget(widget, QAccessible::Notification);
    // Screen readers look for the status bar by its role.
    if (className == QLatin1String("glyphora::StatusBar"))
        return new QAccessibleWidget(widget, QAccessible::StatusBar);
    if (IsPlainContainer(object->metaObject()))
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
