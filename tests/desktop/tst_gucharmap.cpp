// The hand-over to the real gucharmap under Xvfb: its window appears.

#include "desktop/handover.h"
#include "desktop/launcher.h"
#include "x11.h"

#include <QStandardPaths>

#include <csignal>

using namespace glyphora;
using namespace glyphora::test;

class TestGucharmap : public QObject
{
    Q_OBJECT

private slots:
    void windowAppears()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gucharmap")).isEmpty())
            QFAIL("gucharmap is missing (Debian: gucharmap)");
        const QStringList search{QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("gucharmap")};
        QVERIFY(run(QStringLiteral("xdotool"), search).trimmed().isEmpty());

        Launcher launcher;
        QCOMPARE(OpenCharacterMap(QStringLiteral("DejaVu Sans"), launcher), nullptr);
        const QString id = run(QStringLiteral("timeout"),
                               {QStringLiteral("20"), QStringLiteral("xdotool"), QStringLiteral("search"),
                                QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                QStringLiteral("gucharmap")},
                               25000)
                               .section(u'\n', 0, 0)
                               .trimmed();
        QVERIFY2(!id.isEmpty(), "no gucharmap window within 20 s");
        const qint64 pid = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), id}).trimmed().toLongLong();
        QVERIFY(pid > 1);
        QVERIFY(viewable(id.toUInt()));
        ::kill(pid_t(pid), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xdotool"), search).trimmed().isEmpty(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestGucharmap)
#include "tst_gucharmap.moc"
