// A face never loaded before, from the request to its row drawn: the list is
// one row high, each step scrolls a row whose face nothing has loaded yet to
// the top and repaints the list, without idle time in between, so no warming
// helps. Families are taken evenly over the whole catalogue.
//   row_*:   the list's own path, both lines of the row;
//   qfont_*: the same faces through QFont and QPainter::drawText alone, as a
//            yardstick (a fresh process holds none of them).
//   bench_faceload [--benchmark_filter=FaceLoad]; the installed families are
//   whatever FONTCONFIG_FILE offers.

#include "bench/perfsupport.h"
#include "catalogue/fillfontlist.h"
#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"

#include <QImage>
#include <QListView>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace glyphora;

namespace {

constexpr int kFaces = 200;

void FaceLoad(benchmark::State &state)
{
    const NamedFontTable table = bench::Catalogue(0);
    FontList list;
    FillFontList(list, table, {});
    QListView *view = list.view();
    const int rowHeight = view->sizeHintForRow(0);
    list.resize(541, 285);
    list.show();
    QCoreApplication::processEvents();
    // One row shown, no part of the next.
    view->setFixedHeight(rowHeight + (view->height() - view->viewport()->height()));
    list.resize(541, list.sizeHint().height());
    QCoreApplication::processEvents();
    view->viewport()->repaint();

    const int count = list.ListCount();
    const int step = std::max(1, count / kFaces);
    // Rows for the list's path, the others for the yardstick: no face twice.
    std::vector<int> rows, others;
    for (int r = step / 2; r < count; r += step) {
        rows.push_back(r);
        if (r + step / 2 + 1 < count && step > 2)
            others.push_back(r + step / 2 + 1);
    }

    for (auto _ : state) {
        bench::Frames viaList, viaQFont;
        for (int r : rows) {
            QElapsedTimer t;
            t.start();
            view->scrollTo(view->model()->index(r, 0), QAbstractItemView::PositionAtTop);
            view->viewport()->repaint();
            viaList.add(t.nsecsElapsed() / 1e6);
        }
        QImage img(541, rowHeight, QImage::Format_ARGB32_Premultiplied);
        for (int r : others) {
            const QString face = list.List(r)->section(LineBreak, 0, 0);
            QElapsedTimer t;
            t.start();
            QFont f(face);
            f.setFamilies({face});
            f.setStyleStrategy(QFont::NoFontMerging);
            f.setPixelSize(18);
            QPainter p(&img);
            p.setFont(f);
            p.drawText(QPointF(14, 20), face);
            p.drawText(QPointF(14, 40), SampleText);
            p.end();
            viaQFont.add(t.nsecsElapsed() / 1e6);
        }
        state.SetIterationTime(viaList.median() / 1e3);
        state.counters["families"] = count;
        state.counters["faces"] = double(rows.size());
        state.counters["rows_shown"] = view->viewport()->height() / double(rowHeight);
        state.counters["row_med_ms"] = viaList.median();
        state.counters["row_max_ms"] = viaList.max();
        state.counters["qfont_med_ms"] = viaQFont.median();
    }
}

} // namespace

BENCHMARK(FaceLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return glyphora::bench::RunWidgetBenchmarks(argc, argv);
}
