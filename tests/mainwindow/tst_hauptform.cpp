// The main window as a user meets it: layout, tab order, access keys, the
// selection display and mark, sample size and style boxes, refills.

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "child.h"
#include "controls/statusbar.h"
#include "desktop/launcher.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QDir>
#include <QSystemTrayIcon>
#include <QTest>

using namespace glyphora;
using glyphora::test::child;

namespace {

// Keeps each command as one list, the program first and its arguments after it, and starts
// nothing.
class RecordingLauncher : public Launcher
{
public:
    QList<QStringList> started;
    bool startDetached(const QString &program, const QStringList &args) override
    {
        started.append(QStringList{program} + args);
        return true;
    }
    // Claims that each program asked for is installed, so the tests do not depend on what the
    // machine has.
    QString findExecutable(const QString &program) override { return QStringLiteral("/bin/") + program; }
};

// The lists are captured by value and a new table is made on each call, so a refill reads the same
// names again.
Hauptform::Sources sources(QStringList screen, QStringList printer)
{
    return {[screen] { return std::make_unique<NamedFontTable>(screen); },
            [printer] { return std::make_unique<NamedFontTable>(printer); }};
}

// Out of order on purpose, and one name has leading blanks. Sorted, the rows are 0 DejaVu Sans, 1
// DejaVu Sans Condensed, 2 DejaVu Sans Mono, 3 DejaVu Serif; the row numbers in the tests rest on
// this.
const QStringList kScreen = {QStringLiteral("DejaVu Serif"), QStringLiteral("  DejaVu Sans"),
                             QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Condensed")};

} // namespace

// Each slot, and each data row, starts with a fresh window from init() and loses it in cleanup(),
// so no test sees the selection, size or styles another one left.
class TestHauptform : public QObject
{
    Q_OBJECT

    // Declared first: it outlives the window.

    std::unique_ptr<FontLayer> fontLayer;

    // Emptied by cleanup() after each test, so no window is left when the launcher declared below
    // it is destroyed.
    std::unique_ptr<Hauptform> form;
    RecordingLauncher launcher;

    FontList *list() { return form->Schriften(); }
    // The first status panel gives the position counted from 1, so row 2 of four reads "3. von 4".
    QString status() { return child<StatusBar>(*form, "StatusBar1")->panelText(1); }
    QString name() { return child<QLineEdit>(*form, "SchriftName")->text(); }
    // visualRect() is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view. The row has to be scrolled into view, or its centre lies outside.
    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QListView *v = list()->view();
        const QRect r = v->visualRect(v->model()->index(row, 0));
        QTest::mouseClick(v->viewport(), button, {}, r.center());
    }
    void open(QStringList screen = kScreen, QStringList printer = {})
    {
        // The old window goes first: it was built on the old font layer, which the next line
        // destroys.
        form.reset();
        fontLayer = std::make_unique<FontLayer>();
        form = std::make_unique<Hauptform>(*fontLayer, sources(std::move(screen), std::move(printer)), &launcher);
        form->load();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get(), 20000));
        form->activateWindow();
        // Being active matters as much as being shown: the focus checks and the keys sent through
        // the X server need the active window.
        QVERIFY(QTest::qWaitForWindowActive(form.get(), 20000));
    }

private slots:
    void init() { open(); }
    void cleanup() { form.reset(); }

    // Positions are in twips relative to the named parent, 15 to a pixel, and geometry() converts
    // them.
    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        auto row = [](const char *n, const char *p, int l, int t, int w, int h) {
            QTest::newRow(n) << QString::fromUtf8(n) << QString::fromUtf8(p) << QRect(l, t, w, h);
        };
        row("Command3", "Hauptform", 4200, 5880, 1215, 375);
        row("Command4", "Hauptform", 5520, 5880, 1215, 375);
        row("Command1", "Hauptform", 6840, 5880, 1215, 375);
        row("Picture1", "Hauptform", 0, 1370, 8175, 4335);
        row("StatusBar1", "Hauptform", 0, 6330, 8175, 270);
        row("SSPanel1", "Hauptform", 0, 0, 8175, 1335);
        row("SchriftName", "SSPanel1", 1080, 220, 1935, 285);
        row("Label2", "SSPanel1", 120, 260, 975, 255);
        row("SchriftGröße", "SSPanel1", 4200, 225, 375, 285);
        row("Label1", "SSPanel1", 3240, 255, 975, 255);
        row("Slider1", "SSPanel1", 4590, 225, 735, 390);
        row("prop4", "SSPanel1", 6360, 360, 1575, 255);
        row("prop3", "SSPanel1", 6360, 120, 1335, 255);
        row("prop2", "SSPanel1", 5520, 360, 615, 255);
        row("prop1", "SSPanel1", 5520, 120, 855, 255);
        row("Command5", "SSPanel1", 3840, 840, 2055, 375);
        row("Command2", "SSPanel1", 6000, 840, 2055, 375);
        row("PrinterFonts", "SSPanel1", 120, 960, 975, 255);
        row("ScreenFonts", "SSPanel1", 120, 720, 1215, 255);
    }
    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        QWidget *w = form->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        // Each value is rounded by itself, never the right or bottom edge: a top of 220 is 14.67
        // and becomes 15, a top of 1370 is 91.33 and becomes 91.
        const auto px = [](int t) { return int(std::lround(t / 15.0)); };
        QCOMPARE(w->geometry(), QRect(px(twips.left()), px(twips.top()), px(twips.width()),
                                      px(twips.height())));
    }

    // All three panels lie inside the window, side by side, the first two at
    // their full widths; the date is not cut.
    void statusPanelsFitTheWindow()
    {
        auto *bar = child<StatusBar>(*form, "StatusBar1");
        // One left of the window's first column, so that the first panel may begin at 0.
        int right = -1;
        for (int i = 1; i <= 3; ++i) {
            QLabel *p = bar->panel(i);
            const QRect r(p->mapTo(form.get(), QPoint(0, 0)), p->size());
            QVERIFY2(form->rect().contains(r), qPrintable(QStringLiteral("panel %1 at %2,%3 %4 wide")
                                                              .arg(i).arg(r.x()).arg(r.y()).arg(r.width())));
            // QRect::right() is the last column inside the panel, so "greater than" means that two
            // panels share no pixel.
            QVERIFY(r.left() > right);
            right = r.right();
        }
        QCOMPARE(bar->panel(1)->width(), 100);
        QCOMPARE(bar->panel(2)->width(), 333);
        QLabel *date = bar->panel(3);
        // Compares the room inside the label with the width of the text in the label's own font,
        // so a longer date or a wider font fails here.
        QVERIFY(date->contentsRect().width() >= date->fontMetrics().horizontalAdvance(date->text()));
    }

    void windowAndStartState()
    {
        QCOMPARE(form->windowTitle(), QStringLiteral("Glyphora - Schriftenübersicht"));
        // The same 15 twips to a pixel: 8175 / 15 = 545 wide, and the status bar ends at 6330 +
        // 270 = 6600, which is 440 high.
        QCOMPARE(form->size(), QSize(545, 440));
        // Equal limits are what keeps the user from resizing the window.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        // The list fills the framed box's interior.
        QCOMPARE(list()->geometry(), child<QFrame>(*form, "Picture1")->contentsRect());
        QVERIFY(!child<QWidget>(*form, "TaskPic")->isVisible());
        QVERIFY(list()->view()->hasFocus());
        QVERIFY(child<QRadioButton>(*form, "ScreenFonts")->isChecked());
        QVERIFY(!child<QRadioButton>(*form, "PrinterFonts")->isChecked());
        for (const char *box : {"prop1", "prop2", "prop3", "prop4"})
            QVERIFY(!child<QCheckBox>(*form, box)->isChecked());
        QCOMPARE(child<QLineEdit>(*form, "SchriftGröße")->text(), QStringLiteral("20"));
        QCOMPARE(child<QSlider>(*form, "Slider1")->value(), 20);
        QCOMPARE(list()->Caption(), QStringLiteral("Installierte Bildschirmschriften"));
        // Leading blanks count for nothing in the order and are not shown.
        QCOMPARE(name(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(status(), QStringLiteral("1. von 4"));
        QCOMPARE(child<StatusBar>(*form, "StatusBar1")->panelText(2), QString());
        QVERIFY(!child<StatusBar>(*form, "StatusBar1")->panelText(3).isEmpty());
        // The item's text keeps the blanks that the name field drops, and carries the sample line
        // after a line break.
        QCOMPARE(*list()->List(0), QStringLiteral("  DejaVu Sans\r\nABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
        // Separators are written as "-", so their place in the menu is compared along with the
        // texts.
        const QStringList menu = [&] {
            QStringList t;
            for (QAction *a : form->mnuShell()->actions())
                t << (a->isSeparator() ? QStringLiteral("-") : a->text());
            return t;
        }();
        QCOMPARE(menu, (QStringList{"Anzeigen", "Info", "-", "Beenden"}));
    }

    void tabOrder()
    {
        // The focus starts on the list, so the first Tab reaches Command3 and the thirteenth is
        // back at the view. PrinterFonts is absent: of the two radio buttons only the checked one
        // is a stop.
        const QStringList expected = {"Command3", "Command4", "Command1", "SchriftGröße", "Slider1",
                                      "prop4", "prop3", "prop2", "prop1", "Command5", "Command2",
                                      "ScreenFonts", "view"};
        QStringList seen;
        for (int i = 0; i < expected.size(); ++i) {
            // The receiver is looked up anew for each key, since the Tab before has moved the
            // focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "-");
        }
        QCOMPARE(seen, expected);
    }

    void accessKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::newRow("Alt+I") << int(Qt::Key_I) << "Command3";
        QTest::newRow("Alt+M") << int(Qt::Key_M) << "Command4";
        QTest::newRow("Alt+B") << int(Qt::Key_B) << "Command1";
        QTest::newRow("Alt+Z") << int(Qt::Key_Z) << "Command5";
        QTest::newRow("Alt+S") << int(Qt::Key_S) << "Command2";
    }
    void accessKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, button);
        auto *b = form->findChild<QPushButton *>(button);
        QVERIFY(b);
        QSignalSpy spy(b, &QPushButton::clicked);
        // A real key press through the X server, as a user types it.
        const QString letter = QKeySequence(key).toString().toLower();
        // The key code becomes a small letter, Key_I giving "alt+i". execute() returns the exit
        // code, or a negative number if the program cannot be run, so a missing xdotool fails here
        // and not as a key without effect.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("alt+") + letter}), 0);
        // The key comes back through the X server some time after xdotool has ended, so the count
        // is polled.
        QTRY_COMPARE(spy.count(), 1);
    }

    void selectionFollowsMouseAndKeys()
    {
        clickRow(2);
        QCOMPARE(list()->ListIndex(), 2);
        QCOMPARE(name(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(status(), QStringLiteral("3. von 4"));
        // The view is sent the keys directly; the name field and the status panel have to follow
        // the keyboard just as they follow the mouse.
        QTest::keyClick(list()->view(), Qt::Key_Down);
        QCOMPARE(name(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(status(), QStringLiteral("4. von 4"));
        QTest::keyClick(list()->view(), Qt::Key_Home);
        QCOMPARE(status(), QStringLiteral("1. von 4"));
        QTest::keyClick(list()->view(), Qt::Key_End);
        QCOMPARE(status(), QStringLiteral("4. von 4"));
        // Typing the first letters jumps to the first font they begin.
        QTest::keyClicks(list()->view(), QStringLiteral("dejavu sans m"));
        QCOMPARE(name(), QStringLiteral("DejaVu Sans Mono"));
    }

    void rightPressMarksTheItemUnderThePointer()
    {
        clickRow(1, Qt::RightButton);
        QCOMPARE(list()->ListIndex(), 1);
        // A right press selects the row as a left one does and also leaves the mark 2 on it; a row
        // pressed with the left button, or not at all, has 0.
        QCOMPARE(*list()->ItemMark(1), 2);
        clickRow(2, Qt::LeftButton);
        QCOMPARE(*list()->ItemMark(2), 0);
        QCOMPARE(*list()->ItemMark(0), 0);
    }

    void emptyPrinterTableKeepsTheDisplay()
    {
        clickRow(2);
        QTest::mouseClick(child<QRadioButton>(*form, "PrinterFonts"), Qt::LeftButton);
        QCOMPARE(list()->Caption(), QStringLiteral("Installierte Druckerschriften"));
        // With no item to select nothing new is shown, so the name and position of the last
        // selection stay although the list is empty.
        QCOMPARE(list()->ListCount(), 0);
        QCOMPARE(name(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(status(), QStringLiteral("3. von 4"));
        QTest::mouseClick(child<QRadioButton>(*form, "ScreenFonts"), Qt::LeftButton);
        QCOMPARE(list()->Caption(), QStringLiteral("Installierte Bildschirmschriften"));
        // Refilling selects the first row again; the third, chosen before the switch, is not
        // remembered.
        QCOMPARE(status(), QStringLiteral("1. von 4"));
    }

    void sizeFieldTakesDigitsOnly()
    {
        auto *field = child<QLineEdit>(*form, "SchriftGröße");
        field->setFocus();
        // Puts the cursor behind the last digit with nothing selected, so that one Backspace turns
        // "20" into "2" and does not clear the field.
        field->end(false);
        QTest::keyClicks(field, QStringLiteral("a-x ."));
        QCOMPARE(field->text(), QStringLiteral("20"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("2"));
        QCOMPARE(*list()->ItemFontSize(0), 2.0);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QString());
        // Empty reads as 0: applied to the items, refused by the slider.
        QCOMPARE(*list()->ItemFontSize(0), 0.0);
        // The slider keeps the last value it accepted, the 2 from before the field was emptied.
        QCOMPARE(child<QSlider>(*form, "Slider1")->value(), 2);

        // Notes the size of the last row at each change of the text. Getting 7 and then 72 shows
        // that the items follow each key, and that the new size is already applied when this later
        // connection is called.
        QList<int> sizes;
        connect(field, &QLineEdit::textChanged, this,
                [&] { sizes << int(*list()->ItemFontSize(3)); });
        QTest::keyClicks(field, QStringLiteral("72"));
        QCOMPARE(sizes, (QList<int>{7, 72}));
        QCOMPARE(child<QSlider>(*form, "Slider1")->value(), 72);
    }

    // Each row starts from size 20 and sets the text in one go. The items take 0 to 32767 here,
    // the slider only 1 to 200: 201 reaches the items but leaves the slider at 20, and 40000
    // changes neither.
    void sizeValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("itemSize"); // -1: left as it was
        QTest::addColumn<int>("slider");
        QTest::newRow("empty") << "" << 0 << 20;
        QTest::newRow("1") << "1" << 1 << 1;
        QTest::newRow("200") << "200" << 200 << 200;
        QTest::newRow("201") << "201" << 201 << 20;
        QTest::newRow("32767") << "32767" << 32767 << 20;
        QTest::newRow("40000") << "40000" << -1 << 20;
        // setText() brings in what typing cannot: the number is read up to the first character
        // that is no digit, so "36x9" counts as 36.
        QTest::newRow("digits then junk") << "36x9" << 36 << 36;
    }
    void sizeValues()
    {
        QFETCH(QString, text);
        QFETCH(int, itemSize);
        QFETCH(int, slider);
        // Read before the text is set, as the expected value for the rows marked -1.
        const double before = *list()->ItemFontSize(1);
        child<QLineEdit>(*form, "SchriftGröße")->setText(text);
        for (int i = 0; i < list()->ListCount(); ++i)
            QCOMPARE(*list()->ItemFontSize(i), itemSize < 0 ? before : double(itemSize));
        QCOMPARE(child<QSlider>(*form, "Slider1")->value(), slider);
        // Whatever the size, the list still paints: the selected first row
        // its highlight, and the next row its text where that row is in view.
        QListView *v = list()->view();
        const QImage shot = v->viewport()->grab().toImage();
        // At a large size a row is taller than the list. Cutting it to the viewport keeps the
        // pixels read below inside the picture.
        const QRect first = v->visualRect(v->model()->index(0, 0)) & v->viewport()->rect();
        QVERIFY(!first.isEmpty());
        // One pixel in from the corner is background, not text. The Active colours apply because
        // open() has made the window active.
        QCOMPARE(shot.pixelColor(first.topLeft() + QPoint(1, 1)),
                 v->palette().color(QPalette::Active, QPalette::Highlight));
        const QRect second = v->visualRect(v->model()->index(1, 0)) & v->viewport()->rect();
        // Empty when the first row fills the whole view; there is then nothing of the second row
        // to check.
        if (!second.isEmpty()) {
            const QColor base = v->palette().color(QPalette::Active, QPalette::Base);
            // Counts the pixels that differ from the background. One is enough, since at size 0 or
            // 1 hardly more may be drawn.
            int ink = 0;
            for (int y = second.top(); y <= second.bottom(); ++y)
                for (int x = second.left(); x <= second.right(); ++x)
                    ink += shot.pixelColor(x, y) != base;
            QVERIFY2(ink > 0, "the second row is blank");
        }
    }

    void sliderWritesTheField()
    {
        auto *slider = child<QSlider>(*form, "Slider1");
        slider->setFocus();
        // Goes the whole way round: the slider writes the field, and the field's new text sets the
        // size of each item.
        slider->setValue(36);
        QCOMPARE(child<QLineEdit>(*form, "SchriftGröße")->text(), QStringLiteral("36"));
        for (int i = 0; i < list()->ListCount(); ++i)
            QCOMPARE(*list()->ItemFontSize(i), 36.0);
        // One page step is 10 and one arrow step 1: 36 becomes 46, then 45.
        QTest::keyClick(slider, Qt::Key_PageUp);
        QCOMPARE(child<QLineEdit>(*form, "SchriftGröße")->text(), QStringLiteral("46"));
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(child<QLineEdit>(*form, "SchriftGröße")->text(), QStringLiteral("45"));
    }

    void styleBoxes()
    {
        // The order in the lists below is italic, bold, underline, strike-out; prop2 is the bold
        // box and prop1 the italic one.
        auto styles = [&](int i) {
            const QFont f = *list()->ItemFont(i);
            return QList<bool>{f.italic(), f.bold(), f.underline(), f.strikeOut()};
        };
        QTest::mouseClick(child<QCheckBox>(*form, "prop2"), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(styles(i), (QList<bool>{false, true, false, false}));
        // The second box has to add to the first: bold stays while italic joins it.
        QTest::mouseClick(child<QCheckBox>(*form, "prop1"), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(styles(i), (QList<bool>{true, true, false, false}));
        QTest::mouseClick(child<QCheckBox>(*form, "prop3"), Qt::LeftButton);
        QTest::mouseClick(child<QCheckBox>(*form, "prop4"), Qt::LeftButton);
        QCOMPARE(styles(2), (QList<bool>{true, true, true, true}));
        // A second click on each box takes its style away again, which leaves the plain font.
        for (const char *b : {"prop1", "prop2", "prop3", "prop4"})
            QTest::mouseClick(child<QCheckBox>(*form, b), Qt::LeftButton);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(styles(i), (QList<bool>{false, false, false, false}));
    }

    void styleBoxOnEmptyList()
    {
        QTest::mouseClick(child<QRadioButton>(*form, "PrinterFonts"), Qt::LeftButton);
        // With no items there is no font to change; the box must still take its tick.
        QTest::mouseClick(child<QCheckBox>(*form, "prop2"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(*form, "prop2")->isChecked());
        QCOMPARE(list()->ListCount(), 0);
    }

    void refillShowsTheListsOwnSizeAndStyle()
    {
        child<QLineEdit>(*form, "SchriftGröße")->setText(QStringLiteral("48"));
        QTest::mouseClick(child<QCheckBox>(*form, "prop2"), Qt::LeftButton);
        QVERIFY(list()->ItemFont(0)->bold());
        // The button is already checked, yet a click on it fills the list anew.
        QTest::mouseClick(child<QRadioButton>(*form, "ScreenFonts"), Qt::LeftButton);
        // After the refill the items have the list's own 13.5 points and no bold, while the field
        // still says 48 and the box is still ticked: the controls are not applied to new items by
        // themselves.
        QCOMPARE(*list()->ItemFontSize(0), 13.5);
        QVERIFY(!list()->ItemFont(0)->bold());
        // The family asked for keeps its leading blanks, as the table gave it; only the displayed
        // name is trimmed.
        QCOMPARE(list()->ItemFont(0)->families().value(0), QStringLiteral("  DejaVu Sans"));
        QCOMPARE(child<QLineEdit>(*form, "SchriftGröße")->text(), QStringLiteral("48"));
        QVERIFY(child<QCheckBox>(*form, "prop2")->isChecked());
    }

    // What a user sees: even items red, odd ones not, the selection
    // highlighted, the top panel light grey.
    void screenshotPixels()
    {
        const QImage shot = form->grab().toImage();
        QListView *v = list()->view();
        const QPoint origin = v->viewport()->mapTo(form.get(), QPoint(0, 0));
        // Counts pure red and the darker or slightly blended shades of it. A glyph edge mixed half
        // with white, about (255, 128, 128), is left out.
        auto redPixels = [&](int row) {
            const QRect r = v->visualRect(v->model()->index(row, 0)).translated(origin);
            int n = 0;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    n += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                }
            return n;
        };
        QCOMPARE(redPixels(0), 0); // selected: drawn in the highlight text colour
        QCOMPARE(redPixels(1), 0);
        // Well above a few stray pixels, so a row really drawn in red is needed to pass.
        QVERIFY(redPixels(2) > 50);
        QCOMPARE(redPixels(3), 0);
        const QRect first = v->visualRect(v->model()->index(0, 0)).translated(origin);
        QCOMPARE(shot.pixelColor(first.left() + 2, first.center().y()),
                 v->palette().color(QPalette::Active, QPalette::Highlight));
        const QWidget *panel = child<QWidget>(*form, "SSPanel1");
        // A bare spot below the buttons: the panel is 89 pixels high, so its bottom is 88 and the
        // point lies at 82, while Command5 ends at 80.
        QCOMPARE(shot.pixelColor(panel->geometry().center().x(), panel->geometry().bottom() - 6),
                 QColor(192, 192, 192));
        // Kept for looking at by eye; nothing depends on whether it could be written.
        shot.save(QDir::temp().filePath(QStringLiteral("glyphora-hauptform.png")));
    }

    // The print server may take seconds to answer: the window shows it is busy
    // from the moment "Drucker" is clicked.
    void busyWhilePrinterTableIsRead()
    {
        // Three states: empty while the printer source has not been called, BlankCursor if it was
        // called with no override cursor set, otherwise the shape shown at that moment.
        std::optional<Qt::CursorShape> during;
        Hauptform::Sources s = sources(kScreen, {});
        s.printer = [&during] {
            const QCursor *c = QGuiApplication::overrideCursor();
            during = c ? c->shape() : Qt::BlankCursor;
            return std::make_unique<NamedFontTable>(QStringList{QStringLiteral("DejaVu Serif")});
        };
        // Built by hand because open() takes only lists of names, but in the same order: old
        // window, font layer, new window.
        form.reset();
        fontLayer = std::make_unique<FontLayer>();
        form = std::make_unique<Hauptform>(*fontLayer, std::move(s), &launcher);
        form->load();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get(), 20000));
        QVERIFY(!during); // the printer is not asked at start
        QTest::mouseClick(child<QRadioButton>(*form, "PrinterFonts"), Qt::LeftButton);
        QCOMPARE(during, std::optional<Qt::CursorShape>(Qt::WaitCursor));
        // The busy cursor has to be taken back once the table is read, or it would stay over the
        // whole application.
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(list()->ListCount(), 1);
    }

    // Ctrl+F, typing, F3, Enter, Shift+F3 and Escape, as a user finds a font;
    // the name field and the status panel follow, and no control moves.
    void findBox()
    {
        // Replaces the window init() has opened; the row numbers below follow the sorted order of
        // these five names.
        open({QStringLiteral("Beta"), QStringLiteral("Gamma MONO"), QStringLiteral("Alpha Mono"),
              QStringLiteral("Schrift Größe"), QStringLiteral("DejaVu Sans Mono")});
        // Alpha Mono, Beta, DejaVu Sans Mono, Gamma MONO, Schrift Größe
        QList<QRect> before;
        // Taken before the box is opened. The two lists run in step, and the loop near the end
        // compares them by index.
        const QList<QWidget *> controls = form->findChildren<QWidget *>();
        for (QWidget *w : controls)
            before << w->geometry();

        QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
        auto *box = form->findChild<QLineEdit *>(QStringLiteral("FindBox"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible() && box->hasFocus());
        const QRect over(box->mapTo(form.get(), QPoint(0, 0)), box->size());
        // Both rectangles are mapped to the window's coordinates first. The box lies over the
        // list, which is how it can appear without moving a control.
        QVERIFY(QRect(list()->view()->viewport()->mapTo(form.get(), QPoint(0, 0)),
                      list()->view()->viewport()->size()).contains(over));

        QTest::keyClicks(box, QStringLiteral("mono"));
        QCOMPARE(name(), QStringLiteral("Alpha Mono")); // the current item matches: it stays
        QCOMPARE(status(), QStringLiteral("1. von 5"));
        // Going on starts behind the current row: from 0 to 2, then 3 by Enter, then past row 4,
        // which has no "mono", round to 0. Shift+F3 goes back round the start to 3.
        QTest::keyClick(box, Qt::Key_F3);
        QCOMPARE(name(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(status(), QStringLiteral("3. von 5"));
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(name(), QStringLiteral("Gamma MONO"));
        QTest::keyClick(box, Qt::Key_F3); // round the end
        QCOMPARE(name(), QStringLiteral("Alpha Mono"));
        QTest::keyClick(box, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(name(), QStringLiteral("Gamma MONO"));
        QCOMPARE(list()->ListIndex(), 3);

        box->clear();
        // Capitals, "O" for "ö" and "SS" for "ß" all have to match, so the comparison ignores case
        // and accents and spells out the sharp s.
        QTest::keyClicks(box, QStringLiteral("GROSSE"));
        QCOMPARE(name(), QStringLiteral("Schrift Größe"));
        QCOMPARE(status(), QStringLiteral("5. von 5"));
        QTest::keyClicks(box, QStringLiteral("xyz")); // no match: the item stays
        QCOMPARE(name(), QStringLiteral("Schrift Größe"));

        // The box itself is left out, since it may already be among the controls and is placed
        // when it opens.
        for (qsizetype i = 0; i < controls.size(); ++i)
            if (controls[i] != box)
                QCOMPARE(controls[i]->geometry(), before[i]);

        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(!box->isVisible());
        QTRY_VERIFY(list()->view()->hasFocus());
        // Escape closes the box but keeps what was found: row 4, shown above as "5. von 5".
        QCOMPARE(list()->ListIndex(), 4);
    }

    void minimiseWithoutTrayOnlyMinimises()
    {
        // With a tray present the button may act differently, so this case is tested only without
        // one.
        if (form->tray() && QSystemTrayIcon::isSystemTrayAvailable())
            QSKIP("a tray is present");
        QTest::mouseClick(child<QPushButton>(*form, "Command4"), Qt::LeftButton);
        QTRY_VERIFY(form->isMinimized());
        // Qt still calls a minimised window visible, so this tells minimising from hiding, which
        // without a tray would leave the user no way back.
        QVERIFY(form->isVisible());
        form->Restore();
        QTRY_VERIFY(!form->isMinimized());
        QCOMPARE(list()->ListIndex(), 0);
    }

    void doubleClickHandsOverTheShownName()
    {
        launcher.started.clear();
        QListView *v = list()->view();
        const QRect r = v->visualRect(v->model()->index(2, 0));
        // A plain click comes first, as from a real mouse, and selects the row the button below
        // will hand over.
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseClick(child<QPushButton>(*form, "Command5"), Qt::LeftButton);
        // Handed over once the row's renderer has named the face it drew.
        QTRY_COMPARE(launcher.started.size(), 2);
        QCOMPARE(launcher.started[0], launcher.started[1]);
        // The arguments are joined because the test asks only that the name is handed over, not in
        // which place.
        QVERIFY(launcher.started[0].join(' ').contains(QStringLiteral("DejaVu Sans Mono")));
    }
};

QTEST_MAIN(TestHauptform)
#include "tst_hauptform.moc"
