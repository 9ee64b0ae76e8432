#pragma once
// Looking at a real X session from outside, as a user's tools see it: the
// glyphora binary started with a private font set and stand-ins on PATH,
// windows found and read with xwininfo, xprop and xdotool.

#include "standins.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>

namespace glyphora::test {

inline QString run(const QString &program, const QStringList &args, int timeoutMs = 10000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool trayOwned()
{
    return QProcess::execute(QStringLiteral(GLYPHORA_TEST_SUPPORT "/tray-owned.py"), {}) == 0;
}

struct TreeWindow {
    quint32 id = 0;
    QString name, wmClass;
    QRect absolute; // size and position on the screen
};

// Every window in the tree, as xwininfo -root -tree lists it.
inline QList<TreeWindow> tree()
{
    static const QRegularExpression line(QStringLiteral(
        R"re(^\s*(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*)\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+?(-?\d+)\+?(-?\d+))re"));
    QList<TreeWindow> out;
    for (const QString &l : run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")})
                                .split(u'\n')) {
        const auto m = line.match(l);
        if (!m.hasMatch())
            continue;
        TreeWindow w;
        w.id = m.captured(1).toUInt(nullptr, 16);
        w.name = m.captured(2);
        w.wmClass = m.captured(3);
        w.absolute = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(),
                           m.captured(5).toInt());
        out << w;
    }
    return out;
}

inline QString hex(quint32 id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

inline QString prop(quint32 id, const QString &name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), hex(id), name});
}

inline QString winInfo(quint32 id)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)});
}

inline bool viewable(quint32 id)
{
    return winInfo(id).contains(QLatin1String("Map State: IsViewable"));
}

inline QPoint position(quint32 id)
{
    static const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    static const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    const QString info = winInfo(id);
    return QPoint(x.match(info).captured(1).toInt(), y.match(info).captured(1).toInt());
}

inline bool skipsTaskbar(quint32 id)
{
    return prop(id, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"));
}

// The windows the window manager offers to taskbars and pagers.
inline bool inClientList(quint32 id)
{
    const QString list = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    return list.contains(QRegularExpression(hex(id) + QStringLiteral("\\b")));
}

// The trayer panel, and glyphora's icon docked inside it.
inline QRect trayPanel()
{
    for (const TreeWindow &w : tree())
        if (w.name == QLatin1String("panel") && w.wmClass.contains(QLatin1String("trayer")))
            return w.absolute;
    return {};
}

inline quint32 trayIcon()
{
    const QRect panel = trayPanel();
    if (panel.isEmpty())
        return 0;
    for (const TreeWindow &w : tree())
        if (w.wmClass == QLatin1String("\"glyphora\" \"glyphora\"") && panel.contains(w.absolute)
            && w.absolute.width() <= 48)
            return w.id;
    return 0;
}

// Whether the window stands in for the main window while fontconfig builds
// its caches (its role says so).
inline bool isStandIn(quint32 id)
{
    return prop(id, QStringLiteral("WM_WINDOW_ROLE")).contains(QLatin1String("\"stand-in\""));
}

// A window of glyphora's by its title; the tray icon's small window, which
// carries the caption too, is not one of them, nor a stand-in.
inline quint32 windowNamed(const QString &name)
{
    for (const TreeWindow &w : tree())
        if (w.name == name && w.wmClass == QLatin1String("\"glyphora\" \"glyphora\"")
            && w.absolute.width() > 48 && !isStandIn(w.id))
            return w.id;
    return 0;
}

// A pop-up menu of glyphora's on the screen: a window the manager does not
// manage (override-redirect) that is no tooltip.
inline quint32 popupMenu()
{
    for (const TreeWindow &w : tree()) {
        if (w.wmClass != QLatin1String("\"glyphora\" \"glyphora\"") || w.absolute.width() <= 30)
            continue;
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-all"), QStringLiteral("-id"), hex(w.id)});
        if (info.contains(QLatin1String("Map State: IsViewable"))
            && info.contains(QLatin1String("Override Redirect State: yes"))
            && !prop(w.id, QStringLiteral("_NET_WM_WINDOW_TYPE")).contains(QLatin1String("TOOLTIP")))
            return w.id;
    }
    return 0;
}

// The bands of rows in a pop-up menu's picture that carry ink, top to bottom,
// inside its frame: one per text entry, a thin one per separator line.
inline QList<QRect> menuBands(quint32 menu)
{
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), hex(menu), QStringLiteral("png:-")});
    if (!grab.waitForFinished(10000))
        return {};
    const QImage img = QImage::fromData(grab.readAllStandardOutput(), "PNG");
    constexpr int frame = 3;
    QList<QRect> bands;
    int top = -1;
    for (int y = frame; y <= img.height() - frame; ++y) {
        bool ink = false;
        for (int x = frame; y < img.height() - frame && x < img.width() - frame && !ink; ++x)
            ink = qGray(img.pixel(x, y)) < 220;
        if (ink && top < 0)
            top = y;
        if (!ink && top >= 0) {
            bands << QRect(0, top, img.width(), y - top);
            top = -1;
        }
    }
    return bands;
}

inline void xdo(const QStringList &args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

// Clicks at a point of a window, in its own pixels.
inline void clickAt(quint32 id, QPoint p, int button = 1, int repeat = 1)
{
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), hex(id), QString::number(p.x()),
         QString::number(p.y())});
    QTest::qWait(150);
    xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
         QStringLiteral("--delay"), QStringLiteral("100"), QString::number(button)});
}

inline void pressAt(quint32 id, QPoint p, int button)
{
    xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), hex(id), QString::number(p.x()),
         QString::number(p.y())});
    QTest::qWait(150);
    xdo({QStringLiteral("mousedown"), QString::number(button)});
    QTest::qWait(100);
    xdo({QStringLiteral("mouseup"), QString::number(button)});
}

inline void keys(const QStringList &names)
{
    for (const QString &k : names) {
        xdo({QStringLiteral("key"), k});
        QTest::qWait(80);
    }
}

// Replaces the text of the field at p by typing text. The size field lets
// only digits and backspace through and discards every other character,
// Ctrl+A's control character too: the old text is selected by keys that
// type nothing, wherever the click put the cursor.
inline void retype(quint32 id, QPoint p, const QString &text)
{
    clickAt(id, p);
    keys({QStringLiteral("End"), QStringLiteral("shift+Home")});
    for (const QChar c : text)
        keys({QString(c)});
}

// Centre of a main-window button, from its place in twips (15 per pixel).
inline QPoint buttonCentre(int left, int top, int width, int height)
{
    return QPoint((left + width / 2) / 15, (top + height / 2) / 15);
}
inline const QPoint kMinimieren = buttonCentre(5520, 5880, 1215, 375);
inline const QPoint kZeichentabelle = buttonCentre(3840, 840, 2055, 375);
inline const QPoint kSchriftenordner = buttonCentre(6000, 840, 2055, 375);

inline const QString kCaption = QStringLiteral("Glyphora - Schriftenübersicht");

// The real program, with the DejaVu fonts only, stand-ins for gucharmap and
// xdg-open first on PATH and its own data folder with a fonts folder in it.
class App
{
public:
    // tweak changes the environment the program is started with.
    // With captureErrors its standard error is kept for errors() rather than passed on.
    explicit App(const std::function<void(QProcessEnvironment &)> &tweak = {},
                 bool captureErrors = false, const QString &binary = QStringLiteral(GLYPHORA_BINARY))
        : m_standIns({QStringLiteral("gucharmap"), QStringLiteral("xdg-open")})
    {
        QFile conf(m_dir.filePath(QStringLiteral("fonts.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                   "  <dir>/usr/share/fonts/truetype/dejavu</dir>\n  <cachedir>"
                   + m_dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n</fontconfig>\n");
        conf.close();
        QDir().mkpath(fontsFolder());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), conf.fileName());
        env.insert(QStringLiteral("PATH"), m_standIns.binDir() + QStringLiteral(":/usr/bin:/bin"));
        env.insert(QStringLiteral("GLYPHORA_RECORD"), m_standIns.recordDir());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The XEmbed tray is the one under test, not one on a session bus.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (tweak)
            tweak(env);
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(captureErrors ? QProcess::SeparateChannels
                                                   : QProcess::ForwardedErrorChannel);
        m_proc.start(binary, {});
    }
    ~App()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    QString fontsConf() const { return m_dir.filePath(QStringLiteral("fonts.conf")); }
    QString fontsFolder() const { return m_dir.filePath(QStringLiteral("data/fonts")); }
    const StandIns &standIns() const { return m_standIns; }
    QProcess &process() { return m_proc; }
    // What it wrote to standard error so far (captureErrors only).
    QString errors()
    {
        m_errors += QString::fromUtf8(m_proc.readAllStandardError());
        return m_errors;
    }

    // The main window, once it is on the screen; 0 if it never came.
    quint32 waitForMainWindow(int timeoutMs = 15000)
    {
        quint32 id = 0;
        if (!QTest::qWaitFor([&] { return (id = windowNamed(kCaption)) && viewable(id); }, timeoutMs))
            return 0;
        if (id)
            QTest::qWait(300); // let the manager finish placing it
        return id;
    }
    // Once the program has ended its number is 0, and kill(0) would signal
    // the whole process group: every test ctest runs beside this one.
    void signal(int sig)
    {
        if (const qint64 pid = m_proc.processId())
            ::kill(pid_t(pid), sig);
    }
    bool waitForExit(int timeoutMs = 10000)
    {
        return m_proc.state() == QProcess::NotRunning || m_proc.waitForFinished(timeoutMs);
    }
    bool exitedCleanly() const
    {
        return m_proc.state() == QProcess::NotRunning && m_proc.exitStatus() == QProcess::NormalExit
            && m_proc.exitCode() == 0;
    }

private:
    QTemporaryDir m_dir;
    StandIns m_standIns;
    QProcess m_proc;
    QString m_errors;
};

} // namespace glyphora::test
