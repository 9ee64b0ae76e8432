// Start-up without a usable display (X or Wayland): one German line, exit
// status 1, no abort.

#include "stalesocket.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

// Each row starts the built program as a child process with its own environment and judges it from
// outside, by exit status and error output. An empty column means that the variable stays unset.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void noDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("waylandSocket");
        QTest::newRow("nothing set") << QString() << QString() << QString();
        QTest::newRow("display that cannot be opened") << QStringLiteral(":9876") << QString() << QString();
        QTest::newRow("garbage display") << QStringLiteral("no-such-host:0;$(true)") << QString() << QString();
        // Wayland, named in the runtime folder: its socket is left from a
        // compositor that is gone, or missing, or its compositor is frozen.
        QTest::newRow("dead Wayland socket") << QString() << QStringLiteral("wayland-dead") << QString();
        QTest::newRow("missing Wayland socket") << QString() << QStringLiteral("wayland-none") << QString();
        QTest::newRow("dead Wayland socket, dead X") << QStringLiteral(":9876") << QStringLiteral("wayland-dead") << QString();
        QTest::newRow("compositor never answers") << QString() << QStringLiteral("wayland-mute") << QString();
        // A hand-over (WAYLAND_SOCKET) that is no connection.
        QTest::newRow("WAYLAND_SOCKET not open") << QString() << QStringLiteral("wayland-dead") << QStringLiteral("77");
        QTest::newRow("WAYLAND_SOCKET not a number, compositor never answers")
            << QString() << QStringLiteral("wayland-mute") << QStringLiteral("x");
    }
    void noDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, waylandSocket);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The caller's own session must not leak in: an inherited display, or a platform fixed by
        // QT_QPA_PLATFORM, would let the program start.
        for (const char *k : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(k));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        // Both sockets are made anew for every row, whether it uses them or not; "wayland-none" is
        // never made.
        QTemporaryDir runtime;
        QVERIFY(glyphora::test::MakeStaleSocket(runtime.filePath(QStringLiteral("wayland-dead"))));
        const int mute = glyphora::test::MakeMuteSocket(runtime.filePath(QStringLiteral("wayland-mute")));
        QVERIFY(mute >= 0);
        // A failing check returns early from the function, so a guard closes the descriptor on
        // every path.
        const auto closeMute = qScopeGuard([mute] { ::close(mute); });
        if (!waylandSocket.isEmpty())
            env.insert(QStringLiteral("WAYLAND_SOCKET"), waylandSocket);
        if (!wayland.isEmpty()) {
            // A plain name in WAYLAND_DISPLAY is looked up in this folder, so the two are set
            // together.
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLYPHORA_BINARY), {});
        // The bound for a start-up that hangs on a silent compositor: a program still running
        // after 30 seconds fails the row.
        QVERIFY(p.waitForFinished(30000));
        // An abort would show up here as CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Counts line ends, so any further message, from Qt for instance, fails the row as well.
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY2(err.contains(QStringLiteral("Keine grafische Anzeige")), qPrintable(err));
    }
};

// Without a GUI application object the test itself needs no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
