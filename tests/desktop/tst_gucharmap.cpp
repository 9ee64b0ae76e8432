// The hand-over to the real gucharmap under Xvfb: its window appears, and its
// font box, read through AT-SPI, names the family at a readable size.

#include "catalogue/fonttable.h"
#include "desktop/charmapfont.h"
#include "desktop/handover.h"
#include "desktop/launcher.h"
#include "drawnrow.h"
#include "x11.h"

#include <QStandardPaths>

#include <csignal>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using namespace glyphora::test;

namespace {
// Keeps what would be started, to start it under the test's own session bus.
struct Recording : Launcher {
    // The argument list of the last startDetached call. The program name is dropped, so whoever
    // replays the call has to supply the program itself.
    QStringList arguments;
    bool started = false;
    // Starts nothing and reports success, so OpenCharacterMap runs its course as if gucharmap had
    // come up.
    bool startDetached(const QString &, const QStringList &args) override
    {
        arguments = args;
        started = true;
        return true;
    }
    // A real PATH lookup, so the hand-over is decided by what this machine has installed.
    QString findExecutable(const QString &program) override
    {
        return QStandardPaths::findExecutable(program);
    }
};
} // namespace

// Splits the hand-over in two: fontBoxNamesTheFamily records the arguments and replays them on a
// private session bus, while windowAppears lets a plain Launcher start the program and looks for
// its window on the display.
class TestGucharmap : public QObject
{
    Q_OBJECT

private slots:
    void fontBoxNamesTheFamily_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Sans");
        // The box lists families without their styles: this row is described as "DejaVu Sans,
        // Semi-Condensed 20", so only "DejaVu Sans" is expected there.
        QTest::newRow("width in the name") << QStringLiteral("DejaVu Sans Condensed") << QStringLiteral("DejaVu Sans");
        QTest::newRow("weight in the name") << QStringLiteral("Noto Kufi Arabic Black")
                                            << QStringLiteral("Noto Kufi Arabic");
        QTest::newRow("ends in a number") << QStringLiteral("D050000L") << QStringLiteral("D050000L");
    }
    void fontBoxNamesTheFamily()
    {
        QFETCH(QString, family);
        QFETCH(QString, shown);
        if (QStandardPaths::findExecutable(QStringLiteral("gucharmap")).isEmpty())
            QFAIL("gucharmap is missing (Debian: gucharmap)");
        if (!ScreenFontNames(FcConfigGetCurrent()).contains(family))
            QFAIL(qPrintable(family + QStringLiteral(" is not installed (Debian: fonts-dejavu-core, "
                                                     "fonts-noto-core, fonts-urw-base35)")));
        Recording launcher;
        // A null result is the success case; the check of started below shows that the launcher
        // was really reached.
        QCOMPARE(OpenCharacterMap(family, DrawnFaceOf(family), launcher, FcConfigGetCurrent()), nullptr);
        QVERIFY(launcher.started);

        QProcess reader;
        // The recorded arguments follow the script's path, so the script receives them as its own
        // command line.
        reader.start(QStringLiteral("dbus-run-session"),
                     QStringList{QStringLiteral("--"), QStringLiteral("/usr/bin/python3"),
                                 QStringLiteral(GLYPHORA_DESKTOP_TESTS "/charmap_fontbox.py")}
                         + launcher.arguments);
        if (!reader.waitForStarted(10000))
            QFAIL("dbus-run-session cannot start (Debian: dbus-daemon)");
        QVERIFY(reader.waitForFinished(60000));
        // Exit code 3 is kept apart from other failures, so a machine without working AT-SPI gets
        // a message naming the packages. This has to come before the general check, which would
        // fail on 3 as well.
        if (reader.exitCode() == 3)
            QFAIL(qPrintable(QStringLiteral("AT-SPI cannot run (Debian: python3-pyatspi at-spi2-core): ")
                             + QString::fromLocal8Bit(reader.readAllStandardError())));
        QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
        // The last line: the bus's daemons write to the same output before it.
        const QStringList box =
            QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(u'\n').last().split(u'\t');
        // QCOMPARE leaves the function on a mismatch, so both indexes below are in range.
        QCOMPARE(box.size(), 2);
        QVERIFY2(!box[0].isEmpty(), "the font box is empty");
        QCOMPARE(box[0], shown);
        QVERIFY(box[1] != QLatin1String("5"));
        // Text that is not a whole number converts to 0 and fails here too.
        QCOMPARE(box[1].toInt(), CharmapPointSize);
    }

    void windowAppears()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gucharmap")).isEmpty())
            QFAIL("gucharmap is missing (Debian: gucharmap)");
        const QStringList search{QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("gucharmap")};
        // No such window may exist beforehand: the search below would find the old one, and the
        // test would pass on it and then end the wrong process.
        QVERIFY(run(QStringLiteral("xdotool"), search).trimmed().isEmpty());

        Launcher launcher;
        QCOMPARE(OpenCharacterMap(QStringLiteral("DejaVu Sans"), DrawnFaceOf(QStringLiteral("DejaVu Sans")), launcher, FcConfigGetCurrent()), nullptr);
        // With --sync xdotool blocks until a window matches, so timeout bounds the wait; its 20 s
        // run out before the limit given to run. The search may print several ids, of which the
        // first is taken.
        const QString id = run(QStringLiteral("timeout"),
                               {QStringLiteral("20"), QStringLiteral("xdotool"), QStringLiteral("search"),
                                QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                                QStringLiteral("gucharmap")},
                               25000)
                               .section(u'\n', 0, 0)
                               .trimmed();
        QVERIFY2(!id.isEmpty(), "no gucharmap window within 20 s");
        const qint64 pid = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), id}).trimmed().toLongLong();
        // A failed lookup converts to 0, and kill with 0 would signal the test's own process
        // group; 1 is the init process, and negative values address groups as well.
        QVERIFY(pid > 1);
        QVERIFY(viewable(id.toUInt()));
        ::kill(pid_t(pid), SIGTERM);
        // Waits for the window to go, so that a later search on this display starts from none.
        QTRY_VERIFY_WITH_TIMEOUT(run(QStringLiteral("xdotool"), search).trimmed().isEmpty(), 10000);
    }
};

QTEST_MAIN(TestGucharmap)
#include "tst_gucharmap.moc"
