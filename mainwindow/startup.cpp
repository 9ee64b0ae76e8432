#include "mainwindow/startup.h"

#include "catalogue/fontlayer/fontlayer.h"
#include "controls/centerform.h"
#include "desktop/sessionend.h"
#include "desktop/singleinstance.h"
#include "system/xcb.h"
#include "mainwindow/hauptform.h"
#include "version.h"

#include <QApplication>
#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace glyphora {

namespace {

bool g_platformChosen = false;

QByteArray argValue(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        while (*a == '-')
            ++a;
        const size_t n = std::strlen(name);
        if (std::strncmp(a, name, n) == 0) {
            if (a[n] == '=')
                return a + n + 1;
            if (a[n] == '\0' && i + 1 < argc)
                return argv[i + 1];
        }
    }
    return {};
}

// A frozen compositor still takes connections, and Qt's first round trip then
// waits for good; one that is up answers in milliseconds.
constexpr int kCompositorAnswerMs = 1800;

// Asks wl_display for a round trip (wl_display.sync, a new wl_callback with
// id 2) and waits for its answer. Where the connection is handed on to Qt
// afterwards, exactly the answer is read: the callback's done event and the
// delete_id that frees id 2 again, so that Qt finds the connection as new.
bool compositorAnswers(int fd, int timeoutMs, bool handedOn)
{
    const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
    if (::send(fd, sync, sizeof sync, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(sizeof sync))
        return false;
    QElapsedTimer clock;
    clock.start();
    uint32_t answer[6] = {};
    size_t got = 0;
    const size_t want = handedOn ? sizeof answer : 1;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
        const int r = ::poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r != 1)
            return false;
        const ssize_t n = ::recv(fd, reinterpret_cast<char *>(answer) + got, want - got, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    if (!handedOn)
        return true;
    // wl_callback@2.done(serial), then wl_display@1.delete_id(2).
    return answer[0] == 2 && answer[1] == ((12u << 16) | 0u) && answer[3] == 1
        && answer[4] == ((12u << 16) | 1u) && answer[5] == 2;
}

// A connection handed over by whoever started the program: a connected local
// socket whose compositor answers. libwayland takes it on trust and aborts
// the program where it is not.
bool handedOverSocketAnswers(const QByteArray &value, int timeoutMs)
{
    bool ok = false;
    const int fd = value.toInt(&ok);
    struct stat st {};
    int domain = 0;
    socklen_t len = sizeof domain;
    sockaddr_un peer{};
    socklen_t peerLen = sizeof peer;
    return ok && fd >= 0 && ::fcntl(fd, F_GETFD) != -1 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode)
        && ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 && domain == AF_UNIX
        && ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) == 0
        && compositorAnswers(fd, timeoutMs, true);
}

// A compositor listens on its socket and answers; a file left behind by one
// that is gone refuses the connection.
bool waylandReachable()
{
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(qMax<qint64>(0, kCompositorAnswerMs - clock.elapsed())); };
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET")) {
        if (handedOverSocketAnswers(qgetenv("WAYLAND_SOCKET"), left()))
            return true;
        // Left over from a start long gone: the compositor is reached by name.
        qunsetenv("WAYLAND_SOCKET");
    }
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0
        && compositorAnswers(fd, left(), false);
    ::close(fd);
    return ok;
}

// Where Qt will look for its platform plugins: a qt.conf beside the program
// first, as Qt reads it once the application exists; then QT_PLUGIN_PATH.
QStringList pluginDirs()
{
    QStringList dirs;
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString conf = QFileInfo(exe.canonicalFilePath()).dir().filePath(QStringLiteral("qt.conf"));
    if (QFileInfo::exists(conf)) {
        QSettings s(conf, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Paths"));
        const QString prefix = s.value(QStringLiteral("Prefix"), QStringLiteral(".")).toString();
        const QDir base(QFileInfo(conf).dir().filePath(prefix));
        dirs << base.filePath(s.value(QStringLiteral("Plugins"), QStringLiteral("plugins")).toString());
    } else {
        dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    }
    for (const QString &d : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        dirs << d;
    return dirs;
}

bool waylandPluginPresent(const QByteArray &platform)
{
    const QString file = platform == "wayland"
        ? QStringLiteral("libqwayland-generic.so")
        : QStringLiteral("libq%1.so").arg(QString::fromLatin1(platform));
    QStringList dirs;
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.isEmpty())
        dirs << own;
    for (const QString &d : pluginDirs())
        dirs << d + QStringLiteral("/platforms");
    for (const QString &d : dirs)
        if (QFileInfo::exists(d + u'/' + file))
            return true;
    return false;
}

// Qt's own order when nothing is asked for (Qt 6.4): Wayland first wherever
// WAYLAND_DISPLAY is set, whatever the session or desktop; X otherwise.
QByteArrayList defaultPlatforms()
{
    if (!qgetenv("WAYLAND_DISPLAY").isEmpty())
        return {"wayland", "xcb"};
    return {"xcb"};
}

bool usable(const QByteArray &platform, const QByteArray &display, xcb_connection_t *&held)
{
    if (platform.startsWith("xcb"))
        return !display.isEmpty() && (held = X11Open(display.constData()));
    if (platform.startsWith("wayland"))
        return waylandPluginPresent(platform.split(':').constFirst()) && waylandReachable();
    return true; // platforms that need no display server
}

} // namespace

DisplayCheck::DisplayCheck(int argc, char **argv)
{
    QByteArray display = argValue(argc, argv, "display");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QByteArray asked = argValue(argc, argv, "platform");
    if (asked.isEmpty())
        asked = qgetenv("QT_QPA_PLATFORM");
    const QByteArrayList candidates = asked.isEmpty() ? defaultPlatforms() : asked.split(';');
    for (const QByteArray &platform : candidates) {
        if (platform.isEmpty() || !usable(platform, display, m_held))
            continue;
        // Qt would try the unusable ones first and abort where none is left.
        if (asked.isEmpty()) {
            qputenv("QT_QPA_PLATFORM", platform);
            g_platformChosen = true;
        }
        m_reachable = true;
        return;
    }
    std::fputs("glyphora: Keine grafische Anzeige erreichbar (DISPLAY bzw. WAYLAND_DISPLAY "
               "fehlt oder lässt sich nicht öffnen).\n",
               stderr);
}

DisplayCheck::~DisplayCheck()
{
    release();
}

void DisplayCheck::release()
{
    if (m_held)
        xcb_disconnect(m_held);
    m_held = nullptr;
}

bool InstallQtGerman(QCoreApplication &app)
{
    auto *german = new QTranslator(&app);
    if (!german->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete german;
        return false;
    }
    return QCoreApplication::installTranslator(german);
}

bool AwaitFontconfig(FontLayer &fonts)
{
    // A normal start is well within this; a first start after thousands of
    // fonts were installed takes seconds.
    if (fonts.fontconfigStarted(150))
        return true;
    const std::unique_ptr<QWidget> standIn = Hauptform::StandIn();
    CenterForm(*standIn);
    QWidget *placed = standIn.get();
    WhenFramed(*placed, [placed](QMargins frame) { CenterForm(*placed, frame); });
    bool closed = false;
    QEventLoop wait;
    struct CloseWatch : QObject {
        std::function<void()> onClose;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Close)
                onClose();
            return false;
        }
    } watch;
    watch.onClose = [&] {
        closed = true;
        wait.quit();
    };
    standIn->installEventFilter(&watch);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (fonts.fontconfigStarted(0))
            wait.quit();
    });
    poll.start(15);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    standIn->show();
    wait.exec();
    QGuiApplication::restoreOverrideCursor();
    return !closed;
}

int Run(QApplication &app, FontLayer &fonts)
{
    // The choice was for this program, not for those it starts.
    if (g_platformChosen)
        qunsetenv("QT_QPA_PLATFORM");
    InstallQtGerman(app);
    QApplication::setApplicationName(QStringLiteral("glyphora"));
    QApplication::setApplicationVersion(QStringLiteral(GLYPHORA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(GLYPHORA_APP_ID));
    // A hidden main window in the tray is still the running program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start brings the running program's window back and ends there.
    // Asked while fontconfig still works out the window's faces: the bus's
    // answers take as long as that with thousands of fonts.
    SingleInstance instance;
    if (instance.claim() == SingleInstance::Claim::HandedOver)
        return 0;
    const FontLayer::InApplication inApplication(fonts);
    fonts.useInstalledDefaultFont();

    // X11 names the window class after the application ("glyphora", as the
    // desktop file expects), and the tray item's Id is it too.
    Hauptform form(fonts);
    form.winId();
    instance.setShowWindow([&form] {
        form.Restore();
        return form.isVisible();
    });
    QObject::connect(&form, &Hauptform::unloaded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    UnloadOnSessionEnd(form);
    form.load();
    form.show();
    // Without a taskbar button (the tray holds the window) some window
    // managers leave a new window unfocused; the list is to have the focus.
    form.activateWindow();
    fonts.awaitQtFonts();
    return app.exec();
}

} // namespace glyphora
