// The catalogue filled from real fontconfig: a private font set of renamed
// DejaVu copies, one of them cut short. Names fontconfig cannot carry (a
// leading blank, two families differing only in case, which Qt merges) are
// covered by font tables written here.

#include "fontfixture.h"

#include "catalogue/fillfontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "catalogue/itemtext.h"
#include "catalogue/selection.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QListView>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::FontFixture;
using glyphora::test::FontSpec;

namespace {

// Each entry names a source file and the family its copy is to carry, then optionally whether it
// is cut short and its foundry. These eight files make seven families, because both "Glyph Twin"
// entries share one name.
const QList<FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Glyph")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Glyph Black")},
    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("8 Glyph Digit")},
    {QStringLiteral("DejaVuSans-Bold.ttf"), QStringLiteral("glyph Bold Case")},
    {QStringLiteral("DejaVuSerif-Bold.ttf"), QStringLiteral("Zeta Glyph")},
    {QStringLiteral("DejaVuSans-Oblique.ttf"), QStringLiteral("Glyph Broken"), true},
    // One family from two foundries: Qt lists "Glyph Twin [URW ]" and "[UKWN]".
    {QStringLiteral("DejaVuSansCondensed.ttf"), QStringLiteral("Glyph Twin"), false, QStringLiteral("URW")},
    {QStringLiteral("DejaVuSerifCondensed.ttf"), QStringLiteral("Glyph Twin"), false, QStringLiteral("UKWN")},
};

// Names in the order the catalogue must show them.
const QStringList kOrdered = {
    QStringLiteral("8 Glyph Digit"), QStringLiteral("Glyph"), QStringLiteral("Glyph Black"),
    QStringLiteral("glyph Bold Case"), QStringLiteral("Glyph Broken"), QStringLiteral("Glyph Twin"),
    QStringLiteral("Zeta Glyph"),
};

// A table whose reads can fail, and that watches the list while it is read.
class WatchedTable : public FontTable
{
public:
    // The list is watched, not owned, so it must outlive every read of the table.
    WatchedTable(QStringList names, const FontList *list) : m_names(std::move(names)), m_list(list) {}
    int FontCount() const override { return int(m_names.size()); }
    std::optional<QString> Fonts(int index) const override
    {
        // overrideCursor() returns null while no override is set, so the pointer is tested before
        // shape() is asked. Both flags latch: one read under the wrong conditions turns them
        // false, and later good reads cannot turn them back.
        const QCursor *c = QGuiApplication::overrideCursor();
        busyWhileRead = busyWhileRead && c && c->shape() == Qt::WaitCursor;
        redrawOffWhileRead = redrawOffWhileRead && !m_list->Redraw();
        // The name "<fails>" stands for an entry that cannot be read. It gives the same answer as
        // an index outside the table, no value rather than an empty name.
        if (index < 0 || index >= m_names.size() || m_names[index] == u"<fails>")
            return std::nullopt;
        return m_names[index];
    }
    // Mutable because Fonts() is const yet has to record what it saw. Both start true and stay so
    // if nothing is read, so they only prove something for a table with entries.
    mutable bool busyWhileRead = true;
    mutable bool redrawOffWhileRead = true;

private:
    QStringList m_names;
    const FontList *m_list;
};

// Cuts the font name out of each item text, which also carries the sample. An item without a value
// gives an empty string, so positions in the result still match the list's rows.
QStringList names(const FontList &list)
{
    QStringList out;
    for (int i = 0; i < list.ListCount(); ++i)
        out << FontNameOf(list.List(i).value_or(QString())).name;
    return out;
}

// Pixels of the rectangle that differ clearly from its background: text drawn.
int inkPixels(const QImage &img, const QRect &r, const QColor &ground)
{
    // Both loops include the last row and column, as QRect's right() and bottom() lie inside the
    // rectangle. The caller must clip the rectangle to the image first.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The comparison yields 0 or 1, which is added to n. On a white ground, a pixel of 215
            // in each channel differs by 3 * 40 = 120 and is not counted; one of 214 differs by
            // 123 and is.
            n += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green())
                     + std::abs(c.blue() - ground.blue()) > 120;
        }
    return n;
}

} // namespace

class TestFontFill : public QObject
{
    Q_OBJECT
public:
    // The fixture is kept by reference and has to outlive the test object.
    explicit TestFontFill(const FontFixture &fx) : m_fx(fx) {}

private slots:
    void initTestCase();
    void screenTableIsTheFontSet();
    void fillFromFontconfig();
    void brokenFontDoesNotBreakPainting();
    void synthetic_data();
    void synthetic();
    void failingEntryAddsNoItem();
    void refillDropsEarlierStyles();
    void busyWhileTheTableIsRead_data();
    void busyWhileTheTableIsRead();

private:
    const FontFixture &m_fx;
};

// Qt Test runs this before the other slots and skips them all if it fails, so a font set that
// could not be built is reported once with its own reason.
void TestFontFill::initTestCase()
{
    if (!m_fx.ok())
        QFAIL(qPrintable(m_fx.error()));
}

void TestFontFill::screenTableIsTheFontSet()
{
    // The order of the names is not under test here, so they are sorted first. Ignoring case puts
    // "glyph Bold Case" between "Glyph Black" and "Glyph Broken", as kOrdered has it.
    QStringList got = ScreenFontNames(FcConfigGetCurrent());
    got.sort(Qt::CaseInsensitive);
    // fontconfig's generic aliases are not faces of their own.
    QCOMPARE(got, kOrdered);
}

void TestFontFill::fillFromFontconfig()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.setCaption(QStringLiteral("Installierte Bildschirmschriften"));
    // Stays empty unless the callback runs, which tells "never called" apart from "called with
    // empty texts".
    std::optional<SelectionTexts> shown;
    int displays = 0;
    const NamedFontTable table(ScreenFontNames(FcConfigGetCurrent()));
    FillFontList(list, table, [&] {
        ++displays;
        shown = CurrentSelection(list);
    });

    QCOMPARE(names(list), kOrdered);
    for (int i = 0; i < list.ListCount(); ++i) {
        QCOMPARE(list.List(i), std::optional<QString>(kOrdered[i] + QStringLiteral("\r\n") + SampleText));
        const QFont face = list.ItemFont(i).value();
        QCOMPARE(face.families().value(0), kOrdered[i]);
        // The written face is one fontconfig resolves, not a fallback; the
        // merged twin draws in one of its foundries' faces.
        QCOMPARE(WithoutFoundry(QFontInfo(face).family()), kOrdered[i]);
        QCOMPARE(face.pointSizeF(), 13.5);
        // Colours go by row position, not by font: rows 0, 2, 4 and 6 are red, while 1, 3 and 5
        // take the palette's text colour.
        QCOMPARE(list.ItemForeColor(i).value(),
                 i % 2 == 0 ? QColor(255, 0, 0) : list.palette().color(QPalette::Text));
    }
    QCOMPARE(list.ListIndex(), 0);
    QVERIFY(list.Redraw());
    QVERIFY(!QGuiApplication::overrideCursor());
    // The callback runs once for the whole fill, not once for each item added or selected.
    QCOMPARE(displays, 1);
    QVERIFY(shown);
    QCOMPARE(shown->name, QStringLiteral("8 Glyph Digit"));
    QCOMPARE(shown->status, QStringLiteral("1. von 7"));
    QCOMPARE(list.Caption(), QStringLiteral("Installierte Bildschirmschriften"));
}

// The cut-short file is listed by fontconfig, but its outlines end early.
// Fill and paint must survive it, at any size; every other row still shows.
void TestFontFill::brokenFontDoesNotBreakPainting()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    FillFontList(list, NamedFontTable(ScreenFontNames(FcConfigGetCurrent())), {});
    // indexOf() gives -1 if the family was not listed at all, and the rest of the test would then
    // prove nothing, hence the check that follows.
    const int broken = int(names(list).indexOf(QStringLiteral("Glyph Broken")));
    QVERIFY(broken >= 0);
    list.resize(545, 600);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QListView *view = list.view();
    for (int size : {14, 60, 200}) {
        for (int i = 0; i < list.ListCount(); ++i)
            list.setItemFontSize(i, size);
        // Each row brought to the top in turn (as far as the view scrolls),
        // the broken one first: the larger rows fill the view one at a time.
        QList<int> rows = {broken};
        for (int i = 0; i < list.ListCount(); ++i)
            if (i != broken)
                rows << i;
        for (int i : rows) {
            const QModelIndex index = view->model()->index(i, 0);
            view->scrollTo(index, QAbstractItemView::PositionAtTop);
            const QImage shot = view->viewport()->grab().toImage();
            // visualRect() is in viewport coordinates, the same as the grabbed image. A row taller
            // than the viewport reaches past its edge, so it is clipped before pixels are read.
            const QRect row = view->visualRect(index) & shot.rect();
            // A row must be visible whole or, if it is too tall, fill the shot. With a shot 500
            // high, a row of 300 needs all 300 and a row of 700 needs 500. This also covers the
            // last rows, which the view cannot scroll to the top.
            QVERIFY2(row.height() >= std::min(shot.height(), view->visualRect(index).height()),
                     qPrintable(names(list)[i]));
            // The selected row has the highlight behind its text. Measured against the base
            // colour, its whole background would count as ink and an undrawn row would pass.
            const QColor ground = i == list.ListIndex() ? list.palette().color(QPalette::Highlight)
                                                        : view->viewport()->palette().color(QPalette::Base);
            QVERIFY2(inkPixels(shot, row, ground) > 100,
                     qPrintable(QStringLiteral("%1 at %2 pt").arg(names(list)[i]).arg(size)));
        }
    }
}

void TestFontFill::synthetic_data()
{
    // Each row must stream its values in this column order: names as the table gives them, names
    // as the list orders them with blanks kept, and the name the selection shows.
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("shownName");

    QTest::newRow("one font") << QStringList{"Glyph"} << QStringList{"Glyph"} << "Glyph";
    // Names equal but for case end up in reverse table order: "Glyph", "GLYPH", "glyph" go in and
    // "glyph", "GLYPH", "Glyph" come out, all ahead of "Zeta Glyph".
    QTest::newRow("differ only in case: later first")
        << QStringList{"Glyph", "Zeta Glyph", "GLYPH", "glyph"}
        << QStringList{"glyph", "GLYPH", "Glyph", "Zeta Glyph"} << "glyph";
    QTest::newRow("leading blanks: ordered without, kept in the text")
        << QStringList{"Zeta Glyph", "  Alpha Glyph", "Glyph"}
        << QStringList{"  Alpha Glyph", "Glyph", "Zeta Glyph"} << "Alpha Glyph";
    QTest::newRow("prefix pair and digit") << QStringList{"Glyph Black", "Glyph", "8 Glyph Digit"}
                                           << QStringList{"8 Glyph Digit", "Glyph", "Glyph Black"}
                                           << "8 Glyph Digit";
    // With nothing expected, synthetic() takes its other branch and does not look at the shown
    // name.
    QTest::newRow("empty table") << QStringList{} << QStringList{} << "";
}

void TestFontFill::synthetic()
{
    QFETCH(QStringList, table);
    QFETCH(QStringList, expected);
    QFETCH(QString, shownName);

    FontLayer fontLayer;

    FontList list(fontLayer);
    std::optional<SelectionTexts> shown;
    FillFontList(list, NamedFontTable(table), [&] { shown = CurrentSelection(list); });
    QStringList texts;
    for (int i = 0; i < list.ListCount(); ++i) {
        texts << list.List(i).value();
        QCOMPARE(list.ItemFont(i)->families().value(0), expected[i]); // the name untrimmed
    }
    QStringList want;
    // The expected texts come from MakeItemText, so the whole item is compared, and a missing or
    // surplus item fails as well.
    for (const QString &n : expected)
        want << MakeItemText(n);
    QCOMPARE(texts, want);
    if (expected.isEmpty()) {
        // An empty fill leaves no row selected, and the display callback is not called.
        QCOMPARE(list.ListIndex(), -1);
        QVERIFY(!shown);
    } else {
        QCOMPARE(list.ListIndex(), 0);
        QVERIFY(shown);
        QCOMPARE(shown->name, shownName);
        QCOMPARE(shown->status, QStringLiteral("1. von %1").arg(expected.size()));
        QCOMPARE(list.ItemForeColor(0), std::optional<QColor>(QColor(255, 0, 0)));
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestFontFill::failingEntryAddsNoItem()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    WatchedTable table({"Zeta Glyph", "<fails>", "Glyph", "<fails>"}, &list);
    FillFontList(list, table, {});
    QCOMPARE(names(list), QStringList({"Glyph", "Zeta Glyph"}));
    // "Zeta Glyph" is entry 0 of the table but row 1 of the list, so this shows that each face
    // stays with its own name through the skipping and the ordering.
    QCOMPARE(list.ItemFont(1)->families().value(0), QStringLiteral("Zeta Glyph"));
    QVERIFY(table.busyWhileRead);
    QVERIFY(table.redrawOffWhileRead);
    QVERIFY(list.Redraw());
    QVERIFY(!QGuiApplication::overrideCursor());
}

// A fill writes only face and colour: sizes and styles set before are gone.
void TestFontFill::refillDropsEarlierStyles()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    FillFontList(list, NamedFontTable({"Glyph", "Zeta Glyph", "Glyph Black"}), {});
    // Every item gets every style, so whichever rows a refill might reuse, a leftover would show.
    for (int i = 0; i < list.ListCount(); ++i) {
        list.setItemFontSize(i, 40);
        list.setItemFontBold(i, true);
        list.setItemFontItalic(i, true);
        list.setItemFontUnderline(i, true);
        list.setItemFontStrikethru(i, true);
        list.setItemForeColor(i, 0x00ff00);
        list.setItemMark(i, 2);
    }
    // Row 2 does not exist after the shorter refill, so the selection cannot simply stay where it
    // was; it has to return to row 0.
    list.setListIndex(2);
    FillFontList(list, NamedFontTable({"Zeta Glyph", "Glyph"}), {});
    QCOMPARE(list.ListCount(), 2);
    QCOMPARE(list.ListIndex(), 0);
    for (int i = 0; i < 2; ++i) {
        const QFont f = *list.ItemFont(i);
        QCOMPARE(f.pointSizeF(), 13.5);
        QVERIFY(!f.bold() && !f.italic() && !f.underline() && !f.strikeOut());
        QCOMPARE(list.ItemMark(i), std::optional<int>(0));
    }
    QCOMPARE(list.ItemForeColor(0), std::optional<QColor>(QColor(255, 0, 0)));
    QCOMPARE(list.ItemForeColor(1), std::optional<QColor>(list.palette().color(QPalette::Text)));
}

void TestFontFill::busyWhileTheTableIsRead_data()
{
    QTest::addColumn<bool>("gives");
    QTest::newRow("table read") << true;
    QTest::newRow("no table (no printer)") << false;
}

// Reading the printer's table asks the print server: the busy cursor must
// already show then, not only once the items go in.
void TestFontFill::busyWhileTheTableIsRead()
{
    QFETCH(bool, gives);
    FontLayer fontLayer;
    FontList list(fontLayer);
    // An item from before the fill. When the source gives no table the list must still end up
    // empty, so this one has to go.
    list.AddItem(MakeItemText(QStringLiteral("Old")));
    // Three outcomes stay distinct: no value means the source was never called, BlankCursor that
    // it was called with no override cursor set, and WaitCursor is the one wanted.
    std::optional<Qt::CursorShape> during;
    // The return type is spelled out because the two returns, nullptr and a pointer to
    // NamedFontTable, would not deduce to one type. Ownership of the table passes to the caller.
    const FontTableSource source = [&]() -> std::unique_ptr<FontTable> {
        const QCursor *c = QGuiApplication::overrideCursor();
        during = c ? c->shape() : Qt::BlankCursor;
        if (!gives)
            return nullptr;
        return std::make_unique<NamedFontTable>(QStringList{QStringLiteral("Glyph"), QStringLiteral("Zeta Glyph")});
    };
    FillFontList(list, source, {});
    QCOMPARE(during, std::optional<Qt::CursorShape>(Qt::WaitCursor));
    QVERIFY(!QGuiApplication::overrideCursor());
    const QStringList expected = gives ? QStringList{QStringLiteral("Glyph"), QStringLiteral("Zeta Glyph")} : QStringList();
    QCOMPARE(names(list), expected);
}

GLYPHORA_TEST_MAIN_WITH_FONTS(TestFontFill, kFonts)

#include "tst_fontfill.moc"
