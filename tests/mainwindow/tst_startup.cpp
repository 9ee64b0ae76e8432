// Start-up without a display: one German line, exit status 1, no abort.

#include <QProcess>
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
