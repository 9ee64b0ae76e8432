// The real program with a StatusNotifier tray (a watcher and host on a
// private session bus) under Xvfb and openbox, without an XEmbed tray: the
// item it registers, the way back through Activate and through its exported
// menu, and a tray that comes late, dies and comes back.

#include "sni.h"
#include "x11.h"

using namespace glyphora::test;

class TestSni : public QObject
{
    Q_OBJECT

    SessionBus bus;

    std::function<void(QProcessEnvironment &)> onBus() const
    {
        const QString address = bus.address();
        return [address](QProcessEnvironment &env) {
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        };
    }
    static bool hiddenInTray(quint32 main) { return !viewable(main) && !inClientList(main); }
    // Never lost: shown, or an item in a tray, or a taskbar entry.
    static bool reachable(quint32 main)
    {
        return viewable(main) || !registeredItems().isEmpty() || inClientList(main);
    }

private slots:
    void initTestCase()
    {
        for (const char *tool : {"xdotool", "xprop", "xwininfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is missing (Debian: xdotool, x11-utils)").arg(QLatin1String(tool))));
        QVERIFY2(!trayOwned(), "an XEmbed tray is running; this test needs a desktop without one");
        const QString why = bus.start();
        if (!why.isEmpty())
            QFAIL(qPrintable(why));
    }

    void itemActivateAndMenu()
    {
        SniWatcher watcher;
        GLYPHORA_START_WATCHER(watcher);
        App app(onBus());
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        const QString item = oneItem(10000);
        QVERIFY2(!item.isEmpty(), qPrintable(registeredItems().join(u' ')));

        // Id is what hosts remember the item by; the title is the caption,
        // told to the host (NewTitle) once the item is with it.
        QCOMPARE(busProperty(item, kItemPath, kItemInterface, QStringLiteral("Id")).toString(), QStringLiteral("glyphora"));
        QTRY_COMPARE(busProperty(item, kItemPath, kItemInterface, QStringLiteral("Title")).toString(), kCaption);
        QCOMPARE(toolTipTitle(item), kCaption);
        // Most hosts read all at once.
        QDBusMessage getAll = QDBusMessage::createMethodCall(item, kItemPath,
                                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("GetAll"));
        getAll << kItemInterface;
        const QDBusMessage all = call(getAll);
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        QVariantMap props;
        qvariant_cast<QDBusArgument>(all.arguments().constFirst()) >> props;
        QCOMPARE(props.value(QStringLiteral("Id")).toString(), QStringLiteral("glyphora"));
        QCOMPARE(props.value(QStringLiteral("Title")).toString(), kCaption);
        QCOMPARE(props.value(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
        QVERIFY(props.contains(QStringLiteral("IconPixmap")) && props.contains(QStringLiteral("ToolTip")));
        const QList<Pixmap> icons = iconPixmaps(item);
        QVERIFY(!icons.isEmpty());
        for (const Pixmap &p : icons) {
            QVERIFY(p.width > 0 && p.height > 0);
            QCOMPARE(p.argb.size(), p.width * p.height * 4);
            QVERIFY2(p.argb.count('\0') < p.argb.size(), "the icon is empty");
        }
        const QString menu = qvariant_cast<QDBusObjectPath>(
                                 busProperty(item, kItemPath, kItemInterface, QStringLiteral("Menu")))
                                 .path();
        QVERIFY2(!menu.isEmpty() && menu != QLatin1String("/NO_DBUSMENU"), qPrintable(menu));
        // In the tray, so no taskbar button.
        QTRY_VERIFY(skipsTaskbar(main));

        // A click on the item (Activate) brings the hidden window back, for good.
        clickAt(main, kMinimieren);
        QTRY_VERIFY(hiddenInTray(main));
        activate(item);
        QTRY_VERIFY(viewable(main));
        QTest::qWait(500);
        QVERIFY(viewable(main));

        // The exported menu: Anzeigen, Info, a separator, Beenden.
        const QList<MenuEntry> entries = menuEntries(item, menu);
        QStringList shown;
        for (const MenuEntry &e : entries)
            shown << (e.separator ? QStringLiteral("-") : e.label);
        QCOMPARE(shown, (QStringList{QStringLiteral("Anzeigen"), QStringLiteral("Info"),
                                     QStringLiteral("-"), QStringLiteral("Beenden")}));

        // A host that draws no menus asks the item for one: on X11 it opens
        // at the pointer.
        QDBusMessage context = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface,
                                                              QStringLiteral("ContextMenu"));
        context << 10 << 10;
        QCOMPARE(call(context).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(popupMenu() != 0);
        keys({QStringLiteral("Escape")});
        QTRY_COMPARE(popupMenu(), 0u);

        clickAt(main, kMinimieren);
        QTRY_VERIFY(hiddenInTray(main));
        QVERIFY(clickEntry(item, menu, entries[0].id));
        QTRY_VERIFY(viewable(main));

        QVERIFY(clickEntry(item, menu, entries[1].id));
        QTRY_VERIFY(windowNamed(QStringLiteral("Info")) && viewable(windowNamed(QStringLiteral("Info"))));

        // "Beenden" while hidden ends the program, and the item goes.
        clickAt(main, kMinimieren);
        QTRY_VERIFY(hiddenInTray(main));
        QVERIFY(clickEntry(item, menu, entries[3].id));
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
        QTRY_VERIFY(!glyphora::test::onBus(item));
        QTRY_VERIFY(registeredItems().isEmpty());
    }

    // The tray comes after the program, dies while the window is in it, and
    // comes back; the window is never without a way back, and the program
    // makes no bus connections while it waits.
    void trayComesLateDiesAndComesBack()
    {
        App app(onBus());
        const quint32 main = app.waitForMainWindow();
        QVERIFY(main);
        QVERIFY(inClientList(main));
        QVERIFY(!skipsTaskbar(main));
        clickAt(main, kMinimieren);
        QTRY_VERIFY(prop(main, QStringLiteral("WM_STATE")).contains(QLatin1String("Iconic")));
        QVERIFY(reachable(main));

        SniWatcher watcher;
        GLYPHORA_START_WATCHER(watcher);
        QString item = oneItem(10000);
        QVERIFY2(!item.isEmpty(), "no item registered with a tray that came late");
        QTRY_VERIFY(hiddenInTray(main));
        QVERIFY(reachable(main));

        {
            ConnectionCounter connections;
            QTest::qWait(3000);
            QCOMPARE(connections.count, 0);
        }

        activate(item);
        QTRY_VERIFY(viewable(main));
        QTest::qWait(500);
        QVERIFY(viewable(main));
        clickAt(main, kMinimieren);
        QTRY_VERIFY(hiddenInTray(main));

        watcher.kill();
        QTRY_VERIFY(viewable(main));
        QTRY_VERIFY(inClientList(main));
        QVERIFY(!skipsTaskbar(main));

        SniWatcher again;
        GLYPHORA_START_WATCHER(again);
        item = oneItem(10000);
        QVERIFY2(!item.isEmpty(), "no item registered with a tray that came back");
        QTRY_VERIFY(skipsTaskbar(main));
        clickAt(main, kMinimieren);
        QTRY_VERIFY(hiddenInTray(main));
        activate(item);
        QTRY_VERIFY(viewable(main));

        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QVERIFY(app.exitedCleanly());
        QTRY_VERIFY(registeredItems().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSni)
#include "tst_sni.moc"
