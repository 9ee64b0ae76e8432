// The first start after many fonts were installed: fontconfig builds its
// caches before any text can be drawn. A window shows meanwhile and answers,
// then the main window with the catalogue takes its place.

#include "netwmping.h"
#include "x11.h"

#include <QDir>
#include <QTest>

using namespace glyphora::test;

class TestColdStart : public QObject
{
    Q_OBJECT
private slots:
    void windowWhileFontconfigBuildsItsCaches();
    void closedWhileFontconfigBuildsItsCaches();
};

void TestColdStart::windowWhileFontconfigBuildsItsCaches()
{
    if (!QDir(QStringLiteral("/usr/share/fonts")).exists())
        QFAIL("no installed fonts to build caches for");
    NetWmPing pinger;
    QVERIFY(pinger.ok());
    QTemporaryDir cold;
    // Every installed font with the system's rules and caches of its own: about
    // half a second of building on the machine these tests were written on.
    const QString conf = cold.filePath(QStringLiteral("fonts.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
            "  <dir>/usr/share/fonts</dir>\n"
            "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n  <cachedir>"
            + cold.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n</fontconfig>\n");
    f.close();
    App app([&](QProcessEnvironment &env) { env.insert(QStringLiteral("FONTCONFIG_FILE"), conf); });

    // The first window of the caption; the tray's small one carries it too.
    quint32 first = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const TreeWindow &w : tree())
                if (!first && w.name == kCaption && w.absolute.width() > 48 && viewable(w.id))
                    first = w.id;
            return first != 0;
        },
        20000));
    QVERIFY2(isStandIn(first), "the main window came first: fontconfig was ready before a window was needed");
    QVERIFY2(pinger.ping(first, 2000) >= 0, "the stand-in does not answer");
    // The main window comes as another window, and the stand-in goes.
    const quint32 main = app.waitForMainWindow(60000);
    QVERIFY(main);
    QVERIFY(main != first);
    QVERIFY(QTest::qWaitFor([&] { return !viewable(first); }, 5000));
    QVERIFY(pinger.ping(main, 2000) >= 0);
}

// The stand-in closed by the window manager while fontconfig still builds its
// caches (seconds here, minutes with tens of thousands of fonts): the program
// ends then, not once fontconfig has done. A folder of thousands of faces
// (links to one file) keeps fontconfig busy; the cache it would write last
// is not there when the program has ended.
void TestColdStart::closedWhileFontconfigBuildsItsCaches()
{
    const QString face = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (!QFileInfo::exists(face))
        QFAIL("DejaVu Sans is missing (Debian: fonts-dejavu-core)");
    QTemporaryDir cold;
    const QString many = cold.filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < 8000; ++i)
        QVERIFY(QFile::link(face, many + QStringLiteral("/face%1.ttf").arg(i)));
    const QString cache = cold.filePath(QStringLiteral("cache"));
    const QString conf = cold.filePath(QStringLiteral("fonts.conf"));
    QFile f(conf);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n  <dir>"
            + many.toUtf8() + "</dir>\n  <cachedir>" + cache.toUtf8() + "</cachedir>\n</fontconfig>\n");
    f.close();
    App app([&](QProcessEnvironment &env) { env.insert(QStringLiteral("FONTCONFIG_FILE"), conf); });
    quint32 standIn = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (const TreeWindow &w : tree())
                if (w.name == kCaption && w.absolute.width() > 48 && viewable(w.id) && isStandIn(w.id))
                    standIn = w.id;
            return standIn != 0 || app.process().state() == QProcess::NotRunning;
        },
        20000));
    QVERIFY2(standIn, "no stand-in: fontconfig was ready before a window was needed");
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), hex(standIn)}),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")}), 0);
    QVERIFY2(app.waitForExit(60000), "the program did not end");
    QVERIFY(app.exitedCleanly());
    QVERIFY2(QDir(cache).entryList({QStringLiteral("*.cache-*")}, QDir::Files).isEmpty(),
             "the program ended only once fontconfig had built its caches");
}

QTEST_GUILESS_MAIN(TestColdStart)
#include "tst_coldstart.moc"
