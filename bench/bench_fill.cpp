// A catalogue fill of many names through InsertSorted and FillFontList into
// the real font list, shown on screen as in the main window.

#include "catalogue/fillfontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "catalogue/selection.h"

#include <QApplication>
#include <QListView>
#include <QRandomGenerator>
#include <QTest>

using namespace glyphora;

namespace {

// Font-like names in no useful order, some differing only in case.
QStringList syntheticNames(int n)
{
    static const QStringList stems = {"Noto Sans", "Noto Serif", "DejaVu", "Liberation", "URW",
                                      "Source Han", "IBM Plex", "Cantarell", "Droid", "Free"};
    static const QStringList tails = {"", " Bold", " Mono", " Display", " UI", " Condensed", " Black"};
    QRandomGenerator rng(4711);
    QStringList names;
    names.reserve(n);
    for (int i = 0; i < n; ++i) {
        QString name = stems[rng.bounded(int(stems.size()))] + u' ' + QString::number(rng.bounded(100000))
            + tails[rng.bounded(int(tails.size()))];
        if (rng.bounded(10) == 0)
            name = name.toUpper();
        names << name;
    }
    return names;
}

} // namespace

class BenchFill : public QObject
{
    Q_OBJECT
private slots:
    void fill_data();
    void fill();
    void fillAndPaint_data() { fill_data(); }
    void fillAndPaint();
};

// The list at its size in the main window, on screen.
static bool showAtWindowSize(FontList &list)
{
    list.resize(541, 285);
    list.show();
    return QTest::qWaitForWindowExposed(&list);
}

void BenchFill::fill_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("1000") << 1000;
    QTest::newRow("10000") << 10000;
}

void BenchFill::fill()
{
    QFETCH(int, count);
    const NamedFontTable table(syntheticNames(count));
    FontLayer fontLayer;
    FontList list(fontLayer);
    if (!showAtWindowSize(list))
        QFAIL("the list was not shown");
    QString status;
    QBENCHMARK {
        FillFontList(list, table, [&] { status = CurrentSelection(list)->status; });
    }
    QCOMPARE(list.ListCount(), count);
    QCOMPARE(status, QStringLiteral("1. von %1").arg(count));
}

// The fill and the list's first repaint after it, as the user waits for both.
void BenchFill::fillAndPaint()
{
    QFETCH(int, count);
    const NamedFontTable table(syntheticNames(count));
    FontLayer fontLayer;
    FontList list(fontLayer);
    if (!showAtWindowSize(list))
        QFAIL("the list was not shown");
    QBENCHMARK {
        FillFontList(list, table, {});
        list.view()->viewport()->repaint();
    }
    QCOMPARE(list.ListCount(), count);
}

QTEST_MAIN(BenchFill)

#include "bench_fill.moc"
