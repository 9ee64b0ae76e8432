// Scrolling the whole catalogue from top to bottom, page by page, the way a
// user holding Page Down does: between two pages the event loop runs for the
// time a key repeat leaves (kRepeatMs). The first pass meets faces that were
// never loaded, the second pass faces that were loaded once (and may have left
// the bounded cache since).
// Per pass: the longest and the median frame (the key handled and the list
// repainted), and the longest single event-loop turn between frames (how long
// a key press could have waited for idle work). Memory: the peak, and what the
// process holds after each pass.
//   bench_scroll [--benchmark_filter=Scroll/0]   0 = the machine's own families,
//   10000 = that many items cycling over them. Run each in a process of its own
//   so one does not find the other's faces already loaded.

#include "bench/perfsupport.h"
#include "catalogue/fillfontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace glyphora;

namespace {

constexpr int kRepeatMs = 33; // a key repeat of 30 per second

void press(QWidget *w, Qt::Key key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
}

struct Pass {
    bench::Frames frames;
    double longestTurn = 0;
    double rssAfter = 0;
};

Pass scrollDown(FontList &list)
{
    Pass pass;
    QListView *view = list.view();
    press(view, Qt::Key_Home);
    view->viewport()->repaint();
    bench::IdleFor(200);
    const int last = list.ListCount() - 1;
    // Bounded in case a page key stops moving (it must not, but a benchmark
    // must end).
    for (int guard = 0; list.ListIndex() < last && guard < 100000; ++guard) {
        QElapsedTimer t;
        t.start();
        press(view, Qt::Key_PageDown);
        view->viewport()->repaint();
        pass.frames.add(t.nsecsElapsed() / 1e6);
        pass.longestTurn = std::max(pass.longestTurn, bench::IdleFor(kRepeatMs));
    }
    pass.rssAfter = bench::rssMb();
    return pass;
}

void Scroll(benchmark::State &state)
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    list.resize(541, 285); // the list's place in the main window
    const NamedFontTable table = bench::Catalogue(int(state.range(0)));
    FillFontList(list, table, {});
    list.show();
    bench::IdleFor(300);

    for (auto _ : state) {
        const Pass first = scrollDown(list);
        const Pass second = scrollDown(list);
        state.SetIterationTime((first.frames.median() + second.frames.median()) / 2e3);
        state.counters["items"] = list.ListCount();
        state.counters["pages"] = double(first.frames.ms.size());
        state.counters["1st_max_ms"] = first.frames.max();
        state.counters["1st_med_ms"] = first.frames.median();
        state.counters["2nd_max_ms"] = second.frames.max();
        state.counters["2nd_med_ms"] = second.frames.median();
        state.counters["turn_max_ms"] = std::max(first.longestTurn, second.longestTurn);
        state.counters["rss1_MB"] = first.rssAfter;
        state.counters["rss2_MB"] = second.rssAfter;
        state.counters["peak_MB"] = bench::peakRssMb();
    }
}

} // namespace

BENCHMARK(Scroll)->Arg(0)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return glyphora::bench::RunWidgetBenchmarks(argc, argv);
}
