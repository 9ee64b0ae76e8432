/*
 * Puts an object of this program in the place of Qt's tray item on the item's own bus connection,
 * so that hosts read a different Id and Title. PresentItem finds the connection and Qt's adaptor
 * on it, then registers a Face at the item's path. The Face answers property reads and passes
 * method calls on to the adaptor, which still does the work. Signals of Qt's item are not touched.
 * Since the Face is a child of the adaptor, both end together.
 */
#include "desktop/trayitem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaClassInfo>
#include <QMetaProperty>
#include <QPointer>

namespace glyphora {

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

// An adaptor is a direct child of the object it exports and carries its interface name as class
// info, so it is found without Qt's private types. A Face has no such child: null for a registered
// object is how PresentItem notices that the path is already taken over.
QDBusAbstractAdaptor *itemAdaptor(QObject *item)
{
    if (!item)
        return nullptr;
    for (QDBusAbstractAdaptor *a : item->findChildren<QDBusAbstractAdaptor *>(Qt::FindDirectChildrenOnly)) {
        const QMetaObject *mo = a->metaObject();
        const int i = mo->indexOfClassInfo("D-Bus Interface");
        if (i >= 0 && QLatin1String(mo->classInfo(i).value()) == kItemInterface)
            return a;
    }
    return nullptr;
}

// Holds the adaptor through a QPointer, which turns null when the adaptor is destroyed; every use
// checks or follows a check of it.
class Face : public QDBusVirtualObject
{
public:
    Face(QDBusAbstractAdaptor *qt, QString title) : m_qt(qt), m_title(std::move(title)) {}

    // Hands out the XML that the adaptor's class was compiled with, so hosts see the same
    // interface as on Qt's own object.
    QString introspect(const QString &) const override
    {
        if (!m_qt)
            return {};
        const QMetaObject *mo = m_qt->metaObject();
        const int i = mo->indexOfClassInfo("D-Bus Introspection");
        return i >= 0 ? QString::fromUtf8(mo->classInfo(i).value()) : QString();
    }

    bool handleMessage(const QDBusMessage &m, const QDBusConnection &bus) override
    {
        if (m.type() != QDBusMessage::MethodCallMessage)
            return false;
        if (!m_qt) {
            bus.send(m.createErrorReply(QDBusError::UnknownObject, QStringLiteral("the item is gone")));
            return true;
        }
        const QVariantList args = m.arguments();
        if (m.interface() == kProperties && m.member() == QLatin1String("Get") && args.size() == 2) {
            // An unknown name gives an invalid QVariant, which cannot travel over D-Bus, hence the
            // error reply.
            const QVariant v = value(args.at(1).toString());
            bus.send(v.isValid() ? m.createReply(QVariant::fromValue(QDBusVariant(v)))
                                 : m.createErrorReply(QDBusError::UnknownProperty, args.at(1).toString()));
            return true;
        }
        if (m.interface() == kProperties && m.member() == QLatin1String("GetAll")) {
            QVariantMap all;
            const QMetaObject *mo = m_qt->metaObject();
            // Starting at propertyOffset() leaves out what the base classes declare, such as
            // QObject's objectName, which is no part of the item.
            for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
                const QString name = QString::fromLatin1(mo->property(i).name());
                all.insert(name, value(name));
            }
            bus.send(m.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (m.interface() == kProperties) {
            bus.send(m.createErrorReply(QDBusError::PropertyReadOnly, m.member()));
            return true;
        }
        // D-Bus lets a caller leave the interface out, so an empty one counts as the item's.
        if (m.interface() == kItemInterface || m.interface().isEmpty()) {
            // Activate, SecondaryActivate, ContextMenu (int, int) and Scroll (int, string).
            bool done = false;
            const QByteArray member = m.member().toLatin1();
            // invokeMethod needs the exact argument types, so the type of the second argument
            // picks the call: Scroll(120, "vertical") goes here, Activate(10, 20) to the branch
            // below. Any other number of arguments leaves done false and ends as UnknownMethod.
            if (args.size() == 2 && args.at(1).userType() == QMetaType::QString)
                done = QMetaObject::invokeMethod(m_qt, member.constData(), Q_ARG(int, args.at(0).toInt()),
                                                 Q_ARG(QString, args.at(1).toString()));
            else if (args.size() == 2)
                done = QMetaObject::invokeMethod(m_qt, member.constData(), Q_ARG(int, args.at(0).toInt()),
                                                 Q_ARG(int, args.at(1).toInt()));
            bus.send(done ? m.createReply() : m.createErrorReply(QDBusError::UnknownMethod, m.member()));
            return true;
        }
        // QtDBus then handles the call itself; for Introspect it comes back to introspect().
        return false;
    }

private:
    QVariant value(const QString &name) const
    {
        if (name == QLatin1String("Id"))
            return QCoreApplication::applicationName();
        if (name == QLatin1String("Title"))
            return m_title;
        return m_qt->property(name.toLatin1().constData());
    }

    QPointer<QDBusAbstractAdaptor> m_qt;
    QString m_title;
};

} // namespace

bool PresentItem(const QString &owner, const QString &title)
{
    // Qt names the bus connection of each of its tray icons after the item:
    // org.kde.StatusNotifierItem-<pid>-<n>, n counting the icons made. The
    // one meant is told by its unique name, as the watcher lists it.
    for (int n = 1; n <= 16; ++n) {
        // Looks up a connection that exists under this name; none is opened, and an unknown name
        // gives one that is not connected.
        QDBusConnection bus(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(n));
        if (!bus.isConnected() || (bus.baseService() != owner && bus.name() != owner))
            continue;
        QObject *registered = bus.objectRegisteredAt(kItemPath);
        QDBusAbstractAdaptor *qt = itemAdaptor(registered);
        if (!qt)
            return registered == nullptr ? false : true; // ours already, or something else
        // Owned by Qt's item, so it goes with it; made once, put in front
        // again each time Qt has registered its item anew.
        const QString faceName = QStringLiteral("glyphora-item");
        // A Face found here keeps the title it was made with.
        auto *face = qt->findChild<QDBusVirtualObject *>(faceName, Qt::FindDirectChildrenOnly);
        if (!face) {
            face = new Face(qt, title);
            face->setObjectName(faceName);
            face->setParent(qt);
        }
        // A path holds one object at a time, so Qt's must leave before the Face can be registered.
        bus.unregisterObject(kItemPath);
        if (!bus.registerVirtualObject(kItemPath, face)) {
            // Without this the path would stay empty and hosts would find no item at all.
            bus.registerObject(kItemPath, registered, QDBusConnection::ExportAdaptors);
            return false;
        }
        // Hosts read the title again when told it changed.
        bus.send(QDBusMessage::createSignal(kItemPath, kItemInterface, QStringLiteral("NewTitle")));
        return true;
    }
    return false;
}

} // namespace glyphora
