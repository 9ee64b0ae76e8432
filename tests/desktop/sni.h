#pragma once
// A private session bus with a StatusNotifier tray on it, and the host's side
// of the protocol: the items the watcher lists, their properties, Activate,
// and the menu they export (com.canonical.dbusmenu).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace glyphora::test {

inline const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
inline const QString kItemPath = QStringLiteral("/StatusNotifierItem");
inline const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");

// dbus-daemon on a socket of its own; this process and everything it starts
// afterwards use it as the session bus.
class SessionBus
{
public:
    // Empty when it is up; otherwise why not.
    QString start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("dbus-daemon is missing (Debian: dbus-daemon)");
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon did not start");
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
        return QDBusConnection::sessionBus().isConnected() ? QString()
                                                            : QStringLiteral("cannot connect to dbus-daemon");
    }
    ~SessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The watcher with its host (tests/support/sni-watcher.py), a process that
// can be started late and killed.
class SniWatcher
{
public:
    enum Result { Ready, Missing, Failed };
    Result start()
    {
        m_proc.start(QStringLiteral(GLYPHORA_TEST_SUPPORT "/sni-watcher.py"), {});
        if (!m_proc.waitForStarted())
            return Failed;
        if (!QTest::qWaitFor([&] { return m_proc.canReadLine() || m_proc.state() == QProcess::NotRunning; }, 10000))
            return Failed;
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitCode() == 77 ? Missing : Failed;
        return m_proc.readLine().trimmed() == "ready" ? Ready : Failed;
    }
    // As a panel that crashes.
    void kill()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    ~SniWatcher() { kill(); }

private:
    QProcess m_proc;
};

inline QDBusMessage call(QDBusMessage m)
{
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 5000);
}

inline QVariant busProperty(const QString &service, const QString &path, const QString &iface,
                         const QString &name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, path,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << iface << name;
    const QDBusMessage r = call(m);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant();
}

inline QStringList registeredItems()
{
    return busProperty(kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
                    QStringLiteral("RegisteredStatusNotifierItems"))
        .toStringList();
}

// Starts the test's watcher, or ends the calling test function with a failure
// that says whether its Python parts are missing or it did not come up. A
// macro, as QFAIL ends only the function it is written in.
#define GLYPHORA_START_WATCHER(w)                                                    \
    do {                                                                             \
        switch ((w).start()) {                                                       \
        case glyphora::test::SniWatcher::Ready:                                      \
            break;                                                                   \
        case glyphora::test::SniWatcher::Missing:                                    \
            QFAIL("the test's tray needs python3-dbus and python3-gi");              \
        case glyphora::test::SniWatcher::Failed:                                     \
            QFAIL("the test's StatusNotifier watcher did not start");                \
        }                                                                            \
    } while (false)

// The one item registered with the watcher, or empty when none came in time.
inline QString oneItem(int timeoutMs)
{
    QStringList items;
    if (!QTest::qWaitFor([&] { return (items = registeredItems()).size() == 1; }, timeoutMs))
        return {};
    return items.first();
}

inline bool onBus(const QString &service)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
}

struct Pixmap {
    int width = 0, height = 0;
    QByteArray argb;
};

inline QList<Pixmap> readPixmaps(const QDBusArgument &arg)
{
    QList<Pixmap> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Pixmap p;
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        out << p;
    }
    arg.endArray();
    return out;
}

inline QList<Pixmap> iconPixmaps(const QString &item)
{
    return readPixmaps(qvariant_cast<QDBusArgument>(
        busProperty(item, kItemPath, kItemInterface, QStringLiteral("IconPixmap"))));
}

// The tooltip's title: (icon name, pixmaps, title, text).
inline QString toolTipTitle(const QString &item)
{
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(
        busProperty(item, kItemPath, kItemInterface, QStringLiteral("ToolTip")));
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    readPixmaps(arg);
    arg >> title >> text;
    arg.endStructure();
    return title;
}

inline void activate(const QString &item)
{
    QDBusMessage m = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface,
                                                    QStringLiteral("Activate"));
    m << 0 << 0;
    call(m);
}

struct MenuEntry {
    int id = 0;
    QString label;
    bool separator = false;
};

// The top level of the exported menu, as a host draws it.
inline QList<MenuEntry> menuEntries(const QString &item, const QString &menuPath)
{
    QDBusMessage m = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                    QStringLiteral("GetLayout"));
    m << 0 << -1 << QStringList();
    const QDBusMessage r = call(m);
    QList<MenuEntry> out;
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() < 2)
        return out;
    const QDBusArgument layout = qvariant_cast<QDBusArgument>(r.arguments().at(1));
    int id = 0;
    QVariantMap props;
    layout.beginStructure();
    layout >> id >> props;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant v;
        layout >> v;
        const QDBusArgument child = qvariant_cast<QDBusArgument>(v.variant());
        MenuEntry e;
        QVariantMap p;
        child.beginStructure();
        child >> e.id >> p;
        child.beginArray();
        while (!child.atEnd()) {
            QDBusVariant grandChild;
            child >> grandChild;
        }
        child.endArray();
        child.endStructure();
        if (!p.value(QStringLiteral("visible"), true).toBool())
            continue;
        e.label = p.value(QStringLiteral("label")).toString();
        e.separator = p.value(QStringLiteral("type")).toString() == QLatin1String("separator");
        out << e;
    }
    layout.endArray();
    layout.endStructure();
    return out;
}

// A click on a menu entry, as the host sends it.
inline bool clickEntry(const QString &item, const QString &menuPath, int id)
{
    QDBusMessage m = QDBusMessage::createMethodCall(item, menuPath, QStringLiteral("com.canonical.dbusmenu"),
                                                    QStringLiteral("Event"));
    m << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << uint(0);
    return call(m).type() == QDBusMessage::ReplyMessage;
}

// Counts the connections made to the bus while it watches.
class ConnectionCounter : public QObject
{
    Q_OBJECT
public:
    ConnectionCounter()
    {
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(changed(QString, QString, QString)));
    }
    int count = 0;

private slots:
    void changed(const QString &name, const QString &before, const QString &)
    {
        if (name.startsWith(u':') && before.isEmpty())
            ++count;
    }
};

} // namespace glyphora::test
