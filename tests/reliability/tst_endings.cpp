// Every way the program ends, again and again: the Beenden button, the
// window closed, SIGTERM and SIGINT, the X server going away, the session
// ended by its session manager, and the program killed outright. Each time it ends without an abort or a core (by
// its own exit, or the kill itself), and none of its renderer processes is
// left running.

#include "netwmping.h"
#include "reliability.h"
#include "sessionmanager.h"
#include "x11.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace glyphora::test;

namespace {

// The renderers the program started: its children running glyphora-render.
QList<qint64> renderersOf(qint64 pid)
{
    QList<qint64> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            const qint64 c = child.trimmed().toLongLong();
            if (c > 0 && QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(c)).endsWith(u"glyphora-render"))
                out << c;
        }
    }
    return out;
}

bool running(qint64 pid)
{
    // A zombie has ended: only its parent has yet to reap it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = stat.readAll();
    const qsizetype close = s.lastIndexOf(')');
    return close > 0 && s.size() > close + 2 && s.at(close + 2) != 'Z';
}

} // namespace

class TestEndings : public QObject
{
    Q_OBJECT
    NetWmPing pinger;
    SessionManager sessionManager;

private slots:
    void initTestCase()
    {
        QVERIFY2(pinger.ok(), "no X connection");
        QVERIFY2(!sessionManager.address().isEmpty(), "no session manager");
    }

    void ending_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"Beenden", "close", "SIGTERM", "SIGINT", "X server gone", "session end", "SIGKILL"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void ending()
    {
        QFETCH(QString, way);
        // Fewer under the sanitizers, where each start takes seconds.
        const int times = reliability::UnderAddressSanitizer() ? 4 : 20;
        for (int i = 0; i < times && !QTest::currentTestFailed(); ++i)
            endOnce(way, i);
    }

private:
    void endOnce(const QString &way, int round)
    {
        const bool ownServer = way == u"X server gone";
        const bool inSession = way == u"session end";
        QProcess server;
        QString display;
        if (ownServer) {
            server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QVERIFY(server.waitForStarted(5000));
            QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 10000));
            display = u':' + QString::fromLatin1(server.readLine()).trimmed();
        }
        App app([&](QProcessEnvironment &env) {
            if (ownServer)
                env.insert(QStringLiteral("DISPLAY"), display);
            if (inSession)
                env.insert(QStringLiteral("SESSION_MANAGER"), sessionManager.address());
        });
        QVERIFY(app.process().waitForStarted(5000));
        const qint64 pid = app.process().processId();
        const int startMs = reliability::UnderAddressSanitizer() ? 60000 : 20000;
        quint32 window = 0;
        if (!ownServer)
            QVERIFY2((window = app.waitForMainWindow(startMs)), "no main window");
        // Its renderers up, or the program could end before it had any.
        QList<qint64> renderers;
        QVERIFY(QTest::qWaitFor([&] { return (renderers = renderersOf(pid)).size() >= 2; }, startMs));
        // Now at once, now once they have started drawing.
        QTest::qWait(round % 2 ? 800 : 0);
        if (way == u"Beenden")
            clickAt(window, buttonCentre(6840, 5880, 1215, 375));
        else if (way == u"close")
            pinger.close(window);
        else if (way == u"SIGTERM")
            app.signal(SIGTERM);
        else if (way == u"SIGINT")
            app.signal(SIGINT);
        else if (way == u"SIGKILL")
            app.signal(SIGKILL);
        else if (inSession) {
            QVERIFY2(QTest::qWaitFor([&] { return sessionManager.registered() == 1; }, 5000),
                     "not registered with the session manager");
            sessionManager.endSession();
            // The manager answers on this loop: it says die once the program has saved.
            (void)QTest::qWaitFor([&] { return app.process().state() == QProcess::NotRunning; },
                                  reliability::UnderAddressSanitizer() ? 60000 : 15000);
        } else {
            server.terminate();
        }
        QVERIFY2(app.waitForExit(reliability::UnderAddressSanitizer() ? 60000 : 15000),
                 qPrintable(way + QStringLiteral(": still running")));
        QProcess &p = app.process();
        if (way == u"SIGKILL") {
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        } else {
            QVERIFY2(p.exitStatus() == QProcess::NormalExit,
                     qPrintable(way + QStringLiteral(": ended by a signal")));
            // Qt's own exit when its display goes; 0 otherwise.
            QCOMPARE(p.exitCode(), ownServer ? 1 : 0);
        }
        for (qint64 r : renderers)
            QVERIFY2(QTest::qWaitFor([&] { return !running(r); }, 5000),
                     qPrintable(way + QStringLiteral(": renderer %1 left running").arg(r)));
        if (ownServer)
            server.waitForFinished(5000);
        sessionManager.dropAll();
    }
};

QTEST_GUILESS_MAIN(TestEndings)
#include "tst_endings.moc"
