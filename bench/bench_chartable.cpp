// The built-in character table on installed faces, from the window's side:
// how long until its characters are listed and its first cells shown, how
// long each page takes to come while it is paged through to the end, the
// longest turn of the window's event loop meanwhile, and what the window's
// memory grew by. Usage: bench_chartable [FAMILY...] (default: DejaVu Sans,
// Noto Color Emoji).

#include "catalogue/render/cellrenderer.h"
#include "desktop/chartable.h"
#include "drawnrow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

using namespace glyphora;

namespace {

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The longest gap between turns of the event loop while it runs.
struct Turns {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    Turns()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void measure(const QString &family)
{
    const std::optional<DrawnFace> face = test::DrawnFaceOf(family);
    if (!face) {
        std::printf("  %-20s no face drawn\n", qPrintable(family));
        return;
    }
    const long before = rssKb();
    Turns turns;
    QElapsedTimer clock;
    clock.start();
    CharTable table(family, face, nullptr);
    table.show();
    CharGrid *grid = table.grid();
    const bool first = waitFor([&] { return grid->failed() || grid->cellDrawn(0); }, 60000);
    const double firstMs = clock.nsecsElapsed() / 1e6;
    const qint64 openingTurn = std::exchange(turns.longest, 0);
    const bool listed = waitFor([&] { return !grid->searching(); }, 60000);
    const double listedMs = clock.nsecsElapsed() / 1e6;
    // Paged through, each page waited for.
    double slowestPage = 0;
    int pages = 0;
    QScrollBar *bar = grid->verticalScrollBar();
    for (int at = 0; first && listed && !grid->failed(); at += bar->pageStep()) {
        bar->setValue(std::min(at, bar->maximum()));
        const int last = grid->indexAt(QPoint(1, grid->viewport()->height() - 2));
        QElapsedTimer page;
        page.start();
        grid->viewport()->repaint();
        waitFor([&] { return grid->failed() || last < 0 || grid->cellDrawn(last); }, 20000);
        slowestPage = std::max(slowestPage, page.nsecsElapsed() / 1e6);
        ++pages;
        if (at >= bar->maximum())
            break;
    }
    std::printf("  %-20s %7zu chars  first cells %7.1f ms  listed %7.1f ms  %4d pages, slowest %6.1f ms  "
                "longest turn %5.1f ms (opening %5.1f ms)  window +%ld KB%s\n",
                qPrintable(family), grid->characters().size(), firstMs, listedMs, pages, slowestPage,
                turns.longest / 1e6, openingTurn / 1e6, rssKb() - before, grid->failed() ? "  FAILED" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList families = app.arguments().mid(1);
    if (families.isEmpty())
        families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Color Emoji")};
    std::printf("Built-in character table, from the window (medians are not taken: one run each)\n");
    for (const QString &family : families)
        measure(family);
    return 0;
}
