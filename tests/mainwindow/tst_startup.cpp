// Start-up without a usable display (X or Wayland): one German line, exit
// status 1, no abort.

#include "stalesocket.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void noDisplay_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::newRow("nothing set") << QString() << QString();
        QTest::newRow("display that cannot be opened") << QStringLiteral(":9876") << QString();
        QTest::newRow("garbage display") << QStringLiteral("no-such-host:0;$(true)") << QString();
        // Wayland, named in the runtime folder: its socket is left from a
        // compositor that is gone, or missing.
        QTest::newRow("dead Wayland socket") << QString() << QStringLiteral("wayland-dead");
        QTest::newRow("missing Wayland socket") << QString() << QStringLiteral("wayland-none");
        QTest::newRow("dead Wayland socket, dead X") << QStringLiteral(":9876") << QStringLiteral("wayland-dead");
    }
    void noDisplay()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *k : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(k));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        QTemporaryDir runtime;
        QVERIFY(glyphora::test::MakeStaleSocket(runtime.filePath(QStringLiteral("wayland-dead"))));
        if (!wayland.isEmpty()) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(GLYPHORA_BINARY), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY2(err.contains(QStringLiteral("Keine grafische Anzeige")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
