// Starts that must never hang and never end with nothing on the screen: a
// session bus that is frozen or only pretends, the program's name held by
// something that does not answer, a running copy that is frozen or shows its
// windows on another display, a compositor that never answers and a stale
// Wayland hand-over. The real program under Xvfb and openbox; after each
// start its window is looked for from outside. 3 s is the hang guard.

#include "privatebus.h"
#include "stalesocket.h"
#include "x11.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>

using namespace glyphora::test;

namespace {

constexpr int kHangGuardMs = 3000;

// A socket that takes every connection and never says a word, as a frozen
// bus daemon or compositor does.
class Mute
{
public:
    explicit Mute(const QString &path)
    {
        QLocalServer::removeServer(path);
        m_server.listen(path);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *s = m_server.nextPendingConnection())
                m_held << s;
        });
    }
    bool listening() const { return m_server.isListening(); }

private:
    QLocalServer m_server;
    QList<QLocalSocket *> m_held;
};

// The main windows of glyphora viewable on the test's display.
int mainWindows()
{
    int n = 0;
    for (const TreeWindow &w : tree())
        if (w.name == kCaption && w.wmClass == QLatin1String("\"glyphora\" \"glyphora\"")
            && w.absolute.width() > 48 && viewable(w.id) && !isStandIn(w.id))
            ++n;
    return n;
}

bool waylandPlugin()
{
    return QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                             + QStringLiteral("/platforms/libqwayland-generic.so"));
}

} // namespace

class TestStartBounds : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xwininfo", "xprop", "dbus-daemon", "Xvfb"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: x11-utils, dbus-daemon, xvfb)")
                                     .arg(QLatin1String(tool))));
        QVERIFY(dir.isValid());
    }

    // A bus that cannot be used, or an owner of the name that cannot answer:
    // the window appears within the guard, and one line says this start runs
    // as its own copy.
    void ownCopy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        QTest::newRow("bus socket accepts and never answers") << "mute" << "Sitzungsbus antwortet nicht";
        QTest::newRow("bus daemon stopped") << "stopped" << "Sitzungsbus antwortet nicht";
        QTest::newRow("name held by a process without the program's object")
            << "held" << "antwortet nicht";
        QTest::newRow("first copy frozen") << "frozen" << "antwortet nicht";
        QTest::newRow("first copy on another display") << "elsewhere" << "anderen Anzeige";
    }
    void ownCopy()
    {
        QFETCH(QString, how);
        QFETCH(QString, says);
        PrivateBus bus;
        QVERIFY(bus.start());
        QString address = bus.address();
        const QString muteSocket = dir.filePath(QStringLiteral("mute-bus"));
        Mute mute(muteSocket);
        QDBusConnection holder(QString{});
        std::unique_ptr<App> first;
        QProcess otherX;
        if (how == QLatin1String("mute")) {
            QVERIFY(mute.listening());
            address = QStringLiteral("unix:path=") + muteSocket;
        } else if (how == QLatin1String("stopped")) {
            bus.freeze(true);
        } else if (how == QLatin1String("held")) {
            holder = QDBusConnection::connectToBus(address, QStringLiteral("holder"));
            QVERIFY(holder.isConnected());
            QCOMPARE(holder.interface()->registerService(QStringLiteral("org.glyphora.Glyphora")).value(),
                     QDBusConnectionInterface::ServiceRegistered);
        } else {
            QString display = qEnvironmentVariable("DISPLAY");
            if (how == QLatin1String("elsewhere")) {
                QFile fd(dir.filePath(QStringLiteral("displayfd")));
                QVERIFY(fd.open(QIODevice::ReadWrite | QIODevice::Truncate));
                otherX.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                otherX.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                      QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                      QStringLiteral("-auth"), QStringLiteral("/dev/null")});
                QVERIFY(otherX.waitForReadyRead(10000));
                display = u':' + QString::fromLatin1(otherX.readLine()).trimmed();
            }
            first = std::make_unique<App>([&](QProcessEnvironment &env) {
                env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
                env.insert(QStringLiteral("DISPLAY"), display);
            });
            if (how == QLatin1String("frozen")) {
                QVERIFY(first->waitForMainWindow());
                first->signal(SIGSTOP);
            } else {
                // The first copy's window is on the other display: it has
                // claimed the name once it is there.
                QDBusConnection look = QDBusConnection::connectToBus(address, QStringLiteral("look"));
                QTRY_VERIFY_WITH_TIMEOUT(look.interface()->isServiceRegistered(QStringLiteral("org.glyphora.Glyphora")), 15000);
                QDBusConnection::disconnectFromBus(QStringLiteral("look"));
                QCOMPARE(mainWindows(), 0);
            }
        }

        App app([&](QProcessEnvironment &env) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        }, true);
        // A frozen first copy keeps its window on the screen.
        const int windows = how == QLatin1String("frozen") ? 2 : 1;
        QVERIFY2(QTest::qWaitFor([&] { return mainWindows() == windows; }, kHangGuardMs),
                 qPrintable(app.errors()));
        QTRY_VERIFY2(app.errors().contains(says), qPrintable(app.errors()));
        QCOMPARE(app.process().state(), QProcess::Running);

        if (first) {
            first->signal(SIGCONT);
            QCOMPARE(first->process().state(), QProcess::Running);
        }
        if (how == QLatin1String("stopped"))
            bus.freeze(false);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
        if (holder.isConnected())
            QDBusConnection::disconnectFromBus(QStringLiteral("holder"));
        otherX.terminate();
        otherX.waitForFinished(5000);
    }

    // The same display and a first copy that answers: the second start ends
    // at once with status 0 and no second window.
    void handOverOnTheSameDisplay()
    {
        PrivateBus bus;
        QVERIFY(bus.start());
        const auto onBus = [&](QProcessEnvironment &env) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        };
        App first(onBus);
        QVERIFY(first.waitForMainWindow());
        App second(onBus, true);
        QVERIFY(second.waitForExit(kHangGuardMs));
        QVERIFY2(second.exitedCleanly(), qPrintable(second.errors()));
        QCOMPARE(second.errors(), QString());
        QCOMPARE(mainWindows(), 1);
    }

    // A compositor that takes the connection and never answers, and a
    // Wayland hand-over (WAYLAND_SOCKET) that is not a connection: with X
    // reachable the program runs there, within the guard.
    void waylandGivenUp_data()
    {
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("waylandSocket");
        QTest::newRow("compositor never answers") << "mute-wl" << QString();
        QTest::newRow("WAYLAND_SOCKET not open, compositor gone") << "stale-wl" << "99";
        QTest::newRow("WAYLAND_SOCKET not a number, compositor never answers") << "mute-wl" << "x";
        QTest::newRow("WAYLAND_SOCKET a file, compositor gone") << "stale-wl" << "file";
        QTest::newRow("WAYLAND_SOCKET to a mute peer, compositor gone") << "stale-wl" << "mute";
    }
    void waylandGivenUp()
    {
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, waylandSocket);
        if (!waylandPlugin())
            QFAIL("Qt's Wayland platform is missing (Debian: qt6-wayland)");
        Mute mute(dir.filePath(QStringLiteral("mute-wl")));
        QVERIFY(mute.listening());
        QFile::remove(dir.filePath(QStringLiteral("stale-wl")));
        QVERIFY(MakeStaleSocket(dir.filePath(QStringLiteral("stale-wl"))));
        // The descriptors the program inherits: a plain file, or one end of
        // a connected pair whose other end never writes.
        QFile file(dir.filePath(QStringLiteral("plain")));
        int pair[2] = {-1, -1};
        int inherited = -1;
        if (waylandSocket == QLatin1String("file")) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            inherited = file.handle();
            QCOMPARE(::fcntl(inherited, F_SETFD, 0), 0); // Qt opens it close-on-exec
        } else if (waylandSocket == QLatin1String("mute")) {
            QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
            inherited = pair[0];
        }
        if (inherited >= 0)
            waylandSocket = QString::number(inherited);
        App app([&](QProcessEnvironment &env) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
            if (!waylandSocket.isEmpty())
                env.insert(QStringLiteral("WAYLAND_SOCKET"), waylandSocket);
        }, true);
        const bool up = QTest::qWaitFor([] { return mainWindows() == 1; }, kHangGuardMs);
        if (pair[0] >= 0) {
            ::close(pair[0]);
            ::close(pair[1]);
        }
        QVERIFY2(up, qPrintable(app.errors()));
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(app.errors()));
    }
};

QTEST_GUILESS_MAIN(TestStartBounds)
#include "tst_startbounds.moc"
