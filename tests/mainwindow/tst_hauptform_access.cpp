// The main window without a mouse and through a screen reader's eyes: the
// Tab chain both ways, Return on buttons, the name field, Ctrl+C in the list,
// handlers that run once for every way a box or option button changes, and
// the accessible roles, names and labels. Keys go through the X server.

#include "about/infoform.h"
#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "child.h"
#include "desktop/launcher.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

using namespace glyphora;
using glyphora::test::child;

namespace {

// Stands in for the real launcher: each start is reported as a success though nothing is started,
// and any program asked for is found under /bin/, so the window's behaviour does not depend on
// what the test machine has installed.
class RecordingLauncher : public Launcher
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
    QString findExecutable(const QString &program) override { return QStringLiteral("/bin/") + program; }
};

// Out of order on purpose, with two leading spaces before one name. The list is expected to show
// "DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif", so these three names also check its trimming
// and sorting.
const QStringList kScreen = {QStringLiteral("DejaVu Serif"), QStringLiteral("  DejaVu Sans"),
                             QStringLiteral("DejaVu Sans Mono")};
// A list entry is the font's name, CR LF and this text; the option button test compares a whole
// entry with it.
const QString kSample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

// A key pressed through the X server into the focused window.
void xkey(const QString &keys)
{
    // execute() returns when xdotool has ended, but the key event comes back from the X server on
    // its own time. Hence the short wait and the event processing; callers whose result may come
    // later still again use QTRY_ checks.
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QTest::qWait(50);
    QCoreApplication::processEvents();
}

// The dash keeps a lost focus visible as an entry of its own in the compared lists, instead of
// dereferencing a null widget.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-");
}

QAccessibleInterface *acc(QObject *o)
{
    return QAccessible::queryAccessibleInterface(o);
}

// Does what assistive technology does: it asks the widget's accessible interface for a named
// action. A failing QVERIFY returns from this helper only, so the test is marked as failed but the
// caller's next lines still run.
void doAction(QObject *o, const QString &action)
{
    QAccessibleActionInterface *a = acc(o)->actionInterface();
    QVERIFY(a);
    QVERIFY2(a->actionNames().contains(action), qPrintable(a->actionNames().join(',')));
    a->doAction(action);
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every row
// starts with a new window and a new font layer, and no state of the controls carries over.
class TestHauptformAccess : public QObject
{
    Q_OBJECT

    // Declared first: it outlives the window.

    std::unique_ptr<FontLayer> fontLayer;

    std::unique_ptr<Hauptform> form;
    RecordingLauncher launcher;
    // Each counts how often the window asked that source for a new table, which is how the tests
    // see the number of fills.
    int screenFills = 0, printerFills = 0;

    // Asked of the current window on every call, since init() replaces the window and a stored
    // pointer would dangle.
    FontList *list() { return form->Schriften(); }
    template <class W> W *get(const char *name) { return child<W>(*form, name); }

private slots:
    void init()
    {
        screenFills = printerFills = 0;
        // The order matters: the first function supplies the screen fonts, the second the printer
        // fonts. Each call counts itself and hands a new table to the window.
        Hauptform::Sources s{[this] {
                                 ++screenFills;
                                 return std::make_unique<NamedFontTable>(kScreen);
                             },
                             [this] {
                                 ++printerFills;
                                 return std::make_unique<NamedFontTable>(QStringList{QStringLiteral("Courier")});
                             }};
        // The old window must go before the font layer is replaced, because it was built with a
        // reference to that layer.
        form.reset();
        fontLayer = std::make_unique<FontLayer>();
        form = std::make_unique<Hauptform>(*fontLayer, std::move(s), &launcher);
        form->load();
        form->show();
        // xdotool types into whatever window has the focus, so a test may not begin before this
        // one is shown and active. Otherwise its first keys would go elsewhere.
        QVERIFY(QTest::qWaitForWindowExposed(form.get(), 20000));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get(), 20000));
        // Fills made during start-up are dropped here, so that a test expecting 0 or 1 counts only
        // what it caused itself.
        screenFills = 0;
    }
    // The window holds a pointer to launcher, a member destroyed before form. Closing the window
    // after each test keeps the launcher alive for as long as the window is.
    void cleanup() { form.reset(); }

    // Shift+Tab walks the chain Tab walks, backwards; from "Minimieren" it
    // reaches "Info", not the list.
    void tabChainBothWays()
    {
        // Thirteen stops make one full round that ends at the list, "view". "PrinterFonts" is
        // missing because Tab stops only at the selected button of an exclusive group.
        const QStringList forward = {"Command3", "Command4", "Command1", "SchriftGröße", "Slider1",
                                     "prop4", "prop3", "prop2", "prop1", "Command5", "Command2",
                                     "ScreenFonts", "view"};
        QStringList seen;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            xkey(QStringLiteral("Tab"));
            seen << focusName();
        }
        QCOMPARE(seen, forward);
        QStringList back;
        for (qsizetype i = 0; i < forward.size(); ++i) {
            xkey(QStringLiteral("shift+Tab"));
            back << focusName();
        }
        // The focus already stands on "view", so rbegin() + 1 skips it. The reversed rest is
        // twelve names, from "ScreenFonts" to "Command3", and the thirteenth Shift+Tab wraps round
        // to "view".
        QStringList expected(forward.rbegin() + 1, forward.rend());
        expected << QStringLiteral("view");
        QCOMPARE(back, expected);
    }

    void returnClicksTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("key");
        // Five buttons with two keys each give ten rows; the keypad's Enter is a key of its own in
        // Qt and needs its own check.
        for (const char *b : {"Command3", "Command4", "Command1", "Command5", "Command2"})
            for (const char *k : {"Return", "KP_Enter"})
                QTest::addRow("%s %s", b, k) << QString::fromLatin1(b) << QString::fromLatin1(k);
    }
    void returnClicksTheFocusedButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, key);
        auto *b = get<QPushButton>(button.toLatin1().constData());
        b->setFocus();
        QTRY_VERIFY(b->hasFocus());
        // Created only once the button has the focus, so it counts nothing but clicks caused by
        // the key.
        QSignalSpy clicks(b, &QPushButton::clicked);
        xkey(key);
        QTRY_COMPARE(clicks.count(), 1);
        // QTRY_COMPARE stops at the first moment the count is 1. The extra wait gives a second
        // click time to arrive, and the repeated check would then see 2.
        QTest::qWait(100);
        QCOMPARE(clicks.count(), 1);
    }

    // Return means nothing to the other controls: a box is not ticked by it.
    void returnLeavesABoxAlone()
    {
        auto *box = get<QCheckBox>("prop2");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        xkey(QStringLiteral("Return"));
        QVERIFY(!box->isChecked());
    }

    // Out of the Tab chain, but a click gives it the focus, so the name can be
    // selected and copied.
    void nameFieldTakesClickFocus()
    {
        auto *field = get<QLineEdit>("SchriftName");
        QCOMPARE(field->focusPolicy(), Qt::ClickFocus);
        QTest::mouseClick(field, Qt::LeftButton);
        QVERIFY(field->hasFocus());
        field->selectAll();
        // Sent straight to the field by QTest, not through the X server; the focus has been
        // checked just before.
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DejaVu Sans"));
    }

    void copyInTheListTakesTheNameAlone()
    {
        // Another test copies the same "DejaVu Sans". Without clearing, the first check could pass
        // on text left in the clipboard.
        QGuiApplication::clipboard()->clear();
        list()->view()->setFocus();
        QTRY_VERIFY(list()->view()->hasFocus());
        xkey(QStringLiteral("ctrl+c"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DejaVu Sans"));
        // End goes to the last row, whose different name shows that the second Ctrl+C really
        // copied again.
        xkey(QStringLiteral("End"));
        xkey(QStringLiteral("ctrl+c"));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DejaVu Serif"));
    }

    // Every way of selecting "Drucker" fills once; a click on the option
    // already selected refills once too.
    void optionButtonFillsOncePerChange_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *w : {"mouse", "space", "arrow", "code", "Toggle"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void optionButtonFillsOncePerChange()
    {
        QFETCH(QString, way);
        auto *printer = get<QRadioButton>("PrinterFonts");
        auto *screen = get<QRadioButton>("ScreenFonts");
        if (way == QLatin1String("mouse")) {
            QTest::mouseClick(printer, Qt::LeftButton);
        } else if (way == QLatin1String("space")) {
            printer->setFocus();
            QTRY_VERIFY(printer->hasFocus());
            xkey(QStringLiteral("space"));
        } else if (way == QLatin1String("arrow")) {
            // The focus starts on the selected button; Down moves it to the next one in the group,
            // which also selects that one.
            screen->setFocus();
            QTRY_VERIFY(screen->hasFocus());
            xkey(QStringLiteral("Down"));
        } else if (way == QLatin1String("code")) {
            printer->setChecked(true);
        } else {
            doAction(printer, QAccessibleActionInterface::toggleAction());
        }
        QTRY_VERIFY(printer->isChecked());
        // Leaves time for a late second fill, which the count below would show.
        QTest::qWait(100);
        QCOMPARE(printerFills, 1);
        // Selecting one button of the group unselects the other, and that one reports a change
        // too. It must not cause a fill from the screen source.
        QCOMPARE(screenFills, 0);
        QCOMPARE(list()->Caption(), QStringLiteral("Installierte Druckerschriften"));
        QCOMPARE(*list()->List(0), QStringLiteral("Courier\r\n") + kSample);

        // A click on a selected option button emits clicked but not toggled, so this fill cannot
        // come from a change of state. The count goes from 1 to 2.
        QTest::mouseClick(printer, Qt::LeftButton); // already selected
        QCOMPARE(printerFills, 2);
        QCOMPARE(screenFills, 0);
    }

    // Each way of changing a style box restyles the list as a click does.
    void styleBoxRestylesForEveryWay_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *w : {"mouse", "space", "code", "Toggle"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void styleBoxRestylesForEveryWay()
    {
        QFETCH(QString, way);
        auto *bold = get<QCheckBox>("prop2");
        // Flips the box once in the way the row names, so the same lambda serves for ticking and
        // for unticking.
        const auto change = [&] {
            if (way == QLatin1String("mouse")) {
                QTest::mouseClick(bold, Qt::LeftButton);
            } else if (way == QLatin1String("space")) {
                bold->setFocus();
                QTRY_VERIFY(bold->hasFocus());
                xkey(QStringLiteral("space"));
            } else if (way == QLatin1String("code")) {
                bold->setChecked(!bold->isChecked());
            } else {
                doAction(bold, QAccessibleActionInterface::toggleAction());
            }
        };
        change();
        QTRY_VERIFY(bold->isChecked());
        for (int i = 0; i < list()->ListCount(); ++i)
            QVERIFY(list()->ItemFont(i)->bold());
        // The way back matters as well: the list has to lose the bold style through the same route
        // that gave it.
        change();
        QTRY_VERIFY(!bold->isChecked());
        for (int i = 0; i < list()->ListCount(); ++i)
            QVERIFY(!list()->ItemFont(i)->bold());
    }

    // Opened from the tray's menu while another program's window is active,
    // the About box hands the focus to the main window when it is closed: the
    // window has no taskbar button, and nothing else would bring it back.
    void aboutFromTheTrayGivesTheFocusBack()
    {
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("-title"), QStringLiteral("other-program"),
                                                 QStringLiteral("other")});
        QVERIFY(other.waitForStarted());
        // The window must have lost the activation first, or the last check of this test would
        // hold without anything having been handed back.
        QTRY_VERIFY_WITH_TIMEOUT(!form->isActiveWindow(), 10000);
        QAction *info = form->mnuShell()->findChild<QAction *>(QStringLiteral("mnuInfo"));
        QVERIFY(info);
        // Triggers the action directly, as choosing it would, without having to open the menu.
        info->trigger();
        // Escape goes to the active window, so the box has to be active and not merely open;
        // otherwise the other program would get the key.
        QTRY_VERIFY_WITH_TIMEOUT(InfoForm::current() && InfoForm::current()->isActiveWindow(), 10000);
        xkey(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!InfoForm::current(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 5000);
        // Ended only after the focus was checked. Had the other window closed earlier, its closing
        // could have been what activated the main window.
        other.kill();
        other.waitForFinished();
    }

    void rolesNamesAndLabels()
    {
        QCOMPARE(acc(form.get())->role(), QAccessible::Window);
        QCOMPARE(acc(get<QWidget>("SSPanel1"))->role(), QAccessible::Pane);
        QCOMPARE(acc(get<QWidget>("Picture1"))->role(), QAccessible::Pane);
        QAccessibleInterface *view = acc(list()->view());
        QCOMPARE(view->role(), QAccessible::List);
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Installierte Bildschirmschriften"));
        QCOMPARE(view->childCount(), 3);
        QStringList names;
        for (int i = 0; i < view->childCount(); ++i) {
            names << view->child(i)->text(QAccessible::Name);
            // The DejaVu faces are drawn as themselves: nothing to add to the name.
            QCOMPARE(view->child(i)->text(QAccessible::Description), QString());
        }
        QCOMPARE(names, (QStringList{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}));
        QTest::mouseClick(get<QRadioButton>("PrinterFonts"), Qt::LeftButton);
        // Read through the same interface as before the click: the accessible name has to follow
        // the list's caption, not stay as it was first set.
        QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Installierte Druckerschriften"));

        // Collects the names of the objects that stand in a label relation to the widget. An empty
        // list means that a screen reader finds no label for it.
        const auto labelledBy = [](QWidget *w) {
            QStringList out;
            for (const auto &[other, relation] : acc(w)->relations(QAccessible::Label))
                out << other->text(QAccessible::Name);
            return out;
        };
        QCOMPARE(labelledBy(get<QLineEdit>("SchriftName")), QStringList{"Schriftname"});
        QCOMPARE(labelledBy(get<QLineEdit>("SchriftGröße")), QStringList{"Schriftgröße"});
        QCOMPARE(acc(get<QLineEdit>("SchriftName"))->text(QAccessible::Name), QStringLiteral("Schriftname"));
        QCOMPARE(acc(get<QSlider>("Slider1"))->text(QAccessible::Name), QStringLiteral("Schriftgröße"));
        // The buddies gave the labels no access keys: their texts are as tabled.
        QCOMPARE(get<QLabel>("Label1")->text(), QStringLiteral("Schriftgröße"));
        QCOMPARE(get<QLabel>("Label2")->text(), QStringLiteral("Schriftname"));
    }
};

QTEST_MAIN(TestHauptformAccess)
#include "tst_hauptform_access.moc"
