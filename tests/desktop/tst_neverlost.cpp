// The window is never lost: at every moment it is shown, or in a tray that
// holds its icon (the watcher lists the program's item and reports a host),
// or minimised with its taskbar entry. Each row is a sequence a user of a
// StatusNotifier desktop meets (the bus dying, the host leaving while the
// watcher stays, a watcher that does not describe its host, a second panel
// taking the watcher over), run against the real program under Xvfb and
// openbox with xfce4-panel, lxqt-panel and trayer, and with trays of the
// test's own where no panel of Debian's shows the case (the host apart from
// the watcher, a watcher that does not describe its host, an XEmbed tray that
// never docks), and with waybar's tray on headless sway, the program on
// sway's Wayland display; after each step the state is read from outside and
// must hold a while.

#include "privatebus.h"
#include "x11.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QStandardPaths>

#include <csignal>

using namespace glyphora::test;

namespace {

// Each step is one case of the switch in sequence(). HostToggles stands for both directions, since
// the same signal makes the host leave and come back. KillFirstWatcher stops whatever the first
// Panel runs, so in the XEmbed row it ends the mute tray.
enum class Step { Start, Minimise, KillBus, HostToggles, KillFirstWatcher, SecondComes, KillSecond, Activate };
// What in() tests for. Taskbar can hold only on X11: with sway in play in() answers false for it,
// so the rows on sway use the other two.
enum class State { Shown, InTray, Taskbar };

// One step and the state it has to lead to. Moves build on each other, so the same step can end
// differently: in the first row Minimise leads to InTray while the bus lives, and to Taskbar once
// it is dead.
struct Move {
    Step step;
    State then;
};

// Serves as the bus name and as the interface name; watcherProperty() uses it for both.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The row's bus, and what the tray on it says.
class Bus : public PrivateBus
{
public:
    // The watcher's owner and those waiting in line for its name.
    int queuedWatchers() const
    {
        // The question goes to the bus daemon, not to the watcher, so it also works for a watcher
        // that does not answer. The owner counts too: one panel alone gives 1, a second one
        // waiting behind it gives 2. A failed call gives 0.
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListQueuedOwners"));
        m << kWatcher;
        const QDBusMessage r = connection().call(m, QDBus::Block, 3000);
        return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()
            ? int(r.arguments().constFirst().toStringList().size())
            : 0;
    }

    // A call that fails, for want of a bus, a watcher or the property, gives an invalid QVariant.
    // It reads as false through toBool() and as an empty list through toStringList(), so callers
    // need no error path of their own.
    QVariant watcherProperty(const QString &name) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << kWatcher << name;
        const QDBusMessage r = connection().call(m, QDBus::Block, 3000);
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty())
            return {};
        // Properties.Get returns its value wrapped in a D-Bus variant, so it has to be unwrapped
        // before toBool() or toStringList() can make sense of it.
        return qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant();
    }
    // The item of process pid that the watcher lists, where it reports a host.
    QString heldItemOf(qint64 pid) const
    {
        // An item only counts while a host is reported: a watcher may go on listing it with nobody
        // there to draw it, and the window would then be out of reach.
        if (!connection().isConnected()
            || !watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool())
            return {};
        // An entry may carry an object path after the bus name: of ":1.7/StatusNotifierItem" the
        // part before the first slash, ":1.7", is kept. The bus daemon then tells which process
        // owns that name, so that another program's item is not taken for this one's.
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

};

// Headless sway on a runtime directory of its own, with no XWayland: the
// program is on Wayland alone, and sway's tree says what it shows.
class Sway
{
public:
    // Empty when it runs and takes requests; otherwise why not.
    QString start()
    {
        // Checked first so that a missing package is named in the failure, instead of showing up
        // later as a timeout.
        for (const char *tool : {"sway", "swaymsg", "waybar"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is missing (Debian: sway, waybar)").arg(QLatin1String(tool));
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                               + QStringLiteral("/platforms/libqwayland-generic.so")))
            return QStringLiteral("Qt's Wayland platform is missing (Debian: qt6-wayland)");
        QFile conf(m_dir.filePath(QStringLiteral("sway.conf")));
        // mkdir() fails if the directory is already there, so start() can succeed only once for
        // each object.
        if (!QDir().mkdir(runtime()) || !conf.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot prepare sway's directory");
        // The runtime directory has to be open to its owner alone, mode 0700, as the XDG base
        // directory specification demands.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        conf.write("xwayland disable\n");
        conf.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        // The headless backend gives sway an output without a screen, and the next variable lets
        // it start without any input device. That is also why sequence() cannot click there.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_proc.setProcessEnvironment(env);
        // Error output is merged in, so that the tail of readAll() below can say why sway gave up.
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        // sway will not run as root; a user namespace makes it someone else.
        m_proc.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-user=1000"),
                                                 QStringLiteral("--map-group=1000"), QStringLiteral("sway"),
                                                 QStringLiteral("-c"), conf.fileName()});
        if (!m_proc.waitForStarted())
            return QStringLiteral("sway did not start");
        // The wait ends on either outcome: sway has exited, which need not cost the full ten
        // seconds, or swaymsg got a tree, which proves that the socket is there and answers. The
        // second test of the state tells the two apart.
        if (!QTest::qWaitFor([&] { return m_proc.state() == QProcess::NotRunning || !tree().isEmpty(); }, 10000)
            || m_proc.state() == QProcess::NotRunning)
            return QStringLiteral("sway did not come up: ") + QString::fromUtf8(m_proc.readAll().right(1500));
        return {};
    }
    ~Sway()
    {
        // sway is first asked to end, which lets it shut down in order, and is killed only if it
        // has not done so within five seconds.
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000))
            m_proc.kill();
    }
    // Points a child process at this sway. It must come after a successful start(), because the
    // display's name is read from the socket that sway has made by then.
    void apply(QProcessEnvironment &env) const
    {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket(QStringLiteral("wayland-*")));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // Makes Qt offer its widgets over AT-SPI even though no screen reader has announced
        // itself. Without it the Minimise step on sway might find no button to press.
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
    }
    // Whether sway's tree has a window of process pid, a visible one if asked.
    bool has(qint64 pid, bool visible) const
    {
        // sway's tree nests outputs, workspaces and containers, and keeps floating windows in a
        // list apart from the tiled ones, so both lists are searched at each level. It is a
        // std::function because the lambda has to call itself by name.
        const std::function<bool(const QJsonObject &)> walk = [&](const QJsonObject &node) {
            if (node.value(QStringLiteral("pid")).toInteger() == pid
                && (!visible || node.value(QStringLiteral("visible")).toBool()))
                return true;
            for (const char *key : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                    if (walk(child.toObject()))
                        return true;
            return false;
        };
        // An empty or unreadable tree becomes an empty object, whose missing pid reads as 0 and
        // matches no real process. A failed request therefore looks like "no window", and callers
        // have to poll or check again.
        return walk(QJsonDocument::fromJson(tree()).object());
    }

private:
    QString runtime() const { return m_dir.filePath(QStringLiteral("runtime")); }
    QString socket(const QString &pattern) const
    {
        // The System filter lists sockets and leaves out regular files. That matters for
        // "wayland-*": next to the socket wayland-1 lies its lock file wayland-1.lock, which must
        // not be taken for the display.
        const QStringList found = QDir(runtime()).entryList({pattern}, QDir::System);
        return found.isEmpty() ? QString() : found.constFirst();
    }
    QByteArray tree() const
    {
        // The socket's name holds numbers known only once sway runs, hence the pattern. Until the
        // socket exists the result is empty, which start() takes as "not up yet".
        const QString ipc = socket(QStringLiteral("sway-ipc.*.sock"));
        if (ipc.isEmpty())
            return {};
        QProcess msg;
        msg.start(QStringLiteral("swaymsg"), {QStringLiteral("-s"), runtime() + u'/' + ipc, QStringLiteral("-r"),
                                              QStringLiteral("-t"), QStringLiteral("get_tree")});
        return msg.waitForFinished(5000) && msg.exitCode() == 0 ? msg.readAllStandardOutput() : QByteArray();
    }

    // Declared before the process on purpose: members are destroyed in reverse order, so the
    // process is gone before its directory is removed.
    QTemporaryDir m_dir;
    QProcess m_proc;
};

// A tray on the row's bus: the test's own watcher, or a real panel with a
// StatusNotifier host (xfce4-panel's systray, lxqt-panel's statusnotifier).
class Panel
{
public:
    // start() treats these in three groups, by how each shows that it is ready. The XEmbed trays
    // take the X11 tray or print a line, the real panels are watched over the bus, and the test's
    // own watchers print a word.
    enum Kind { TestWatcher, QueuedTestWatcher, Xfce, Lxqt, MuteXEmbedTray, Trayer, Waybar };
    // Empty when it runs and is ready; otherwise why not.
    QString start(Kind kind, const Bus &bus, const QStringList &args = {}, const Sway *sway = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // A home of its own keeps the panel from reading the settings of whoever runs the test and
        // from writing to them.
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral(".cache")));
        if (sway)
            sway->apply(env);
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        if (kind == MuteXEmbedTray || kind == Trayer) {
            if (kind == Trayer) {
                if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
                    return QStringLiteral("trayer is missing (Debian: trayer)");
                m_proc.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"),
                                                        QStringLiteral("--align"), QStringLiteral("right"),
                                                        QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                                                        QStringLiteral("--width"), QStringLiteral("200"),
                                                        QStringLiteral("--height"), QStringLiteral("24")});
                // Ready means that an XEmbed tray is there at all, whoever owns it. A tray already
                // running would end this wait at once, which is why initTestCase() insists on
                // there being none.
                return QTest::qWaitFor([] { return trayOwned(); }, 10000) ? QString()
                                                                           : QStringLiteral("trayer did not take the tray");
            }
            m_proc.start(QStringLiteral(GLYPHORA_TEST_SUPPORT "/mute-tray.py"), {});
            if (!m_proc.waitForStarted() || !m_proc.waitForReadyRead(10000))
                return QStringLiteral("the test's mute tray did not start");
            return m_proc.readLine().trimmed() == "ready" ? QString() : QStringLiteral("the test's mute tray failed");
        }
        if (kind == Xfce || kind == Lxqt || kind == Waybar) {
            const QString program = kind == Xfce ? QStringLiteral("xfce4-panel")
                : kind == Lxqt                   ? QStringLiteral("lxqt-panel")
                                                 : QStringLiteral("waybar");
            if (QStandardPaths::findExecutable(program).isEmpty())
                return QStringLiteral("%1 is missing (Debian: %1)").arg(program);
            QStringList a;
            if (kind == Lxqt) {
                // The panel is given a single plugin, the StatusNotifier host under test, so
                // nothing else in a default panel can get in the way.
                QFile conf(m_home.filePath(QStringLiteral("panel.conf")));
                if (!conf.open(QIODevice::WriteOnly))
                    return QStringLiteral("cannot write lxqt-panel's configuration");
                conf.write("panels=panel1\n\n[panel1]\nplugins=statusnotifier\nposition=Bottom\n\n"
                           "[statusnotifier]\ntype=statusnotifier\n");
                conf.close();
                a << QStringLiteral("--config") << conf.fileName();
            }
            if (kind == Waybar) {
                // Opening the style file for writing is what creates it, and it stays empty. Both
                // files are closed when they go out of scope at the end of this block, so their
                // contents are on disk before waybar starts.
                QFile conf(m_home.filePath(QStringLiteral("waybar.json"))), style(m_home.filePath(QStringLiteral("waybar.css")));
                if (!conf.open(QIODevice::WriteOnly) || !style.open(QIODevice::WriteOnly))
                    return QStringLiteral("cannot write waybar's configuration");
                conf.write(R"({"layer": "top", "position": "top", "height": 24, "modules-right": ["tray"]})");
                a << QStringLiteral("-c") << conf.fileName() << QStringLiteral("-s") << style.fileName();
            }
            m_proc.start(program, a);
            if (!m_proc.waitForStarted())
                return program + QStringLiteral(" did not start");
            // The first panel is ready once its watcher reports its host; a
            // second one once it waits in line for the watcher's name.
            const bool ready = QTest::qWaitFor([&] {
                // A panel that has exited ends the wait early. That is no success: the state is
                // tested again after the wait, and the panel's last output goes into the message.
                if (m_proc.state() == QProcess::NotRunning)
                    return true;
                if (kind != Lxqt)
                    return bus.watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool();
                // Two names in the queue are the first panel, which owns the watcher's name, and
                // this one behind it. Its own host cannot be asked about yet, as the property
                // would come from the first watcher.
                return bus.queuedWatchers() >= 2;
            }, 15000);
            if (!ready || m_proc.state() == QProcess::NotRunning)
                return program + QStringLiteral(" did not come up: ") + QString::fromUtf8(m_proc.readAll().right(1500));
            return {};
        }
        if (kind == QueuedTestWatcher)
            m_args << QStringLiteral("--queue");
        // Only standard output carries the script's answer. With the channels merged, a warning
        // printed by Python could be read in place of "ready" or "queued".
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start(QStringLiteral(GLYPHORA_TEST_SUPPORT "/sni-watcher.py"), m_args + args);
        if (!m_proc.waitForStarted())
            return QStringLiteral("the test's watcher did not start");
        if (!QTest::qWaitFor([&] { return m_proc.canReadLine() || m_proc.state() == QProcess::NotRunning; }, 10000))
            return QStringLiteral("the test's watcher said nothing");
        // Exit status 77 is the script's way of saying that a Python module it needs is missing;
        // any other end is reported as a plain failure.
        if (m_proc.state() == QProcess::NotRunning)
            return m_proc.exitCode() == 77 ? QStringLiteral("the test's tray needs python3-dbus and python3-gi")
                                           : QStringLiteral("the test's watcher ended");
        const QByteArray said = m_proc.readLine().trimmed();
        const QByteArray until = kind == QueuedTestWatcher ? "queued" : "ready";
        return said == until ? QString() : QStringLiteral("the test's watcher said ") + QString::fromUtf8(said);
    }
    void signal(int sig) { ::kill(pid_t(m_proc.processId()), sig); }
    // The process gets no chance to sign off, as in a crash. Waiting for its end lets the next
    // check start from a panel that is really gone. Calling it again does nothing, so the
    // destructor can follow a KillFirstWatcher step.
    void kill()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    ~Panel() { kill(); }

private:
    QTemporaryDir m_home;
    QProcess m_proc;
    QStringList m_args;
};

// Wording for the failure messages in sequence(). The switch has no default, so a compiler can
// warn about a state added later without a text.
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

// QTest passes the columns of a data row through QVariant, which has to know these types. The
// declarations must stand at global scope and ahead of the first addColumn() or QFETCH that uses
// them.
Q_DECLARE_METATYPE(QList<Move>)
Q_DECLARE_METATYPE(Panel::Kind)

class TestNeverLost : public QObject
{
    Q_OBJECT

    static bool taskbar(quint32 main)
    {
        // Being unmapped is not enough, since a window hidden in the tray is unmapped too. The
        // window manager must still list it, must not leave it off the taskbar, and must have it
        // recorded as iconic.
        return !viewable(main) && inClientList(main) && !skipsTaskbar(main)
            && prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic"));
    }
    // Asks for exactly one state, not just for a window that can be reached. In the tray means
    // that the window has also left the client list, or sway's tree, so a minimised window with an
    // icon beside it does not pass.
    static bool in(State s, quint32 main, const Bus &bus, qint64 pid, const Sway *sway)
    {
        // sway has no taskbar: its windows are shown, or in a tray.
        if (sway)
            return s == State::Shown ? sway->has(pid, true)
                : s == State::InTray ? !sway->has(pid, false) && !bus.heldItemOf(pid).isEmpty()
                                     : false;
        switch (s) {
        case State::Shown:
            return viewable(main);
        case State::InTray:
            // Either kind of tray will do: an XEmbed icon, or an item held by a watcher with a
            // host.
            return !viewable(main) && !inClientList(main) && (trayIcon() || !bus.heldItemOf(pid).isEmpty());
        case State::Taskbar:
            return taskbar(main);
        }
        return false;
    }
    // The weaker rule behind all rows: at least one way back to the window exists, no matter which
    // one the row expects.
    static bool neverLost(quint32 main, const Bus &bus, qint64 pid, const Sway *sway)
    {
        if (sway)
            return sway->has(pid, true) || !bus.heldItemOf(pid).isEmpty();
        return viewable(main) || taskbar(main) || trayIcon() || !bus.heldItemOf(pid).isEmpty();
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo", "dbus-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: xdotool, x11-utils, dbus-daemon)")
                                     .arg(QLatin1String(tool))));
        // With a foreign tray about, the program could put its icon there, and the rows that
        // expect the taskbar would fail for no fault of its own.
        QVERIFY2(!trayOwned(), "an XEmbed tray is running; this test needs a desktop without one");
    }

    void sequence_data()
    {
        QTest::addColumn<Panel::Kind>("panel");
        QTest::addColumn<QStringList>("watcherArgs");
        QTest::addColumn<bool>("secondPanel");
        QTest::addColumn<QList<Move>>("moves");
        using S = Step;
        using T = State;
        const auto own = Panel::TestWatcher;
        // The second Minimise shows that the program has noticed the loss: with no bus left it has
        // to use the taskbar rather than hide in a tray that is gone.
        QTest::newRow("bus dies while the window is in the tray")
            << own << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::KillBus, T::Shown},
                           {S::Minimise, T::Taskbar}};
        QTest::newRow("xfce4-panel: bus dies while the window is in its tray")
            << Panel::Xfce << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::KillBus, T::Shown},
                           {S::Minimise, T::Taskbar}};
        QTest::newRow("bus dies while the window is shown")
            << own << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::KillBus, T::Shown}, {S::Minimise, T::Taskbar}};
        // The second HostToggles meets a window minimised to the taskbar, and the returning host
        // has to move it into the tray without a further click.
        QTest::newRow("host leaves, watcher stays, host comes back")
            << own << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::HostToggles, T::Shown},
                           {S::Minimise, T::Taskbar}, {S::HostToggles, T::InTray},
                           {S::Activate, T::Shown}};
        // Here a watcher runs and owns its name, but the question about its host gets no answer.
        // The program must not take the watcher alone as proof of a tray, so minimising goes to
        // the taskbar.
        QTest::newRow("watcher does not describe its host")
            << own << QStringList{QStringLiteral("--no-host-property")} << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::Taskbar}};
        // Killing the first panel hands the name to the one waiting in line. The window has to
        // come back first, and the next Minimise must then work with the new watcher.
        const QList<Move> takeover{{S::Start, T::Shown}, {S::Minimise, T::InTray},
                                   {S::KillFirstWatcher, T::Shown}, {S::Minimise, T::InTray},
                                   {S::Activate, T::Shown}};
        QTest::newRow("second panel takes the watcher over") << own << QStringList() << true << takeover;
        QTest::newRow("lxqt-panel takes the watcher over from xfce4-panel")
            << Panel::Xfce << QStringList() << true << takeover;
        QTest::newRow("waybar on sway: into its tray and back by a click")
            << Panel::Waybar << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::Activate, T::Shown},
                           {S::Minimise, T::InTray}};
        // The last move expects Shown after Minimise: sway has no taskbar and the tray is dead, so
        // the window must not go away at all.
        QTest::newRow("waybar on sway dies while the window is in its tray")
            << Panel::Waybar << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::InTray}, {S::KillFirstWatcher, T::Shown},
                           {S::Minimise, T::Shown}};
        // The mute tray has to die before trayer can take its place. Its death alone changes
        // nothing, so the window stays on the taskbar until trayer comes.
        QTest::newRow("XEmbed tray that takes the selection and never docks, then trayer")
            << Panel::MuteXEmbedTray << QStringList() << false
            << QList<Move>{{S::Start, T::Shown}, {S::Minimise, T::Taskbar}, {S::KillFirstWatcher, T::Taskbar},
                           {S::SecondComes, T::InTray}, {S::KillSecond, T::Shown}};
    }
    void sequence()
    {
        QFETCH(Panel::Kind, panel);
        QFETCH(QStringList, watcherArgs);
        QFETCH(bool, secondPanel);
        QFETCH(QList<Move>, moves);
        Bus bus;
        QVERIFY(bus.start());
        std::unique_ptr<Sway> onSway;
        if (panel == Panel::Waybar) {
            onSway = std::make_unique<Sway>();
            const QString why = onSway->start();
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        const Sway *sway = onSway.get();
        // Declared after the bus and sway, and so destroyed before them: the panels end while what
        // they are connected to is still there.
        Panel first, second;
        QString why = first.start(panel, bus, watcherArgs, sway);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Used in two ways: started at once where secondPanel is set, or later by a SecondComes
        // step. A row on xfce4-panel gets lxqt-panel, the mute tray gets trayer, and any other row
        // the test's own queued watcher.
        const Panel::Kind secondKind = panel == Panel::Xfce ? Panel::Lxqt
            : panel == Panel::MuteXEmbedTray               ? Panel::Trayer
                                                            : Panel::QueuedTestWatcher;
        // Started before the program and only after the first panel is ready, so that it is sure
        // to wait in line instead of winning the name.
        if (secondPanel) {
            why = second.start(secondKind, bus);
            QVERIFY2(why.isEmpty(), qPrintable(why));
        }
        const QString address = bus.address();
        std::unique_ptr<App> app;
        // Stays 0 on sway, where there is no X11 window id. in() and neverLost() look at sway
        // first and never use it there.
        quint32 main = 0;
        qint64 pid = 0;
        for (const Move &m : moves) {
            QString did;
            switch (m.step) {
            case Step::Start:
                app = std::make_unique<App>([&](QProcessEnvironment &env) {
                    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
                    if (sway)
                        sway->apply(env);
                });
                pid = app->process().processId();
                if (sway)
                    QVERIFY2(QTest::qWaitFor([&] { return sway->has(pid, true); }, 15000), "no window on sway");
                else
                    QVERIFY((main = app->waitForMainWindow()) != 0);
                // Settled: the item is with the tray, or never will be.
                QTest::qWait(1500);
                did = QStringLiteral("start");
                break;
            case Step::Minimise:
                did = QStringLiteral("Minimieren");
                if (sway) {
                    // sway takes no input from outside; the button is
                    // pressed as a screen reader would.
                    QProcess press;
                    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
                    press.setProcessEnvironment(env);
                    int pressed = 1;
                    (void)QTest::qWaitFor([&] {
                        // The script's exit status steers the loop: 1 means try again, as the
                        // button may not be exposed yet, and a run that times out counts the same.
                        // With 0 or 77 the loop stops, and the checks below tell them apart.
                        press.start(QStringLiteral(GLYPHORA_TEST_SUPPORT "/atspi-press.py"),
                                    {QString::number(pid), QStringLiteral("Minimieren")});
                        pressed = press.waitForFinished(10000) ? press.exitCode() : 1;
                        return pressed != 1;
                    }, 10000);
                    QVERIFY2(pressed != 77, "pressing a button needs python3-pyatspi");
                    QVERIFY2(pressed == 0, "no button Minimieren to press");
                    break;
                }
                QVERIFY(viewable(main));
                clickAt(main, kMinimieren);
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
            case Step::SecondComes:
                why = second.start(secondKind, bus);
                QVERIFY2(why.isEmpty(), qPrintable(why));
                did = QStringLiteral("a second tray came");
                break;
            case Step::KillSecond:
                second.kill();
                did = QStringLiteral("the second tray died");
                break;
            case Step::Activate: {
                // The name is looked up at each click, because the program may have registered
                // anew with another watcher since the last step.
                const QString item = bus.heldItemOf(pid);
                QVERIFY2(!item.isEmpty(), "no item to click");
                QDBusMessage a = QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                                                QStringLiteral("org.kde.StatusNotifierItem"),
                                                                QStringLiteral("Activate"));
                // Activate takes the screen position of the click as two integers. The call is the
                // one a host sends when its icon is clicked, so no panel has to be hit with the
                // mouse.
                a << 0 << 0;
                bus.connection().call(a, QDBus::Block, 3000);
                did = QStringLiteral("a click on the item");
                break;
            }
            }
            const QString expected = did + QStringLiteral(": the window is to be ") + QLatin1String(name(m.then));
            // The state has ten seconds to appear and must still hold 700 ms later. The second
            // look catches a window that shows up briefly and then vanishes, or an icon that is
            // dropped again.
            QVERIFY2(QTest::qWaitFor([&] { return in(m.then, main, bus, pid, sway); }, 10000), qPrintable(expected));
            QTest::qWait(700);
            QVERIFY2(in(m.then, main, bus, pid, sway), qPrintable(expected + QStringLiteral(", and stay so")));
            QVERIFY2(neverLost(main, bus, pid, sway), qPrintable(did));
            // Only for the takeover rows: showing the window is half of it, the program must also
            // have registered with the watcher that inherited the name. The waybar row kills its
            // panel too, but has no second one to take over.
            if (secondPanel && m.then == State::Shown && m.step == Step::KillFirstWatcher) {
                QVERIFY2(QTest::qWaitFor([&] { return !bus.heldItemOf(pid).isEmpty(); }, 5000),
                         "the panel that took the watcher over has no item of the program");
                // Registered anew, the item still names itself as before.
                const auto itemProperty = [&](const char *name) {
                    QDBusMessage get = QDBusMessage::createMethodCall(
                        bus.heldItemOf(pid), QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
                    get << QStringLiteral("org.kde.StatusNotifierItem") << QLatin1String(name);
                    const QDBusMessage r = bus.connection().call(get, QDBus::Block, 3000);
                    return r.arguments().isEmpty()
                        ? QString()
                        : qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant().toString();
                };
                // The title is polled, since the new registration may still be settling; once it
                // is right, the Id is expected to be right at the first reading.
                QTRY_COMPARE(itemProperty("Title"), kCaption);
                QCOMPARE(itemProperty("Id"), QStringLiteral("glyphora"));
            }
        }
        // Whatever the row did to the bus and the trays, the program must still end in order when
        // asked to.
        app->signal(SIGTERM);
        QVERIFY(app->waitForExit());
        QVERIFY(app->exitedCleanly());
    }
};

// The test draws nothing itself and looks at the program only from outside, so a core application
// without a display connection is enough.
QTEST_GUILESS_MAIN(TestNeverLost)
#include "tst_neverlost.moc"
