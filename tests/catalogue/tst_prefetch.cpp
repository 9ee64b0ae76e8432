// What keeps scrolling smooth without keeping every face loaded: the order in
// which rows beyond the visible ones are warmed, the prefetcher doing that
// after paints in small slices and yielding to changes of the items, and the
// bounded cache of item fonts.

#include "catalogue/render/facecache.h"
#include "catalogue/render/rowprefetch.h"

#include <QDeadlineTimer>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QThread>

#include <vector>

using namespace glyphora;
using Rows = std::vector<int>;

Q_DECLARE_METATYPE(Rows)

namespace {

Rows range(int from, int to) // inclusive, either direction
{
    Rows r;
    for (int i = from;; i += from <= to ? 1 : -1) {
        r.push_back(i);
        if (i == to)
            break;
    }
    return r;
}

Rows operator+(Rows a, const Rows &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

QString text(const Rows &rows)
{
    QStringList s;
    for (int r : rows)
        s << QString::number(r);
    return s.join(u' ');
}

} // namespace

class TestPrefetch : public QObject
{
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void warmsBeyondTheViewAfterAPaintThenStops();
    void followsTheDirectionOfTravel();
    void oneSlowRowPerTurn();
    void aChangeOfTheItemsStopsWarming();
    void paintsInPlaceWaitButDoNotHoldBackPaging();
    void faceCacheStaysBoundedAndKeepsRecentFonts();
    void faceCacheBoundedByBytes();
};

void TestPrefetch::order_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("maxRows");
    QTest::addColumn<int>("reach");
    QTest::addColumn<Rows>("expected");
    // Two pages ahead, one behind; the next page ahead comes first.
    QTest::newRow("down, mid-list") << 10 << 14 << 100 << true << 96 << 0
                                    << range(15, 19) + range(9, 5) + range(20, 24);
    QTest::newRow("up, mid-list") << 10 << 14 << 100 << false << 96 << 0
                                  << range(9, 5) + range(15, 19) + range(4, 0);
    QTest::newRow("top of the list") << 0 << 4 << 100 << true << 96 << 0 << range(5, 14);
    QTest::newRow("bottom of the list") << 95 << 99 << 100 << true << 96 << 0 << range(94, 90);
    QTest::newRow("near the bottom") << 90 << 94 << 100 << true << 96 << 0
                                     << range(95, 99) + range(89, 85);
    QTest::newRow("bounded") << 10 << 14 << 100 << true << 7 << 0 << range(15, 19) + range(9, 8);
    QTest::newRow("all rows visible") << 0 << 9 << 10 << true << 96 << 0 << Rows{};
    QTest::newRow("last row past the end") << 0 << 40 << 20 << true << 96 << 0 << Rows{};
    QTest::newRow("empty list") << 0 << 0 << 0 << true << 96 << 0 << Rows{};
    QTest::newRow("view past the end") << 40 << 44 << 20 << true << 96 << 0 << Rows{};
    QTest::newRow("nothing visible") << -1 << -1 << 50 << true << 96 << 0 << Rows{};
    // Rows smaller rows would show, below the pages, whichever way it moved.
    QTest::newRow("reach, down") << 0 << 4 << 100 << true << 96 << 30 << range(5, 14) + range(15, 29);
    QTest::newRow("reach, up") << 10 << 14 << 100 << false << 96 << 30
                               << range(9, 5) + range(15, 19) + range(4, 0) + range(20, 39);
    QTest::newRow("reach within the pages") << 10 << 14 << 100 << true << 96 << 12
                                            << range(15, 19) + range(9, 5) + range(20, 24);
    QTest::newRow("reach past the end") << 90 << 94 << 100 << true << 96 << 50
                                        << range(95, 99) + range(89, 85);
}

void TestPrefetch::order()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, count);
    QFETCH(bool, down);
    QFETCH(int, maxRows);
    QFETCH(int, reach);
    QFETCH(Rows, expected);
    QCOMPARE(text(RowPrefetcher::Order(first, last, count, down, 2, 1, maxRows, reach)),
             text(expected));
}

namespace {

// A list of 500 rows in a small window, with a prefetcher that records what
// it warms.
struct Fixture {
    QStringListModel model;
    QListView view;
    Rows warmed;
    RowPrefetcher *prefetch = nullptr;

    explicit Fixture(bool recording = true)
    {
        QStringList rows;
        for (int i = 0; i < 500; ++i)
            rows << QStringLiteral("row %1").arg(i);
        model.setStringList(rows);
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(200, 150);
        if (recording)
            prefetch = new RowPrefetcher(&view, [this](int row) { warmed.push_back(row); });
    }

    int firstVisible() const { return view.indexAt(QPoint(1, 1)).row(); }
    int lastVisible() const { return view.indexAt(QPoint(1, view.viewport()->height() - 1)).row(); }
    bool settle()
    {
        view.viewport()->repaint();
        return QTest::qWaitFor([this] { return !prefetch->isActive(); }, 5000);
    }
};

} // namespace

void TestPrefetch::warmsBeyondTheViewAfterAPaintThenStops()
{
    Fixture f;
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QVERIFY(f.settle());
    f.warmed.clear();
    QVERIFY(f.settle());
    const int first = f.firstVisible(), last = f.lastVisible();
    QVERIFY(last > first);
    QCOMPARE(text(f.warmed), text(RowPrefetcher::Order(first, last, 500, true, 2, 1, 96)));
    // Warm once, it stays idle: no paint, no work.
    f.warmed.clear();
    QTest::qWait(50);
    QVERIFY(f.warmed.empty());
    QVERIFY(!f.prefetch->isActive());
}

void TestPrefetch::followsTheDirectionOfTravel()
{
    Fixture f;
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QVERIFY(f.settle());
    f.view.scrollTo(f.model.index(300, 0), QAbstractItemView::PositionAtTop);
    QVERIFY(f.settle());
    const int page = f.lastVisible() - f.firstVisible() + 1;
    f.warmed.clear();
    f.view.scrollTo(f.model.index(250, 0), QAbstractItemView::PositionAtTop);
    QVERIFY(f.settle());
    QVERIFY(!f.warmed.empty());
    // Moving up: the page above comes first.
    QCOMPARE(f.warmed.front(), f.firstVisible() - 1);
    QCOMPARE(f.warmed[size_t(page) - 1], f.firstVisible() - page);
}

void TestPrefetch::oneSlowRowPerTurn()
{
    Fixture f(false);
    int perTurn = 0, most = 0;
    f.prefetch = new RowPrefetcher(&f.view, [&](int) {
        ++perTurn;
        QThread::msleep(3); // longer than a slice
    });
    f.prefetch->setSliceMs(2);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.viewport()->repaint();
    QDeadlineTimer deadline(5000);
    while (f.prefetch->isActive() && !deadline.hasExpired()) {
        perTurn = 0;
        QCoreApplication::processEvents();
        most = std::max(most, perTurn);
    }
    QVERIFY(!f.prefetch->isActive());
    QCOMPARE(most, 1);
}

void TestPrefetch::aChangeOfTheItemsStopsWarming()
{
    Fixture f;
    f.prefetch->setSettleMs(60000); // only a scroll starts it at once
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    f.view.viewport()->repaint();
    QVERIFY(f.prefetch->isActive());
    f.model.sort(0, Qt::DescendingOrder); // a layout change
    QVERIFY(!f.prefetch->isActive());
    f.view.viewport()->repaint();
    QVERIFY(f.prefetch->isActive());
    f.model.setData(f.model.index(3, 0), QStringLiteral("changed"));
    QVERIFY(!f.prefetch->isActive());
}

void TestPrefetch::paintsInPlaceWaitButDoNotHoldBackPaging()
{
    Fixture f;
    f.prefetch->setSettleMs(60000);
    f.view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    QVERIFY(QTest::qWaitFor([&] { return !f.prefetch->isActive(); }, 5000));
    // In place (after a restyle, say): nothing until the changes pause.
    f.warmed.clear();
    f.view.viewport()->repaint();
    QVERIFY(f.prefetch->isActive());
    QCoreApplication::processEvents();
    QVERIFY(f.warmed.empty());
    // Scrolled: at once, and a paint in place meanwhile does not delay it.
    f.view.scrollTo(f.model.index(100, 0), QAbstractItemView::PositionAtTop);
    f.view.viewport()->repaint();
    f.view.viewport()->repaint();
    QVERIFY(QTest::qWaitFor([&] { return !f.prefetch->isActive(); }, 5000));
    QCOMPARE(f.warmed.front(), f.lastVisible() + 1);
}

void TestPrefetch::faceCacheStaysBoundedAndKeepsRecentFonts()
{
    FaceCache cache(8);
    const auto font = [](int px) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(px);
        return f;
    };
    const QFont kept = cache.get(font(1));
    QCOMPARE(kept, font(1));
    for (int px = 2; px <= 40; ++px) {
        QCOMPARE(cache.get(font(px)).pixelSize(), px);
        cache.get(font(1)); // in use all along
        QVERIFY(cache.size() <= cache.capacity());
    }
    QVERIFY(cache.contains(font(1)));
    QVERIFY(cache.contains(font(40)));
    QVERIFY(!cache.contains(font(2)));
    // Styles are told apart.
    QFont bold = font(1);
    bold.setBold(true);
    QVERIFY(!cache.contains(bold));
    QFont underlined = font(1);
    underlined.setUnderline(true);
    QCOMPARE(cache.get(underlined).underline(), true);
}

// Large faces count by what Qt may render for them: far fewer of them fit
// than the count allows, and the one in use stays.
void TestPrefetch::faceCacheBoundedByBytes()
{
    const qint64 budget = 8 * GlyphImageBytes(64);
    FaceCache cache(256, budget);
    const auto font = [](int px, int n) {
        QFont f(QStringLiteral("Probe %1").arg(n));
        f.setPixelSize(px);
        return f;
    };
    cache.get(font(200, 0));
    for (int n = 1; n <= 40; ++n) {
        cache.get(font(200, n));
        cache.get(font(200, 0)); // in use all along
        QVERIFY2(cache.bytes() <= budget, qPrintable(QString::number(cache.bytes())));
    }
    QVERIFY(cache.size() <= 8);
    QVERIFY(cache.contains(font(200, 0)));
    QVERIFY(cache.contains(font(200, 40)));
    // Small faces: the count is the bound.
    FaceCache small(16, budget);
    for (int n = 0; n < 40; ++n)
        small.get(font(10, n));
    QVERIFY(small.size() > 8 && small.size() <= 16);
    QCOMPARE(small.bytes(), small.size() * GlyphImageBytes(10));
    small.clear();
    QCOMPARE(small.bytes(), 0);
}

QTEST_MAIN(TestPrefetch)
#include "tst_prefetch.moc"
