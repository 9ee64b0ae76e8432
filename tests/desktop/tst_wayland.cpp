// The real program on Wayland: headless weston with Qt's Wayland platform
// (qt6-wayland), a StatusNotifier tray on a private session bus to reach its
// menu, and the program's own Wayland protocol trace (WAYLAND_DEBUG) to see
// its windows. Run under Xvfb: the start-ups that must fall back to X have
// one to find, and the Wayland runs must not touch it.

#include "sni.h"
#include "stalesocket.h"
#include "x11.h"

#include <QLibraryInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace glyphora::test;

namespace {

const QString kSocket = QStringLiteral("glyphora-wl");
const QString kDesktopSocket = QStringLiteral("glyphora-wl-desktop");
const QString kQtPlugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);

bool waylandPluginInstalled()
{
    return QFileInfo::exists(kQtPlugins + QStringLiteral("/platforms/libqwayland-generic.so"));
}

// Where an X client would connect for display :4711; counts who does.
class XBait
{
public:
    XBait()
    {
        QLocalServer::removeServer(path());
        m_server.listen(path());
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket *s = m_server.nextPendingConnection()) {
                ++m_connections;
                s->deleteLater();
            }
        });
    }
    ~XBait() { m_server.close(); }
    static QString path() { return QStringLiteral("/tmp/.X11-unix/X4711"); }
    static QString display() { return QStringLiteral(":4711"); }
    bool listening() const { return m_server.isListening(); }
    int connections() const { return m_connections; }

private:
    QLocalServer m_server;
    int m_connections = 0;
};

} // namespace

class TestWayland : public QObject
{
    Q_OBJECT

    SessionBus bus;
    QTemporaryDir runtime;
    QProcess weston;
    QProcess desktop; // weston with its desktop shell, started by the test that needs it
    QProcess accessibilityBus;

    bool startWeston(QProcess &proc, const QString &socket, const QString &shell)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        proc.setProcessEnvironment(env);
        proc.setProcessChannelMode(QProcess::MergedChannels);
        // --debug lets weston-debug read the scene graph.
        proc.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                    QStringLiteral("--shell=") + shell, QStringLiteral("--idle-time=0"), QStringLiteral("--debug"),
                    QStringLiteral("--width=1280"), QStringLiteral("--height=1024")});
        if (!proc.waitForStarted())
            return false;
        const bool up = QTest::qWaitFor([&] {
            QLocalSocket probe;
            probe.connectToServer(runtime.filePath(socket));
            return probe.waitForConnected(200);
        }, 10000);
        if (!up)
            qWarning("%s", proc.readAll().constData());
        return up;
    }
    // Whether the desktop weston draws a toplevel of process pid: a view of
    // it in one of the layers of its scene graph.
    bool westonShows(qint64 pid) const
    {
        QProcess dump;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), kDesktopSocket);
        dump.setProcessEnvironment(env);
        dump.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
        if (!dump.waitForFinished(5000))
            return false;
        return QString::fromUtf8(dump.readAllStandardOutput())
            .contains(QRegularExpression(QStringLiteral("View \\d+ \\(role xdg_toplevel, PID %1,").arg(pid)));
    }

    std::function<void(QProcessEnvironment &)> wayland(const QString &display) const
    {
        const QString address = bus.address(), dir = runtime.path();
        return [=](QProcessEnvironment &env) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
            if (display.isEmpty())
                env.remove(QStringLiteral("DISPLAY"));
            else
                env.insert(QStringLiteral("DISPLAY"), display);
        };
    }
    // Toplevels the program made, by title, from its protocol trace.
    static int toplevelsTitled(App &app, const QString &title)
    {
        return int(app.errors().count(QStringLiteral(".set_title(\"%1\")").arg(title)));
    }
    // The main window drawn at its size, 8175 x 6600 twips.
    static bool mainWindowDrawn(App &app)
    {
        return toplevelsTitled(app, kCaption) == 1
            && app.errors().contains(QRegularExpression(QStringLiteral("create_buffer\\(new id wl_buffer@\\d+, \\d+, 545, 440,")));
    }
    // Its standard error without the protocol trace.
    static QString notes(App &app)
    {
        QStringList out;
        for (const QString &l : app.errors().split(u'\n'))
            if (!l.startsWith(u'[') && !l.trimmed().isEmpty())
                out << l;
        return out.join(u'\n').right(3000);
    }
    // The bus AT-SPI speaks on, started once; false where it is not installed.
    bool startAccessibilityBus()
    {
        const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (!QFileInfo::exists(launcher))
            return false;
        if (accessibilityBus.state() == QProcess::NotRunning) {
            accessibilityBus.start(launcher, {QStringLiteral("--launch-immediately")});
            accessibilityBus.waitForStarted();
        }
        return true;
    }
    static int toplevelsDestroyed(App &app)
    {
        return int(app.errors().count(QRegularExpression(QStringLiteral("-> xdg_toplevel@\\d+\\.destroy\\(\\)"))));
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
            QFAIL("weston is missing (Debian: weston)");
        if (!waylandPluginInstalled())
            QFAIL("Qt's Wayland platform is missing (Debian: qt6-wayland)");
        const QString why = bus.start();
        if (!why.isEmpty())
            QFAIL(qPrintable(why));
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(startWeston(weston, kSocket, QStringLiteral("kiosk-shell.so")));
    }
    void cleanupTestCase()
    {
        accessibilityBus.terminate();
        accessibilityBus.waitForFinished(5000);
        for (QProcess *w : {&weston, &desktop}) {
            w->terminate();
            w->waitForFinished(5000);
        }
    }

    // Start, the list window drawn, the tray item with its menu, "Info"
    // opening (and closing as the next one opens), "Beenden" ending the
    // program; no X connection all along.
    void mainPathsThroughTheMenu()
    {
        XBait x;
        QVERIFY(x.listening());
        SniWatcher watcher;
        GLYPHORA_START_WATCHER(watcher);
        App app(wayland(XBait::display()), true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowDrawn(app), 15000);
        const QString item = oneItem(15000);
        QVERIFY2(!item.isEmpty(), "no item registered on Wayland");
        QTRY_COMPARE(busProperty(item, kItemPath, kItemInterface, QStringLiteral("Title")).toString(), kCaption);
        const QString menu = qvariant_cast<QDBusObjectPath>(
                                 busProperty(item, kItemPath, kItemInterface, QStringLiteral("Menu")))
                                 .path();
        const QList<MenuEntry> entries = menuEntries(item, menu);
        QCOMPARE(entries.size(), 4);

        QVERIFY(clickEntry(item, menu, entries[1].id));
        QTRY_COMPARE(toplevelsTitled(app, QStringLiteral("Info")), 1);
        const int destroyed = toplevelsDestroyed(app);
        QVERIFY(clickEntry(item, menu, entries[1].id));
        QTRY_COMPARE(toplevelsTitled(app, QStringLiteral("Info")), 2);
        QTRY_COMPARE(toplevelsDestroyed(app), destroyed + 1);
        // A click on the item, as on a panel, keeps the window shown. A host
        // that asks for a menu gets none: without a parent window it would
        // open as a window of its own.
        activate(item);
        const int toplevels = int(app.errors().count(QStringLiteral(".get_toplevel(")));
        QDBusMessage context = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface,
                                                              QStringLiteral("ContextMenu"));
        context << 10 << 10;
        QCOMPARE(call(context).type(), QDBusMessage::ReplyMessage);
        QTest::qWait(700);
        QCOMPARE(int(app.errors().count(QStringLiteral(".get_toplevel("))), toplevels);
        QVERIFY(!app.errors().contains(QStringLiteral(".get_popup(")));

        QVERIFY(clickEntry(item, menu, entries[3].id));
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(notes(app)));
        QTRY_VERIFY(registeredItems().isEmpty());
        QCOMPARE(x.connections(), 0);
        QCOMPARE(toplevelsTitled(app, QStringLiteral("Info")), 2);
    }

    // A tray that comes after the program is used on Wayland too; SIGTERM
    // ends the program cleanly.
    void trayComesLateAndSigterm()
    {
        XBait x;
        App app(wayland(XBait::display()), true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowDrawn(app), 15000);
        QTest::qWait(500);
        QVERIFY(registeredItems().isEmpty());
        SniWatcher watcher;
        GLYPHORA_START_WATCHER(watcher);
        QVERIFY2(!oneItem(15000).isEmpty(), "no item registered with a tray that came late");
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(notes(app)));
        QCOMPARE(x.connections(), 0);
        QTRY_VERIFY(registeredItems().isEmpty());
    }

    // Qt clears the minimised state on Wayland at once, so only the
    // program's own state knows the window went into the tray: a tray that
    // dies then must still give the window back. Minimieren is pressed
    // through AT-SPI, as weston takes no input from outside.
    void hiddenIntoTheTrayAndBack()
    {
        if (!startAccessibilityBus())
            QFAIL("at-spi-bus-launcher is missing (Debian: at-spi2-core)");
        QTRY_VERIFY(glyphora::test::onBus(QStringLiteral("org.a11y.Bus")));
        XBait x;
        SniWatcher watcher;
        GLYPHORA_START_WATCHER(watcher);
        App app(wayland(XBait::display()), true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowDrawn(app), 15000);
        const QString item = oneItem(15000);
        QVERIFY(!item.isEmpty());
        const auto minimise = [&app] {
            return QProcess::execute(QStringLiteral(GLYPHORA_TEST_SUPPORT "/atspi-press.py"),
                                     {QString::number(app.process().processId()),
                                      QStringLiteral("Minimieren")});
        };
        int pressed = -1;
        QTRY_VERIFY((pressed = minimise()) != 1);
        if (pressed == 77)
            QFAIL("pressing a button needs python3-pyatspi");
        QCOMPARE(pressed, 0);
        QTRY_COMPARE(toplevelsDestroyed(app), 1); // hidden, into the tray
        QCOMPARE(registeredItems(), QStringList{item});

        activate(item);
        QTRY_COMPARE(toplevelsTitled(app, kCaption), 2); // shown again
        QTRY_COMPARE(minimise(), 0);
        QTRY_COMPARE(toplevelsDestroyed(app), 2);

        watcher.kill();
        QTRY_COMPARE(toplevelsTitled(app, kCaption), 3); // given back: nothing else could
        QTest::qWait(500);
        QCOMPARE(toplevelsDestroyed(app), 2);

        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(notes(app)));
        QCOMPARE(x.connections(), 0);
    }

    // weston's desktop shell minimises a window into a layer it never draws
    // and has no list of windows to bring it back from: without a tray
    // "Minimieren" leaves the window shown; with one it goes into the tray.
    // What weston shows is read from its own scene graph.
    void minimisedOnWestonsDesktop_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("no tray: stays shown") << false;
        QTest::newRow("a tray: into it") << true;
    }
    void minimisedOnWestonsDesktop()
    {
        QFETCH(bool, tray);
        if (!startAccessibilityBus())
            QFAIL("at-spi-bus-launcher is missing (Debian: at-spi2-core)");
        QTRY_VERIFY(glyphora::test::onBus(QStringLiteral("org.a11y.Bus")));
        if (QStandardPaths::findExecutable(QStringLiteral("weston-debug")).isEmpty())
            QFAIL("weston-debug is missing (Debian: weston)");
        if (desktop.state() == QProcess::NotRunning)
            QVERIFY(startWeston(desktop, kDesktopSocket, QStringLiteral("desktop-shell.so")));
        std::unique_ptr<SniWatcher> watcher;
        if (tray) {
            watcher = std::make_unique<SniWatcher>();
            GLYPHORA_START_WATCHER(*watcher);
        }
        XBait x;
        App app(
            [&, base = wayland(XBait::display())](QProcessEnvironment &env) {
                base(env);
                env.insert(QStringLiteral("WAYLAND_DISPLAY"), kDesktopSocket);
            },
            true);
        const qint64 pid = app.process().processId();
        QTRY_COMPARE_WITH_TIMEOUT(toplevelsTitled(app, kCaption), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(westonShows(pid), 10000);
        if (tray)
            QVERIFY(!oneItem(15000).isEmpty());
        else
            QTest::qWait(1500); // the compositor's registry has been read
        int pressed = -1;
        QTRY_VERIFY((pressed = QProcess::execute(QStringLiteral(GLYPHORA_TEST_SUPPORT "/atspi-press.py"),
                                                 {QString::number(pid), QStringLiteral("Minimieren")})) != 1);
        if (pressed == 77)
            QFAIL("pressing a button needs python3-pyatspi");
        QCOMPARE(pressed, 0);
        if (tray) {
            QTRY_VERIFY_WITH_TIMEOUT(!westonShows(pid), 10000);
            QCOMPARE(registeredItems().size(), 1);
        } else {
            QTest::qWait(1500);
            QVERIFY2(westonShows(pid), "minimised where nothing brings it back");
        }
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(notes(app)));
        QCOMPARE(x.connections(), 0);
    }

    // One session bus, two displays: a start on X while the running copy is
    // on Wayland gets a window of its own where the user is, and says so; a
    // start on the same Wayland display hands over and ends.
    void handOverHonoursTheDisplay()
    {
        XBait x;
        App first(wayland(XBait::display()), true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowDrawn(first), 15000);
        QTRY_VERIFY(glyphora::test::onBus(QStringLiteral("org.glyphora.Glyphora")));

        const QString address = bus.address();
        App onX([&](QProcessEnvironment &env) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        }, true);
        QVERIFY2(onX.waitForMainWindow(3000), qPrintable(onX.errors()));
        QTRY_VERIFY2(onX.errors().contains(QStringLiteral("anderen Anzeige")), qPrintable(onX.errors()));
        QCOMPARE(toplevelsTitled(first, kCaption), 1);

        App again(wayland(XBait::display()), true);
        QVERIFY(again.waitForExit(3000));
        QVERIFY2(again.exitedCleanly(), qPrintable(notes(again)));
        QCOMPARE(toplevelsTitled(again, kCaption), 0);

        for (App *a : {&first, &onX}) {
            a->signal(SIGTERM);
            QVERIFY(a->waitForExit());
            QVERIFY(a->exitedCleanly());
        }
        QCOMPARE(x.connections(), 0);
    }

    // A connection handed over by whoever started the program (WAYLAND_SOCKET,
    // as compositors start their helpers) is used as it is, though the
    // compositor's name leads nowhere: the check that it answers leaves it as
    // new for Qt.
    void handedOverConnection()
    {
        XBait x;
        const QByteArray path = runtime.filePath(kSocket).toLocal8Bit();
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        QVERIFY(size_t(path.size()) < sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0); // inherited by the program
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0);
        App app(
            [&, base = wayland(XBait::display())](QProcessEnvironment &env) {
                base(env);
                env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-none"));
                env.insert(QStringLiteral("WAYLAND_SOCKET"), QString::number(fd));
            },
            true);
        QTRY_VERIFY_WITH_TIMEOUT(mainWindowDrawn(app), 15000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY2(app.exitedCleanly(), qPrintable(notes(app)));
        QCOMPARE(x.connections(), 0);
    }

    // Wayland that cannot be used: a socket nobody listens on, or no Qt
    // plugin for it. With X reachable the program runs there; without, one
    // German line and exit status 1, never Qt's abort.
    void unusableWayland_data()
    {
        QTest::addColumn<bool>("stale");
        QTest::addColumn<bool>("withX");
        QTest::newRow("stale socket, no X") << true << false;
        QTest::newRow("no plugin, no X") << false << false;
        QTest::newRow("stale socket, X reachable") << true << true;
        QTest::newRow("no plugin, X reachable") << false << true;
    }
    void unusableWayland()
    {
        QFETCH(bool, stale);
        QFETCH(bool, withX);
        QTemporaryDir dir;
        QString binary = QStringLiteral(GLYPHORA_BINARY);
        QString waylandDisplay = runtime.filePath(kSocket);
        if (stale) {
            waylandDisplay = dir.filePath(QStringLiteral("wayland-gone"));
            QVERIFY(glyphora::test::MakeStaleSocket(waylandDisplay));
        } else {
            // The program beside a qt.conf whose plugins lack Wayland's.
            binary = dir.filePath(QStringLiteral("glyphora"));
            QVERIFY(QFile::copy(QStringLiteral(GLYPHORA_BINARY), binary));
            const QString plugins = dir.filePath(QStringLiteral("plugins"));
            QVERIFY(QDir().mkpath(plugins + QStringLiteral("/platforms")));
            for (const QString &d : QDir(kQtPlugins).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (d != QLatin1String("platforms") && !d.startsWith(QLatin1String("wayland")))
                    QVERIFY(QFile::link(kQtPlugins + u'/' + d, plugins + u'/' + d));
            QVERIFY(QFile::link(kQtPlugins + QStringLiteral("/platforms/libqxcb.so"),
                                plugins + QStringLiteral("/platforms/libqxcb.so")));
            QFile conf(dir.filePath(QStringLiteral("qt.conf")));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[Paths]\nPlugins=" + plugins.toUtf8() + "\n");
        }
        const QString display = withX ? qEnvironmentVariable("DISPLAY") : QString();
        App app(
            [&, base = wayland(display)](QProcessEnvironment &env) {
                base(env);
                env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
                env.remove(QStringLiteral("WAYLAND_DEBUG"));
            },
            true, binary);
        if (!withX) {
            QVERIFY(app.waitForExit(30000));
            QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(app.process().exitCode(), 1);
            const QString err = app.errors();
            QCOMPARE(err.count(u'\n'), 1);
            QVERIFY2(err.contains(QStringLiteral("Keine grafische Anzeige")), qPrintable(err));
            return;
        }
        QVERIFY2(app.waitForMainWindow(), qPrintable(app.errors()));
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
