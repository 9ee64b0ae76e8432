// A face never loaded before, from the request to its row drawn: the list is
// one row high, each step scrolls a row whose face nothing has loaded yet to
// the top and repaints the list, without idle time in between, so no warming
// helps. Families are taken evenly over the catalogue below its first rows.
// Every timed face has its verdict from glyphora-facevet beforehand (asked
// one at a time, untimed): a row is drawn in its face only once that is in,
// and the face load is what is measured here.
//   row_*:   the list's own path, both lines of the row, faces that passed;
//   qfont_*: the same faces through QFont and QPainter::drawText alone, as a
//            yardstick (a fresh process holds none of them);
//   vet_*:   the helper's answer per face, from the request to the verdict
//            (wall time) and its CPU time for it; failed: faces that did not
//            pass, which are not timed.
//   bench_faceload [--benchmark_filter=FaceLoad]; the installed families are
//   whatever FONTCONFIG_FILE offers.

#include "bench/perfsupport.h"
#include "catalogue/fillfontlist.h"
#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/facevetter.h"

#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

using namespace glyphora;

namespace {

constexpr int kFaces = 200;
// While the verdicts come in the view rests on the top row, and the idle
// prefetcher may load the faces of the 96 rows it warms around there.
constexpr int kWarmedNearTop = 100;

// Asks the vetter about the face the row is drawn in, as the list does when
// it paints the row, and waits for the verdict; nullptr if none came.
const FaceVetter::Verdict *waitForVerdict(FontList &list, int row, double &wallMs)
{
    FaceVetter *vetter = list.vetter();
    const std::optional<QFont> font = list.ItemFont(row);
    const std::optional<QString> text = list.List(row);
    if (!font || !text)
        return nullptr;
    const QString face = font->families().value(0);
    const int style = (font->bold() ? 1 : 0) | (font->italic() ? 2 : 0);
    wallMs = -1; // a family listed twice: answered before
    if (const FaceVetter::Verdict *v = vetter->verdict(face, style))
        return v;
    QEventLoop loop;
    const auto conn = QObject::connect(vetter, &FaceVetter::decided, &loop, [&] {
        if (vetter->verdict(face, style))
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    vetter->request(face, SplitItemText(*text).name.left(1024).toString(), SampleText, true, style);
    if (!vetter->verdict(face, style))
        loop.exec();
    wallMs = t.nsecsElapsed() / 1e6;
    QObject::disconnect(conn);
    return vetter->verdict(face, style);
}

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
    const int first = std::min(kWarmedNearTop, count / 4);
    const int step = std::max(1, (count - first) / kFaces);
    // Rows for the list's path, the others for the yardstick: no face twice.
    std::vector<int> candidates, others;
    for (int r = first + step / 2; r < count; r += step) {
        candidates.push_back(r);
        if (r + step / 2 + 1 < count && step > 2)
            others.push_back(r + step / 2 + 1);
    }

    // The list's own font first: until it has passed, rows are measured in
    // another and its verdict would remeasure them.
    QEventLoop settle;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &settle, [&] {
        if (list.vetter()->idle())
            settle.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &settle, &QEventLoop::quit);
    settle.exec();
    poll.stop();
    bench::Frames vetWall, vetCpu;
    std::vector<int> rows;
    int failed = 0, unanswered = 0;
    for (int r : candidates) {
        double wall = 0;
        const FaceVetter::Verdict *v = waitForVerdict(list, r, wall);
        if (!v) {
            ++unanswered;
            continue;
        }
        if (wall >= 0) {
            vetWall.add(wall);
            vetCpu.add(v->micros / 1e3);
        }
        if (v->good)
            rows.push_back(r);
        else
            ++failed;
    }
    if (view->indexAt(QPoint(1, 1)).row() != 0 || unanswered > 0) {
        state.SkipWithError(unanswered ? "glyphora-facevet gave no verdict"
                                       : "the view left the top row while verdicts came in");
        return;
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
        state.counters["failed"] = failed;
        state.counters["vet_med_ms"] = vetWall.median();
        state.counters["vet_max_ms"] = vetWall.max();
        state.counters["vet_cpu_med_ms"] = vetCpu.median();
    }
}

} // namespace

BENCHMARK(FaceLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return glyphora::bench::RunWidgetBenchmarks(argc, argv);
}
