// The tray icon end to end: the real program under Xvfb with openbox and the
// XEmbed tray host trayer, driven and read from outside with xdotool, xprop
// and xwininfo.

#include "x11.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStandardPaths>

using namespace glyphora::test;

class TestTray : public QObject
{
    Q_OBJECT

    static void minimise(quint32 main)
    {
        clickAt(main, kMinimieren);
    }
    static bool hiddenToTray(quint32 main)
    {
        return !viewable(main) && !prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic"));
    }
    // Restored means restored for good: a stale minimised state must not
    // have the manager iconify the window again a moment later.
    static void stillShownNormal(quint32 main)
    {
        QTest::qWait(500);
        QVERIFY(viewable(main));
        QVERIFY(!prop(main, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("HIDDEN")));
    }
    // Opens the icon's menu and waits until it is drawn; its entries, as
    // bands of ink in its picture, go to rows.
    static quint32 openMenu(quint32 icon, QList<QRect> *rows = nullptr)
    {
        pressAt(icon, QPoint(8, 8), 3);
        quint32 menu = 0;
        QList<QRect> bands;
        (void)QTest::qWaitFor([&] { return (menu = popupMenu()) != 0 && (bands = menuBands(menu)).size() >= 4; },
                              8000);
        if (rows)
            *rows = bands;
        return menu;
    }
    // Clicks the menu entry drawn in band n: the mouse needs no keyboard grab.
    static void choose(quint32 menu, const QList<QRect> &rows, int n)
    {
        clickAt(menu, rows.value(n).center());
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: xdotool, x11-utils)").arg(QLatin1String(tool))));
        QVERIFY2(trayOwned(), "no tray host: run under run-x11.sh with GLYPHORA_TEST_TRAY=1");
    }

    // The icon's menu, minimising into the tray, the way back, and "Beenden".
    void menuMinimiseRestoreAndQuit()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        quint32 icon = 0;
        QVERIFY(QTest::qWaitFor([&] { return (icon = trayIcon()) != 0; }, 5000));
        QVERIFY(skipsTaskbar(main));
        const QPoint place = position(main);

        // A single left click does nothing.
        clickAt(icon, QPoint(8, 8));
        QTest::qWait(700);
        QCOMPARE(popupMenu(), 0u);
        QVERIFY(viewable(main));

        // Right-button press: the menu, at the pointer, with three entries and
        // a separator line before the last.
        QList<QRect> rows;
        quint32 menu = openMenu(icon, &rows);
        QVERIFY(menu);
        const QRect iconRect = QRect(position(icon), QSize(22, 22));
        QVERIFY(QRect(position(menu), QSize(1, 1)).intersects(iconRect.adjusted(-300, -300, 300, 300)));
        QCOMPARE(rows.size(), 4);
        QVERIFY2(rows[2].height() <= 3 && rows[0].height() >= 6 && rows[1].height() >= 6
                     && rows[3].height() >= 6,
                 "expected text, text, separator, text");
        // "Anzeigen" while shown leaves the window shown.
        choose(menu, rows, 0);
        QTRY_COMPARE(popupMenu(), 0u);
        stillShownNormal(main);

        minimise(main);
        QTRY_VERIFY(hiddenToTray(main));
        QTRY_VERIFY(skipsTaskbar(main));
        QVERIFY(!inClientList(main));

        menu = openMenu(icon, &rows);
        QVERIFY(menu);
        choose(menu, rows, 0); // "Anzeigen"
        QTRY_VERIFY(viewable(main));
        QTRY_COMPARE(position(main), place);
        stillShownNormal(main);

        // A left double-click brings it back too, at its old place.
        minimise(main);
        QTRY_VERIFY(hiddenToTray(main));
        clickAt(icon, QPoint(8, 8), 1, 2);
        QTRY_VERIFY2(viewable(main), qPrintable(prop(main, QStringLiteral("WM_STATE")) + prop(main, QStringLiteral("_NET_WM_STATE"))));
        QTRY_COMPARE(position(main), place);
        stillShownNormal(main);
        QVERIFY(skipsTaskbar(main));

        // Second entry: the About box.
        menu = openMenu(icon, &rows);
        QVERIFY(menu);
        choose(menu, rows, 1);
        QTRY_VERIFY(windowNamed(QStringLiteral("Info")) && viewable(windowNamed(QStringLiteral("Info"))));
        QTest::qWait(300);

        // While hidden, the entry past the separator ends the program.
        minimise(main);
        QTRY_VERIFY(hiddenToTray(main));
        menu = openMenu(icon, &rows);
        QVERIFY(menu);
        choose(menu, rows, 3);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
        QTRY_COMPARE(trayIcon(), 0u);
    }

    // What a process that does not end is doing: each thread's state and
    // the kernel function it waits in, and the processes it started.
    static QString threadsOf(qint64 pid)
    {
        QStringList out;
        const QString task = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString &t : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto read = [&](const char *name) {
                QFile f(task + u'/' + t + u'/' + QLatin1String(name));
                return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
            };
            const QString stat = read("stat");
            out << QStringLiteral("%1 %2 in %3, children: %4")
                       .arg(read("comm"), stat.section(QStringLiteral(") "), 1).section(u' ', 0, 0),
                            read("wchan"), read("children"));
        }
        return out.join(QStringLiteral("; "));
    }

    // The title bar's close button ends the program as "&Beenden" does.
    void closeBoxEndsTheProgram()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        QTRY_VERIFY(trayIcon());
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), hex(main)});
        // The manager closes the window that is active.
        QVERIFY(run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})
                    .trimmed()
                    .endsWith(QStringLiteral("# ") + hex(main)));
        keys({QStringLiteral("alt+F4")});
        if (!app.waitForExit()) {
            const QString why = viewable(main)
                ? QStringLiteral("Alt+F4 did not close the window")
                : QStringLiteral("the window closed, the program did not end: ") + threadsOf(app.process().processId());
            QFAIL(qPrintable(why));
        }
        QVERIFY(app.exitedCleanly());
        QCOMPARE(trayIcon(), 0u);
    }

    void sessionEndSignals_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("SIGTERM, shown") << int(SIGTERM) << false;
        QTest::newRow("SIGTERM, hidden") << int(SIGTERM) << true;
        QTest::newRow("SIGINT, shown") << int(SIGINT) << false;
        QTest::newRow("SIGINT, hidden") << int(SIGINT) << true;
    }
    void sessionEndSignals()
    {
        QFETCH(int, sig);
        QFETCH(bool, hidden);
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        QTRY_VERIFY(trayIcon());
        if (hidden) {
            minimise(main);
            QTRY_VERIFY(hiddenToTray(main));
        }
        app.signal(sig);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
        QCOMPARE(trayIcon(), 0u);
    }

    // The hand-over from the real program: the first font of the list, and the
    // per-user fonts folder.
    void handOverFromTheProgram()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        clickAt(main, kZeichentabelle);
        clickAt(main, kSchriftenordner);
        const StandIns &s = app.standIns();
        QTRY_COMPARE(s.calls(QStringLiteral("gucharmap")).size(), 1);
        QTRY_COMPARE(s.calls(QStringLiteral("xdg-open")).size(), 1);
        QCOMPARE(s.calls(QStringLiteral("xdg-open")).first(), QStringList{app.fontsFolder()});

        // The program lists what fontconfig gives Qt from the DejaVu folder, in
        // upper-case order; the first is what it hands over.
        QProcess list;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), app.fontsConf());
        list.setProcessEnvironment(env);
        list.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
        QVERIFY(list.waitForFinished(20000));
        QStringList families;
        for (const QString &l : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            families << l.section(u',', 0, 0);
        const QStringList args = s.calls(QStringLiteral("gucharmap")).first();
        QCOMPARE(args.size(), 1);
        // A Pango description: the family, a comma, the style words and the size.
        QVERIFY2(args[0].startsWith(QLatin1String("--font=")) && args[0].endsWith(QLatin1String(" 20"))
                     && args[0].contains(QLatin1String(", ")), qPrintable(args[0]));
        const QString name = args[0].mid(7).section(QStringLiteral(", "), 0, 0);
        QVERIFY2(families.contains(name), qPrintable(name));
        for (const QString &f : families)
            QVERIFY2(name.toUpper() <= f.toUpper(), qPrintable(name + QStringLiteral(" after ") + f));
    }
};

QTEST_GUILESS_MAIN(TestTray)
#include "tst_tray.moc"
