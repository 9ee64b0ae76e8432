// The window is never lost: at every moment it is shown, or in a tray that
// holds its icon (the watcher lists the program's item and reports a host),
// or minimised with its taskbar entry. Each row is a sequence a user of a
// StatusNotifier desktop meets (the bus dying, the host leaving while the
// watcher stays, a watcher that does not describe its host, a second panel
// taking the watcher over), run against the real program under Xvfb and
// openbox with the test's own watcher; after each step the state is read
// from outside and must hold a while.

#include "x11.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStandardPaths>

#include <csignal>

using namespace glyphora::test;

namespace {

enum class Step { Start, Minimise, KillBus, HostToggles, KillFirstWatcher, Activate };
enum class State { Shown, InTray, Taskbar };

struct Move {
    Step step;
    State then;
};

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

class Bus
{
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        static int rows = 0;
        m_name = QStringLiteral("row%1").arg(++rows);
        return QDBusConnection::connectToBus(m_address, m_name).isConnected();
    }
    void kill()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    ~Bus()
    {
        QDBusConnection::disconnectFromBus(m_name);
        kill();
    }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection(m_name); }

    QVariant watcherProperty(const QString &name) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << kWatcher << name;
        const QDBusMessage r = connection().call(m, QDBus::Block, 3000);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant();
    }
    // The item of process pid that the watcher lists, where it reports a host.
    QString heldItemOf(qint64 pid) const
    {
        if (!connection().isConnected()
            || !watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool())
            return {};
        for (const QString &item : watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList()) {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
            m << item.section(u'/', 0, 0);
            const QDBusMessage r = connection().call(m, QDBus::Block, 3000);
            if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
                && r.arguments().constFirst().toLongLong() == pid)
                return item.section(u'/', 0, 0);
        }
        return {};
    }

private:
    QProcess m_daemon;
    QString m_address, m_name;
};

class Watcher
{
public:
    // Empty when it runs; otherwise why not.
    QString start(const QString &address, const QStringList &args, const QByteArray &until = "ready")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_proc.setProcessEnvironment(env);
        m_proc.start(QStringLiteral(GLYPHORA_TEST_SUPPORT "/sni-watcher.py"), args);
        if (!m_proc.waitForStarted())
            return QStringLiteral("the test's watcher did not start");
        if (!QTest::qWaitFor([&] { return m_proc.canReadLine() || m_proc.state() == QProcess::NotRunning; }, 10000))
            return QStringLiteral("the test's watcher said nothing");
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitCode() == 77 ? QStringLiteral("skip") : QStringLiteral("the test's watcher ended");
        const QByteArray said = m_proc.readLine().trimmed();
        return said == until ? QString() : QStringLiteral("the test's watcher said ") + QString::fromUtf8(said);
    }
    void signal(int sig) { ::kill(pid_t(m_proc.processId()), sig); }
    void kill()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    ~Watcher() { kill(); }

private:
    QProcess m_proc;
};

const char *name(State s)
{
    switch (s) {
    case State::Shown:
        return "shown";
    case State::InTray:
        return "in the tray";
    case State::Taskbar:
        return "minimised with its taskbar entry";
    }
    return "";
}

} // namespace

Q_DECLARE_METATYPE(QList<Move>)

class TestNeverLost : public QObject
{
    Q_OBJECT

    static bool taskbar(quint32 main)
    {
        return !viewable(main) && inClientList(main) && !skipsTaskbar(main)
            && prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic"));
    }
    static bool in(State s, quint32 main, const Bus &bus, qint64 pid)
    {
        switch (s) {
        case State::Shown:
            return viewable(main);
        case State::InTray:
            return !viewable(main) && !inClientList(main) && !bus.heldItemOf(pid).isEmpty();
        case State::Taskbar:
            return taskbar(main);
        }
        return false;
    }
    static bool neverLost(quint32 main, const Bus &bus, qint64 pid)
    {
        return viewable(main) || taskbar(main) || !bus.heldItemOf(pid).isEmpty();
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: xdotool, x11-utils, dbus-daemon)")
                                     .arg(QLatin1String(tool))));
        QVERIFY2(!trayOwned(), "an XEmbed tray is running; this test needs a desktop without one");
    }

    void sequence_data()
    {
        QTest::addColumn<QStringList>("watcherArgs");
        QTest::addColumn<bool>("secondWatcher");
        QTest::addColumn<QList<Move>>("moves");
        using S = Step;
        using T = State;
        QTest::newRow("bus dies while the window is in the tray")
            << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::KillBus, T::Shown},
                           {S::Minimise, T::Taskbar}};
        QTest::newRow("bus dies while the window is shown")
            << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::KillBus, T::Shown}, {S::Minimise, T::Taskbar}};
        QTest::newRow("host leaves, watcher stays, host comes back")
            << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::HostToggles, T::Shown},
                           {S::Minimise, T::Taskbar}, {S::HostToggles, T::InTray},
                           {S::Activate, T::Shown}};
        QTest::newRow("watcher does not describe its host")
            << QStringList{QStringLiteral("--no-host-property")} << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::Taskbar}};
        QTest::newRow("second panel takes the watcher over")
            << QStringList() << true
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray},
                           {S::KillFirstWatcher, T::Shown}, {S::Minimise, T::InTray},
                           {S::Activate, T::Shown}};
    }
    void sequence()
    {
        QFETCH(QStringList, watcherArgs);
        QFETCH(bool, secondWatcher);
        QFETCH(QList<Move>, moves);
        Bus bus;
        QVERIFY(bus.start());
        Watcher first, second;
        QString why = first.start(bus.address(), watcherArgs);
        if (why == QLatin1String("skip"))
            QSKIP("the test's tray needs python3-dbus and python3-gi");
        QVERIFY2(why.isEmpty(), qPrintable(why));
        if (secondWatcher) {
            why = second.start(bus.address(), {QStringLiteral("--queue")}, "queued");
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        const QString address = bus.address();
        std::unique_ptr<App> app;
        quint32 main = 0;
        qint64 pid = 0;
        for (const Move &m : moves) {
            QString did;
            switch (m.step) {
            case Step::Start:
                app = std::make_unique<App>([&](QProcessEnvironment &env) {
                    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
                });
                main = app->waitForMainWindow();
                QVERIFY(main);
                pid = app->process().processId();
                // Settled: the item is with the tray, or never will be.
                QTest::qWait(1500);
                did = QStringLiteral("start");
                break;
            case Step::Minimise:
                QVERIFY(viewable(main));
                clickAt(main, kMinimieren);
                did = QStringLiteral("Minimieren");
                break;
            case Step::KillBus:
                bus.kill();
                did = QStringLiteral("the bus died");
                break;
            case Step::HostToggles:
                first.signal(SIGUSR1);
                did = QStringLiteral("the host left or came back");
                break;
            case Step::KillFirstWatcher:
                first.kill();
                did = QStringLiteral("the first panel died");
                break;
            case Step::Activate: {
                const QString item = bus.heldItemOf(pid);
                QVERIFY2(!item.isEmpty(), "no item to click");
                QDBusMessage a = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                                QStringLiteral("org.kde.StatusNotifierItem"),
                                                                QStringLiteral("Activate"));
                a << 0 << 0;
                bus.connection().call(a, QDBus::Block, 3000);
                did = QStringLiteral("a click on the item");
                break;
            }
            }
            const QString expected = did + QStringLiteral(": the window is to be ") + QLatin1String(name(m.then));
            QVERIFY2(QTest::qWaitFor([&] { return in(m.then, main, bus, pid); }, 10000), qPrintable(expected));
            QTest::qWait(700);
            QVERIFY2(in(m.then, main, bus, pid), qPrintable(expected + QStringLiteral(", and stay so")));
            QVERIFY2(neverLost(main, bus, pid), qPrintable(did));
            if (m.then == State::Shown && m.step == Step::KillFirstWatcher)
                QVERIFY2(QTest::qWaitFor([&] { return !bus.heldItemOf(pid).isEmpty(); }, 5000),
                         "the panel that took the watcher over has no item of the program");
        }
        app->signal(SIGTERM);
        QVERIFY(app->waitForExit());
        QVERIFY(app->exitedCleanly());
    }
};

QTEST_GUILESS_MAIN(TestNeverLost)
#include "tst_neverlost.moc"
