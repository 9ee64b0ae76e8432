// The X server going away under the running program, as when a session's
// server ends before its clients: Qt ends the program with an error exit.
// It must not abort instead, which leaves a core dump and a crash report.

#include "x11.h"

#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

using namespace glyphora::test;

class TestDisplayGone : public QObject
{
    Q_OBJECT

    // A private X server of its own, so that this test alone loses it. Like a
    // session's server it resets whenever its last client leaves; its audit
    // trail says which processes hold a connection.
    struct Server {
        QProcess proc;
        QString display;
        QHash<int, qint64> clients; // client number -> process id
        QByteArray audit;
        Server()
        {
            proc.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                 QStringLiteral("-audit"), QStringLiteral("2"),
                                                 QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
            if (proc.waitForStarted(5000)
                && QTest::qWaitFor([this] { return proc.canReadLine() || proc.state() != QProcess::Running; }, 10000)
                && proc.canReadLine())
                display = u':' + QString::fromLatin1(proc.readLine()).trimmed();
        }
        ~Server()
        {
            proc.kill();
            proc.waitForFinished(5000);
        }
        bool connected(qint64 pid)
        {
            static const QRegularExpression connect(QStringLiteral(R"(client (\d+) connected .*pid=(\d+))"));
            static const QRegularExpression leave(QStringLiteral(R"(client (\d+) disconnected)"));
            audit += proc.readAllStandardError();
            for (int nl; (nl = audit.indexOf('\n')) >= 0; audit.remove(0, nl + 1)) {
                const QString line = QString::fromLatin1(audit.left(nl));
                if (const auto m = connect.match(line); m.hasMatch())
                    clients.insert(m.captured(1).toInt(), m.captured(2).toLongLong());
                else if (const auto m = leave.match(line); m.hasMatch())
                    clients.remove(m.captured(1).toInt());
            }
            return std::find(clients.cbegin(), clients.cend(), pid) != clients.cend();
        }
        bool shows(const QString &caption)
        {
            QProcess xdotool;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DISPLAY"), display);
            xdotool.setProcessEnvironment(env);
            xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), caption});
            return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0 && !xdotool.readAll().trimmed().isEmpty();
        }
    };

private slots:
    void initTestCase()
    {
        for (const char *tool : {"Xvfb", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: xvfb, xdotool)").arg(QLatin1String(tool))));
    }

    void serverEnds_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<int>("times");
        // As soon as its window exists, while it reads the installed fonts
        // (how far it got differs from run to run, hence the repeats); and
        // once the window has settled.
        QTest::newRow("starting") << 0 << 8;
        QTest::newRow("shown") << 1500 << 1;
    }
    void serverEnds()
    {
        QFETCH(int, afterMs);
        QFETCH(int, times);
        for (int i = 0; i < times && !QTest::currentTestFailed(); ++i)
            endServer(afterMs);
    }

private:
    void endServer(int afterMs)
    {
        Server server;
        QVERIFY2(!server.display.isEmpty(), "Xvfb did not start");
        App app([&server](QProcessEnvironment &env) { env.insert(QStringLiteral("DISPLAY"), server.display); }, true);
        QVERIFY(app.process().waitForStarted(5000));
        // Looked at only once the program holds a connection: before that the
        // look would be the last client to leave, and the server would reset
        // under the program's start.
        const qint64 pid = app.process().processId();
        QVERIFY2(QTest::qWaitFor([&] { return server.connected(pid) || !app.process().processId(); }, 20000)
                     && app.process().state() == QProcess::Running,
                 qPrintable(QStringLiteral("did not connect: ") + app.errors()));
        QVERIFY2(QTest::qWaitFor([&] { return server.shows(kCaption) || !app.process().processId(); }, 20000)
                     && app.process().state() == QProcess::Running,
                 qPrintable(QStringLiteral("no window: ") + app.errors()));
        QTest::qWait(afterMs);
        server.proc.terminate();
        QVERIFY(server.proc.waitForFinished(5000));
        QVERIFY(app.waitForExit(15000));
        QCOMPARE(app.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process().exitCode(), 1);
        QVERIFY2(!app.errors().contains(QLatin1String("terminate called")), qPrintable(app.errors()));
    }
};

QTEST_GUILESS_MAIN(TestDisplayGone)
#include "tst_displaygone.moc"
