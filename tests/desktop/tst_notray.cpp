// The real program on a desktop without a tray (Xvfb and openbox only): the
// window keeps its taskbar entry and minimises normally; a tray that turns up
// later takes the icon, and one that vanishes gives the window back.

#include "x11.h"

#include <QStandardPaths>

using namespace glyphora::test;

class TestNoTray : public QObject
{
    Q_OBJECT

    QProcess trayer;

    bool startTrayer()
    {
        trayer.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("200"), QStringLiteral("--height"),
                      QStringLiteral("24")});
        return trayer.waitForStarted() && QTest::qWaitFor(trayOwned, 5000);
    }
    void stopTrayer(bool dies = false)
    {
        if (dies)
            trayer.kill();
        else
            trayer.terminate();
        trayer.waitForFinished(5000);
    }
    // Never lost: shown, or an icon in a tray, or a taskbar entry.
    static bool reachable(quint32 main)
    {
        return viewable(main) || trayIcon() != 0 || inClientList(main);
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo", "trayer"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing").arg(QLatin1String(tool))));
        QVERIFY2(!trayOwned(), "a tray host is running; this test needs a desktop without one");
    }
    void cleanup()
    {
        if (trayer.state() != QProcess::NotRunning)
            stopTrayer();
    }

    void minimiseOnlyMinimises()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        QVERIFY(!skipsTaskbar(main));
        QVERIFY(inClientList(main));

        clickAt(main, kMinimieren);
        // Iconic, not withdrawn: the manager still lists it for the taskbar.
        QTRY_VERIFY(prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")));
        QVERIFY(inClientList(main));
        QVERIFY(!skipsTaskbar(main));

        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
    }

    // The first placement centres the outer window, frame and title bar
    // included, on the 1280 x 1024 screen.
    void firstPlacementCentresTheOuterWindow()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        static const QRegularExpression extents(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"));
        QRegularExpressionMatch m;
        QTRY_VERIFY((m = extents.match(prop(main, QStringLiteral("_NET_FRAME_EXTENTS")))).hasMatch());
        const int left = m.captured(1).toInt(), right = m.captured(2).toInt(),
                  top = m.captured(3).toInt(), bottom = m.captured(4).toInt();
        QVERIFY2(top > 0, "the window manager gave the window no title bar");
        const QSize client = tree().isEmpty() ? QSize() : [&] {
            for (const TreeWindow &w : tree())
                if (w.id == main)
                    return w.absolute.size();
            return QSize();
        }();
        const QSize outer = client + QSize(left + right, top + bottom);
        const QPoint expected((1280 - outer.width()) / 2, (1024 - outer.height()) / 2);
        QTRY_VERIFY2((position(main) - QPoint(left, top) - expected).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("outer top-left %1,%2, expected %3,%4")
                                    .arg(position(main).x() - left).arg(position(main).y() - top)
                                    .arg(expected.x()).arg(expected.y())));
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
    }

    // Minimised while there is no tray, then a tray comes: the window goes
    // into it and comes back from it for good; a tray that dies while the
    // window is in it gives the window back.
    void minimisedThenTrayComesAndGoes_data()
    {
        QTest::addColumn<bool>("restoreFirst");
        QTest::newRow("double-click, then the tray dies") << true;
        QTest::newRow("the tray dies at once") << false;
    }
    void minimisedThenTrayComesAndGoes()
    {
        QFETCH(bool, restoreFirst);
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        clickAt(main, kMinimieren);
        QTRY_VERIFY(prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")));
        QVERIFY(reachable(main));

        QVERIFY(startTrayer());
        quint32 icon = 0;
        QTRY_VERIFY_WITH_TIMEOUT((icon = trayIcon()) != 0, 5000);
        QTRY_VERIFY(!inClientList(main));
        QVERIFY(!viewable(main));
        QVERIFY(reachable(main));

        if (restoreFirst) {
            clickAt(icon, QPoint(8, 8), 1, 2);
            QTRY_VERIFY(viewable(main));
            // Shown for good, not iconified again by stale hints.
            QTest::qWait(700);
            QVERIFY2(viewable(main), qPrintable(prop(main, QStringLiteral("WM_STATE"))));
            QVERIFY(!prop(main, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("HIDDEN")));
            clickAt(main, kMinimieren);
            QTRY_VERIFY(!viewable(main));
            QVERIFY(reachable(main));
        }

        stopTrayer(true);
        QTRY_VERIFY_WITH_TIMEOUT(viewable(main) || inClientList(main), 5000);
        QTRY_VERIFY(viewable(main));
        QTRY_VERIFY(inClientList(main));
        QVERIFY(!skipsTaskbar(main));

        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
    }

    void followsTheTray()
    {
        App app;
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        const QPoint place = position(main);
        QVERIFY(!skipsTaskbar(main));

        // A tray turns up: the icon docks and the taskbar entry goes.
        QVERIFY(startTrayer());
        QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(skipsTaskbar(main), 5000);
        QVERIFY(viewable(main));

        clickAt(main, kMinimieren);
        QTRY_VERIFY(!viewable(main));
        QVERIFY(!inClientList(main));

        // The tray goes while the window is hidden: the window comes back,
        // with its taskbar entry.
        stopTrayer();
        QTRY_VERIFY_WITH_TIMEOUT(viewable(main), 5000);
        QTRY_VERIFY(!skipsTaskbar(main));
        QVERIFY(inClientList(main));
        QTRY_COMPARE(position(main), place);

        // A tray that comes back takes the icon again.
        QVERIFY(startTrayer());
        QTRY_VERIFY_WITH_TIMEOUT(trayIcon() != 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(skipsTaskbar(main), 5000);
        clickAt(main, kMinimieren);
        QTRY_VERIFY(!viewable(main));
        clickAt(trayIcon(), QPoint(8, 8), 1, 2);
        QTRY_VERIFY(viewable(main));

        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
    }
};

QTEST_GUILESS_MAIN(TestNoTray)
#include "tst_notray.moc"
