// The real program on a real X server with one font that took it down
// installed beside DejaVu: at sizes 20, 200 and 32767, End and Page Up
// in the list. After every step the window answers _NET_WM_PING within 2 s,
// the program is still running, and with the colour fonts its resident
// memory stays within bounds. It ends normally when its window is closed.

#include "hostilefixture.h"
#include "netwmping.h"
#include "reliability.h"
#include "x11.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace glyphora::test;

namespace {

constexpr int kPingMs = 2000;
// Peak with the whole colour-emoji font at the largest size, and what is
// left once back at 20 pt.
constexpr long kPeakKiB = 300 * 1024;
constexpr long kBackKiB = 150 * 1024;

const QStringList kKinds = {QStringLiteral("nested8"),  QStringLiteral("nested20"),
                            QStringLiteral("chain5000"), QStringLiteral("absurd"),
                            QStringLiteral("upem16384"), QStringLiteral("hugename"),
                            QStringLiteral("colour"),    QStringLiteral("emoji")};

// VmRSS or VmHWM of a process, in KiB.
long statusKiB(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

class TestHostileFaces : public QObject
{
    Q_OBJECT
    HostileFonts *fonts = nullptr;
    NetWmPing pinger;
    bool haveEmoji = QFile::exists(kNotoColorEmoji);
    long worstPing = 0;
    QString worstStep;

private slots:
    void initTestCase()
    {
        QVERIFY2(pinger.ok(), "no X connection");
        QStringList kinds = kKinds;
        if (!haveEmoji) {
            kinds.removeAll(QStringLiteral("colour"));
            kinds.removeAll(QStringLiteral("emoji"));
        }
        fonts = new HostileFonts(kinds);
        QVERIFY2(fonts->ok(), qPrintable(fonts->error()));
    }
    void cleanupTestCase()
    {
        qInfo("slowest answer to _NET_WM_PING: %ld ms (%s)", worstPing, qPrintable(worstStep));
        delete fonts;
    }

    void kind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &k : kKinds)
            QTest::newRow(qPrintable(k)) << k;
    }
    void kind()
    {
        QFETCH(QString, kind);
        if ((kind == u"colour" || kind == u"emoji") && !haveEmoji)
            QFAIL("needs fonts-noto-color-emoji");
        const HostileFont font = (*fonts)[kind];
        QTemporaryDir env;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("FONTCONFIG_FILE"), font.fontsConf);
        e.insert(QStringLiteral("HOME"), env.path());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), env.filePath(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), env.filePath(QStringLiteral("cache")));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("CUPS_SERVER"), env.filePath(QStringLiteral("no-cups.sock")));
        e.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        QProcess app;
        app.setProcessEnvironment(e);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(GLYPHORA_BINARY), {});
        QVERIFY(app.waitForStarted(10000));

        quint32 window = 0;
        const int startMs = reliability::UnderAddressSanitizer() ? 120000 : 30000;
        QVERIFY2(QTest::qWaitFor([&] { return (window = windowNamed(kCaption)) && viewable(window); }, startMs)
                     || app.state() != QProcess::Running,
                 "no main window");
        QVERIFY2(app.state() == QProcess::Running,
                 qPrintable(QStringLiteral("ended at start-up, %1 %2")
                                .arg(app.exitStatus() == QProcess::CrashExit ? "by signal" : "with code")
                                .arg(app.exitCode())));
        const qint64 pid = app.processId();

        // A failed step ends the case: the program is gone or frozen.
        // The ping goes out as soon as the key has: its answer waits for the
        // key's handling and the repaint after it.
        const auto step = [&](const QString &what) {
            const long ms = pinger.ping(window, kPingMs);
            if (ms > worstPing) {
                worstPing = ms;
                worstStep = kind + QStringLiteral(": ") + what;
            }
            QVERIFY2(app.state() == QProcess::Running,
                     qPrintable(kind + QStringLiteral(": ended after ") + what
                                + (app.exitStatus() == QProcess::CrashExit
                                       ? QStringLiteral(" by a signal")
                                       : QStringLiteral(" with code %1").arg(app.exitCode()))));
            QVERIFY2(ms >= 0, qPrintable(kind + QStringLiteral(": no answer to _NET_WM_PING within 2 s after ")
                                         + what));
        };
        step(QStringLiteral("start-up"));
        if (QTest::currentTestFailed())
            return;

        // The size field, then the list, by their places in twips.
        const QPoint sizeField = buttonCentre(4200, 225, 375, 285);
        const QPoint list(300, 200);
        long peakAtLargest = 0;
        for (const char *size : {"20", "200", "32767"}) {
            clickAt(window, sizeField);
            keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
            for (const char ch : QByteArray(size))
                keys({QString(QLatin1Char(ch))});
            step(QStringLiteral("size ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            clickAt(window, list);
            step(QStringLiteral("click at ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            for (const char *key : {"End", "Prior", "Prior"}) {
                xdo({QStringLiteral("key"), QLatin1String(key)});
                step(QLatin1String(key) + QStringLiteral(" at ") + QLatin1String(size));
                if (QTest::currentTestFailed())
                    return;
            }
            // The verdicts and what they repaint have come in.
            QTest::qWait(1000);
            step(QStringLiteral("a pause at ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            if (QByteArray(size) == "32767")
                peakAtLargest = statusKiB(pid, "VmHWM:");
        }
        clickAt(window, sizeField);
        keys({QStringLiteral("ctrl+a"), QStringLiteral("BackSpace"), QStringLiteral("2"), QStringLiteral("0")});
        step(QStringLiteral("back at 20"));
        if (QTest::currentTestFailed())
            return;
        clickAt(window, list);
        keys({QStringLiteral("Home")});
        QTest::qWait(1500);
        step(QStringLiteral("Home at 20"));
        if (QTest::currentTestFailed())
            return;
        const long back = statusKiB(pid, "VmRSS:");
        qInfo("%s: peak RSS %ld MiB by 32767 pt, %ld MiB back at 20 pt", qPrintable(kind), peakAtLargest / 1024,
              back / 1024);
        if ((kind == u"emoji" || kind == u"colour") && !reliability::UnderAddressSanitizer()) {
            QVERIFY2(peakAtLargest > 0 && peakAtLargest <= kPeakKiB,
                     qPrintable(QStringLiteral("peak RSS %1 MiB").arg(peakAtLargest / 1024)));
            QVERIFY2(back > 0 && back < kBackKiB, qPrintable(QStringLiteral("RSS %1 MiB at 20 pt").arg(back / 1024)));
        }

        // Closed as the window manager closes it: the program ends by itself.
        pinger.close(window);
        const bool ended = app.waitForFinished(reliability::UnderAddressSanitizer() ? 60000 : 15000);
        if (!ended)
            app.kill();
        QVERIFY2(ended, "did not end when its window was closed");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHostileFaces)
#include "tst_hostilefaces.moc"
