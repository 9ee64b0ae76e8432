// The font list's members as the window's handlers use them: indexes out of
// range fail without harm, insertion carries attributes along, repainting
// waits for Redraw, texts come back exactly, screen readers read the items.

#include "catalogue/findbox.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/rowrenderer.h"

#include <QAbstractItemDelegate>
#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace glyphora;

namespace {

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

QStringList allTexts(const FontList &list)
{
    QStringList out;
    for (int i = 0; i < list.ListCount(); ++i)
        out << list.List(i).value_or(QStringLiteral("<unreadable>"));
    return out;
}

using Member = std::function<bool(FontList &, int)>;

// A row of the list painted by its delegate, black on white, into an image
// with a row's height of room above and below it and some to the right.
struct PaintedRow {
    QImage image;
    QRect row;
};

PaintedRow paintRow(const FontList &list, int row)
{
    const QListView *view = list.view();
    const QModelIndex index = view->model()->index(row, 0);
    QAbstractItemDelegate *delegate = view->itemDelegate();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    opt.state &= ~QStyle::State_HasFocus;
    opt.palette.setColor(QPalette::Text, Qt::black);
    const QSize hint = delegate->sizeHint(opt, index);
    opt.rect = QRect(0, hint.height(), 300, hint.height());
    QImage image(400, 3 * hint.height(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    delegate->paint(&p, opt, index);
    p.end();
    return {image, opt.rect};
}

// Pixels inside (or outside) r that are not white; dark: clearly ink.
int inkPixels(const QImage &image, const QRect &r, bool inside, bool dark = false)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (r.contains(x, y) != inside)
                continue;
            const QColor c = image.pixelColor(x, y);
            const int away = 3 * 255 - c.red() - c.green() - c.blue();
            n += dark ? away > 240 : away > 0;
        }
    return n;
}

} // namespace

Q_DECLARE_METATYPE(Member)

class TestFontList : public QObject
{
    Q_OBJECT
private slots:
    void outOfRangeFailsSkippably_data();
    void outOfRangeFailsSkippably();
    void insertItemMovesLaterItemsAndAttributes();
    void unwrittenAttributesFallBackToTheList();
    void clearDropsItemsAndAttributes();
    void redrawHoldsPaintingBack();
    void textsComeBackExactly_data();
    void textsComeBackExactly();
    void accessibleNamesAreTheFontNames();
    void selectedRowBecomesCurrent();
    void eventsReportUserActionsOnly();
    void scrollsSidewaysWhenRowsAreWider();
    void pagedPastRowsAreNotDrawn();
    void symbolFacesNameInTheListFont_data();
    void symbolFacesNameInTheListFont();
    void descriptionTellsWhatTheNameCannot_data();
    void descriptionTellsWhatTheNameCannot();
    void findFolds_data();
    void findFolds();
};

void TestFontList::outOfRangeFailsSkippably_data()
{
    QTest::addColumn<Member>("member");
    QTest::addColumn<int>("index");

    const std::pair<const char *, Member> members[] = {
        {"List", [](FontList &l, int i) { return l.List(i).has_value(); }},
        {"InsertItem", [](FontList &l, int i) { return l.InsertItem(i, MakeItemText("X")); }},
        {"ListIndex", [](FontList &l, int i) { return l.setListIndex(i); }},
        {"ItemMark", [](FontList &l, int i) { return l.setItemMark(i, 2); }},
        {"ItemFontBold", [](FontList &l, int i) { return l.setItemFontBold(i, true); }},
        {"ItemFontItalic", [](FontList &l, int i) { return l.setItemFontItalic(i, true); }},
        {"ItemFontName", [](FontList &l, int i) { return l.setItemFontName(i, "DejaVu Sans"); }},
        {"ItemFontSize", [](FontList &l, int i) { return l.setItemFontSize(i, 30); }},
        {"ItemFontStrikethru", [](FontList &l, int i) { return l.setItemFontStrikethru(i, true); }},
        {"ItemFontUnderline", [](FontList &l, int i) { return l.setItemFontUnderline(i, true); }},
        {"ItemForeColor", [](FontList &l, int i) { return l.setItemForeColor(i, 0xff); }},
        {"read ItemMark", [](FontList &l, int i) { return l.ItemMark(i).has_value(); }},
        {"read ItemFont", [](FontList &l, int i) { return l.ItemFont(i).has_value(); }},
        {"read ItemForeColor", [](FontList &l, int i) { return l.ItemForeColor(i).has_value(); }},
    };
    // The list holds three items. InsertItem may take index 3 (append), so
    // its first bad index is 4; ListIndex takes -1 (no selection).
    for (const auto &[name, member] : members) {
        const bool insert = QByteArray(name) == "InsertItem";
        const bool index = QByteArray(name) == "ListIndex";
        const QList<int> bad = {index ? -2 : -1, insert ? 4 : 3, 100, 32767, -32768};
        for (int i : bad)
            QTest::addRow("%s(%d)", name, i) << member << i;
    }
}

void TestFontList::outOfRangeFailsSkippably()
{
    QFETCH(Member, member);
    QFETCH(int, index);
    FontLayer fontLayer;
    FontList list(fontLayer);
    for (const char *n : {"A", "B", "C"})
        list.AddItem(MakeItemText(n));
    list.setListIndex(1);
    QVERIFY(!member(list, index));
    QCOMPARE(allTexts(list), QStringList({MakeItemText("A"), MakeItemText("B"), MakeItemText("C")}));
    QCOMPARE(list.ListIndex(), 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(list.ItemMark(i), std::optional<int>(0));
}

void TestFontList::insertItemMovesLaterItemsAndAttributes()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    for (const char *n : {"A", "B", "C"})
        list.AddItem(MakeItemText(n));
    QVERIFY(list.setItemForeColor(1, 0x0000ff));
    QVERIFY(list.setItemFontBold(1, true));
    QVERIFY(list.setItemFontName(2, "DejaVu Serif"));
    QVERIFY(list.setItemFontSize(2, 31));
    QVERIFY(list.setItemFontItalic(2, true));
    QVERIFY(list.setItemMark(2, 2));

    QVERIFY(list.InsertItem(1, MakeItemText("X")));
    QCOMPARE(allTexts(list),
             QStringList({MakeItemText("A"), MakeItemText("X"), MakeItemText("B"), MakeItemText("C")}));
    // The newcomer has nothing of its own; B and C took theirs along.
    QCOMPARE(list.ItemForeColor(1), list.ItemForeColor(0));
    QCOMPARE(list.ItemFont(1), list.ItemFont(0));
    QCOMPARE(list.ItemMark(1), std::optional<int>(0));
    QCOMPARE(list.ItemForeColor(2), std::optional<QColor>(QColor(255, 0, 0)));
    QVERIFY(list.ItemFont(2)->bold());
    QCOMPARE(list.ItemFont(3)->families().value(0), QStringLiteral("DejaVu Serif"));
    QCOMPARE(list.ItemFont(3)->pointSize(), 31);
    QVERIFY(list.ItemFont(3)->italic());
    QCOMPARE(list.ItemMark(3), std::optional<int>(2));

    QVERIFY(list.InsertItem(4, MakeItemText("Z"))); // at the count: appends
    QCOMPARE(list.List(4), std::optional<QString>(MakeItemText("Z")));
    QVERIFY(list.InsertItem(0, MakeItemText("0")));
    QCOMPARE(list.ItemMark(4), std::optional<int>(2));
}

void TestFontList::unwrittenAttributesFallBackToTheList()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.AddItem(MakeItemText("A"));
    const QFont own = list.listFont();
    QCOMPARE(own.pointSizeF(), 13.5);
    QCOMPARE(own.weight(), QFont::Normal);
    QVERIFY(!own.italic() && !own.underline() && !own.strikeOut());
    const QFont item = *list.ItemFont(0);
    QCOMPARE(item.families().value(0), own.families().value(0));
    QCOMPARE(item.pointSizeF(), 13.5);
    QVERIFY(!item.bold() && !item.italic() && !item.underline() && !item.strikeOut());
    QCOMPARE(list.ItemForeColor(0), std::optional<QColor>(list.palette().color(QPalette::Text)));

    // Colour numbers are 0x00BBGGRR.
    QVERIFY(list.setItemForeColor(0, 0x00804020));
    QCOMPARE(list.ItemForeColor(0), std::optional<QColor>(QColor(0x20, 0x40, 0x80)));
    QVERIFY(list.setItemFontUnderline(0, true));
    QVERIFY(list.setItemFontStrikethru(0, true));
    QVERIFY(list.ItemFont(0)->underline());
    QVERIFY(list.ItemFont(0)->strikeOut());
}

void TestFontList::clearDropsItemsAndAttributes()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.AddItem(MakeItemText("A"));
    list.setItemFontBold(0, true);
    list.setItemMark(0, 2);
    list.setListIndex(0);
    list.Clear();
    QCOMPARE(list.ListCount(), 0);
    QCOMPARE(list.ListIndex(), -1);
    list.AddItem(MakeItemText("B"));
    QVERIFY(!list.ItemFont(0)->bold());
    QCOMPARE(list.ItemMark(0), std::optional<int>(0));
}

void TestFontList::redrawHoldsPaintingBack()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    PaintCounter counter;
    list.view()->viewport()->installEventFilter(&counter);

    list.setRedraw(false);
    QVERIFY(!list.Redraw());
    for (int i = 0; i < 50; ++i)
        list.AddItem(MakeItemText(QString::number(i)));
    list.setItemForeColor(0, 0xff);
    list.setListIndex(0);
    list.view()->viewport()->update();
    QTest::qWait(50);
    QCOMPARE(counter.paints, 0);
    QCOMPARE(list.ListCount(), 50);

    list.setRedraw(true);
    QVERIFY(list.Redraw());
    QTRY_VERIFY(counter.paints > 0);
    QCOMPARE(list.ListIndex(), 0);
    QCOMPARE(list.view()->currentIndex().row(), 0);
    QVERIFY(list.view()->visualRect(list.view()->model()->index(0, 0)).isValid());
}

void TestFontList::textsComeBackExactly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inked"); // whether the text draws anything
    QTest::newRow("item text") << MakeItemText("Arial") << true;
    QTest::newRow("two line breaks") << QStringLiteral("A\r\n\r\nB") << true;
    QTest::newRow("lone LF and CR") << QStringLiteral("A\nB\rC") << true;
    QTest::newRow("breaks only") << QStringLiteral("\r\n\n\r\r\n\n") << false;
    QTest::newRow("blanks kept") << QStringLiteral("  A  \r\n  ") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("non-Latin") << QStringLiteral("明朝 𐐨\r\nΩ") << true;
}

void TestFontList::textsComeBackExactly()
{
    QFETCH(QString, text);
    QFETCH(bool, inked);
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.AddItem(text);
    QVERIFY(list.InsertItem(0, text));
    QCOMPARE(list.List(0), std::optional<QString>(text));
    QCOMPARE(list.List(1), std::optional<QString>(text));
    // Painting a text with stray breaks stays inside its row, marked or not,
    // at the list's size and at a large one.
    list.setItemMark(1, UserMark);
    list.setItemFontSize(1, 40);
    for (int row : {0, 1}) {
        const PaintedRow painted = paintRow(list, row);
        QCOMPARE(inkPixels(painted.image, painted.row, false), 0);
        if (inked || row == 1) // the mark draws too
            QVERIFY(inkPixels(painted.image, painted.row, true, true) > 20);
    }
}

// A screen reader reads each item by its font's name; the sample, the same
// for every item, is not read as its description. The heading names the list.
void TestFontList::accessibleNamesAreTheFontNames()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    struct Row { QString text, name; };
    const QList<Row> rows = {
        {MakeItemText("Arial"), "Arial"},
        {MakeItemText("  Courier New"), "Courier New"},
        {MakeItemText("明朝"), "明朝"},
        {QStringLiteral(" no break "), "no break"},
        {QStringLiteral("A\r\nB\r\nC"), "A"},
        // Texts near the catalogue's own shape, which the list keeps apart.
        {MakeItemText("A\r\nB"), "A"},
        {MakeItemText("X\r"), "X\r"},
        {"Y" + SampleText, "Y" + SampleText},
        {MakeItemText("Z") + " ", "Z"},
    };
    for (const Row &r : rows)
        list.AddItem(r.text);
    list.setCaption(QStringLiteral("Installierte Bildschirmschriften"));
    list.resize(400, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list.view());
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Installierte Bildschirmschriften"));
    QCOMPARE(iface->childCount(), int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        QVERIFY(child);
        QCOMPARE(child->text(QAccessible::Name), rows[i].name);
        QVERIFY2(!child->text(QAccessible::Description).contains(SampleText.first(10)),
                 qPrintable(child->text(QAccessible::Description)));
        // What the list stores and returns stays whole.
        QCOMPARE(*list.List(i), rows[i].text);
    }
    list.setCaption(QStringLiteral("Installierte Druckerschriften"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Installierte Druckerschriften"));
}

// A row selected the way a screen reader selects it (the selection alone,
// not the current item) becomes the current item and reports one click.
void TestFontList::selectedRowBecomesCurrent()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    for (const char *n : {"A", "B", "C"})
        list.AddItem(MakeItemText(n));
    list.setListIndex(0);
    QSignalSpy clicks(&list, &FontList::Click);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list.view());
    QVERIFY(iface && iface->tableInterface());
    QVERIFY(iface->tableInterface()->selectRow(2));
    QCOMPARE(list.ListIndex(), 2);
    QCOMPARE(clicks.count(), 1);
    // Setting the index from code is no click, whatever it selects.
    list.setListIndex(1);
    QCOMPARE(clicks.count(), 1);
}

void TestFontList::eventsReportUserActionsOnly()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    for (const char *n : {"A", "B", "C"})
        list.AddItem(MakeItemText(n));
    list.resize(400, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy click(&list, &FontList::Click);
    QSignalSpy dbl(&list, &FontList::DblClick);
    QSignalSpy press(&list, &FontList::MouseDown);

    list.setListIndex(0); // the program's own choice is no click
    QCOMPARE(click.count(), 0);

    QListView *view = list.view();
    const QPoint second = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, second);
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(click.count(), 1);
    QCOMPARE(press.count(), 1);
    QCOMPARE(press[0][0].toInt(), 1);
    QCOMPARE(press[0][1].toInt(), 1);
    QCOMPARE(press[0][2].toDouble(), double(second.x()));

    const QPoint third = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::ControlModifier, third);
    QCOMPARE(press.count(), 2);
    QCOMPARE(press[1][0].toInt(), 2);
    QCOMPARE(press[1][1].toInt(), 2);
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::ControlModifier, third);

    // A double-click is a click followed by the second press.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(dbl.count(), 1);
}

// Large samples are wider than the view: the list scrolls sideways as far as
// the widest row reaches, and no further once the rows fit again.
void TestFontList::scrollsSidewaysWhenRowsAreWider()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(541, 285);
    const QString face = QStringLiteral("DejaVu Sans");
    for (int i = 0; i < 5; ++i) {
        list.AddItem(MakeItemText(face));
        list.setItemFontName(i, face);
    }
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QScrollBar *bar = list.view()->horizontalScrollBar();
    QTest::qWait(50);
    QCOMPARE(bar->maximum(), 0); // 13.5 points fit

    for (int i = 0; i < 5; ++i)
        list.setItemFontSize(i, 72);
    QFont big(face);
    big.setPixelSize(96);
    const double sample = QFontMetricsF(big).horizontalAdvance(SampleText);
    const int viewport = list.view()->viewport()->width();
    // As wide as the sample once its picture has come from a renderer.
    QTRY_VERIFY2_WITH_TIMEOUT(bar->maximum() + viewport >= sample,
                              qPrintable(QStringLiteral("%1 + %2 < %3")
                                             .arg(bar->maximum()).arg(viewport).arg(sample)), 20000);
    QVERIFY(bar->isVisible());

    // Dark pixels of the first row between these columns from the right edge.
    const auto inkFromRight = [&](int from, int to) {
        const QImage img = list.view()->viewport()->grab().toImage();
        const QRect row = list.view()->visualRect(list.view()->model()->index(0, 0));
        int n = 0;
        for (int y = std::max(0, row.top()); y <= std::min(img.height() - 1, row.bottom()); ++y)
            for (int x = img.width() - to; x < img.width() - from; ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    // The sample runs out of the view, and scrolled to the end its last digit
    // shows, the row's margin after it.
    QVERIFY(inkFromRight(0, 8) > 0);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(inkFromRight(10, 70) > 50);
    QCOMPARE(inkFromRight(0, 8), 0);

    for (int i = 0; i < 5; ++i)
        list.setItemFontSize(i, 10);
    QTRY_COMPARE(bar->maximum(), 0);
}

void TestFontList::symbolFacesNameInTheListFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("symbols");
    QTest::addColumn<QString>("package");
    QTest::newRow("dingbats") << QStringLiteral("D050000L") << true << QStringLiteral("fonts-urw-base35");
    QTest::newRow("Greek for Latin") << QStringLiteral("Standard Symbols PS") << true << QStringLiteral("fonts-urw-base35");
    QTest::newRow("text face") << QStringLiteral("DejaVu Sans") << false << QStringLiteral("fonts-dejavu-core");
    QTest::newRow("Type 1 text face") << QStringLiteral("Nimbus Sans") << false << QStringLiteral("fonts-urw-base35");
    // Qt counts it a symbol font, but its letters are letters.
    QTest::newRow("math face") << QStringLiteral("Noto Sans Math") << false << QStringLiteral("fonts-noto-core");
}

// The name line is drawn in the list's own font exactly when the face's
// letters are symbols; the sample stays in the face either way.
void TestFontList::symbolFacesNameInTheListFont()
{
    QFETCH(QString, family);
    QFETCH(bool, symbols);
    QFETCH(QString, package);
    if (!QFontDatabase::families().contains(family)
        && !QFontDatabase::families().contains(family + QStringLiteral(" [urw]")))
        QFAIL(qPrintable(family + QStringLiteral(" is not installed (Debian: ") + package + u')'));
    // Rows of one list: the item in its face, and the same text in the list's font.
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(541, 285);
    list.AddItem(MakeItemText(family));
    list.AddItem(MakeItemText(family));
    list.setItemFontName(0, family);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Drawn in its face once a renderer has drawn it: the sample in view.
    QImage img;
    QRect r0, r1;
    const auto sampleInk = [&] {
        img = list.view()->viewport()->grab().toImage();
        r0 = list.view()->visualRect(list.view()->model()->index(0, 0));
        r1 = list.view()->visualRect(list.view()->model()->index(1, 0));
        int n = 0;
        for (int y = r0.top() + r0.height() / 2; y <= r0.bottom(); ++y)
            for (int x = r0.left(); x <= r0.right(); ++x)
                n += qGray(img.pixel(x, y)) < 100;
        return n;
    };
    QVERIFY(QTest::qWaitFor([&] { return sampleInk() > 50; }, 20000));
    const int half = r0.height() / 2;
    const auto line = [&](const QRect &row, int which) {
        return img.copy(QRect(row.left(), row.top() + which * half, row.width(), half));
    };
    QCOMPARE(line(r0, 0) == line(r1, 0), symbols); // the name line
    QVERIFY(line(r0, 1) != line(r1, 1));            // the sample line
}

void TestFontList::descriptionTellsWhatTheNameCannot_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("package");
    QTest::newRow("text face") << QStringLiteral("DejaVu Sans") << QString() << QStringLiteral("fonts-dejavu-core");
    QTest::newRow("dingbats") << QStringLiteral("D050000L") << QStringLiteral("Symbolschrift")
                              << QStringLiteral("fonts-urw-base35");
    QTest::newRow("Greek for Latin") << QStringLiteral("Standard Symbols PS") << QStringLiteral("Symbolschrift")
                                     << QStringLiteral("fonts-urw-base35");
    // Qt counts it a symbol font, but its letters are letters.
    QTest::newRow("math face") << QStringLiteral("Noto Sans Math") << QString() << QStringLiteral("fonts-noto-core");
}

// The item's description says what its drawn row shows and its name does not.
void TestFontList::descriptionTellsWhatTheNameCannot()
{
    QFETCH(QString, family);
    QFETCH(QString, description);
    QFETCH(QString, package);
    if (!QFontDatabase::families().contains(family)
        && !QFontDatabase::families().contains(family + QStringLiteral(" [urw]")))
        QFAIL(qPrintable(family + QStringLiteral(" is not installed (Debian: ") + package + u')'));
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(541, 285);
    list.AddItem(MakeItemText(family));
    list.setItemFontName(0, family);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QAccessibleInterface *item = QAccessible::queryAccessibleInterface(list.view())->child(0);
    QVERIFY(item);
    // The description follows the renderer's answer for the row in view.
    QVERIFY(QTest::qWaitFor([&] { return list.renderer()->shown(family).has_value(); }, 20000));
    QCOMPARE(item->text(QAccessible::Description), description);
}

void TestFontList::findFolds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("case") << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("mONO") << true;
    QTest::newRow("umlaut as its vowel") << QStringLiteral("Schrift Größe") << QStringLiteral("grosse") << true;
    QTest::newRow("umlaut typed") << QStringLiteral("Grosse Schrift") << QStringLiteral("größe") << true;
    QTest::newRow("capital umlaut") << QStringLiteral("Übel Sans") << QStringLiteral("ubel") << true;
    QTest::newRow("accent") << QStringLiteral("Café Serif") << QStringLiteral("CAFE") << true;
    QTest::newRow("inside the name") << QStringLiteral("Noto Sans Mono CJK") << QStringLiteral("s mo") << true;
    QTest::newRow("not there") << QStringLiteral("DejaVu Sans") << QStringLiteral("mono") << false;
}
void TestFontList::findFolds()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    QCOMPARE(FoldForFind(name).contains(FoldForFind(typed)), found);
}

void TestFontList::pagedPastRowsAreNotDrawn()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(541, 285);
    const QString face = QStringLiteral("DejaVu Sans");
    for (int i = 0; i < 400; ++i) {
        list.AddItem(MakeItemText(QStringLiteral("Zeile %1").arg(i, 3, 10, QChar(u'0'))));
        list.setItemFontName(i, face);
    }
    // Renderers still reading the fonts while the list is paged through.
    QTemporaryDir dir;
    const QString go = dir.filePath(QStringLiteral("go")), asked = dir.filePath(QStringLiteral("asked"));
    list.renderer()->setProgram(QStringLiteral(GLYPHORA_TEST_SUPPORT "/held-render.py"),
                                {RowRenderer::DefaultProgram(), go, asked});
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QListView *view = list.view();
    const auto rowAt = [&](int y) { return view->indexAt(QPoint(1, y)).row(); };
    for (int page = 0; page < 12; ++page) {
        QTest::keyClick(view, Qt::Key_PageDown);
        QTest::qWait(20);
    }
    const int first = rowAt(1), last = rowAt(view->viewport()->height() - 1);
    const int perPage = last - first + 1;
    QVERIFY2(first > 6 * perPage, qPrintable(QString::number(first)));
    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(list.renderer()->idle() && QFile::exists(asked), 30000);
    QTest::qWait(400); // the rows warmed after a pause come too
    QTRY_VERIFY_WITH_TIMEOUT(list.renderer()->idle(), 30000);

    QFile log(asked);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList asks = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Each the same request once, however often the rows were painted meanwhile.
    QCOMPARE(QSet<QString>(asks.begin(), asks.end()).size(), asks.size());
    QStringList names;
    for (const QString &ask : asks)
        names << ask.section(u' ', 0, 1);
    QVERIFY(names.size() > perPage);
    // The rows in view first (two renderers log in either order); of those
    // left behind only the page just before, warmed for a step back.
    const QStringList firstAsked = names.mid(0, perPage + 1);
    for (int row = first; row <= last; ++row)
        QVERIFY2(firstAsked.contains(QStringLiteral("Zeile %1").arg(row, 3, 10, QChar(u'0'))),
                 qPrintable(firstAsked.join(u',')));
    for (const QString &name : names) {
        const int row = name.mid(6).toInt();
        QVERIFY2(row >= first - perPage, qPrintable(name));
    }
}

QTEST_MAIN(TestFontList)

#include "tst_fontlist.moc"
