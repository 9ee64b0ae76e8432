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
// With a generated set installed beside the machine's fonts, the faces timed
// above are mostly generated ones, a font mix of their own. So the families
// the machine has without the set (read through a second fontconfig
// configuration, FONTCONFIG_FILE unset) are also timed on their own, picked
// as a run without the set picks them: *_same_* compares like with like
// across the two runs, *_gen_* are the generated faces among the first.
//   bench_faceload [--benchmark_filter=FaceLoad]; the installed families are
//   whatever FONTCONFIG_FILE offers.

#include "bench/perfsupport.h"
#include "catalogue/fillfontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/facevetter.h"

#include <QEventLoop>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <set>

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

// The families installed without FONTCONFIG_FILE's configuration; empty
// when it is not set (then every family is the machine's own).
std::set<QString> ownFamilies()
{
    std::set<QString> out;
    const char *set = std::getenv("FONTCONFIG_FILE");
    if (!set || !*set)
        return out;
    const QByteArray saved(set);
    unsetenv("FONTCONFIG_FILE");
    FcConfig *own = FcConfigCreate();
    const bool loaded = own && FcConfigParseAndLoad(own, nullptr, FcTrue) && FcConfigBuildFonts(own);
    setenv("FONTCONFIG_FILE", saved.constData(), 1);
    if (loaded) {
        FcPattern *all = FcPatternCreate();
        FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
        if (FcFontSet *fonts = FcFontList(own, all, os)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8 *family = nullptr;
                for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                    out.insert(QString::fromUtf8(reinterpret_cast<const char *>(family)));
            }
            FcFontSetDestroy(fonts);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(all);
    }
    if (own)
        FcConfigDestroy(own);
    return out;
}

// kFaces of rows (ascending) spread evenly, past the first ones, which the
// prefetcher may have warmed when rows are all the catalogue's.
std::vector<int> spread(const std::vector<int> &rows)
{
    const int n = int(rows.size());
    const int first = std::min(kWarmedNearTop, n / 4);
    const int step = std::max(1, (n - first) / kFaces);
    std::vector<int> out;
    for (int i = first + step / 2; i < n; i += step)
        out.push_back(rows[size_t(i)]);
    return out;
}

void FaceLoad(benchmark::State &state)
{
    const std::set<QString> own = ownFamilies();
    const NamedFontTable table = bench::Catalogue(0);
    FontLayer fontLayer;
    FontList list(fontLayer);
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
    const auto faceOf = [&](int r) { return list.ItemFont(r).value_or(QFont()).families().value(0); };
    const auto isOwn = [&](int r) { return own.empty() || own.count(faceOf(r)) > 0; };
    // The machine's own families, as a run without the set spreads over them.
    std::vector<int> ownRows;
    for (int r = 0; r < count; ++r)
        if (isOwn(r))
            ownRows.push_back(r);
    const std::vector<int> same = spread(ownRows);
    // Rows for the list's path, the others for the yardstick: no face twice.
    std::vector<int> candidates, others;
    for (int r = first + step / 2; r < count; r += step) {
        candidates.push_back(r);
        if (r + step / 2 + 1 < count && step > 2)
            others.push_back(r + step / 2 + 1);
    }
    std::set<int> timed(candidates.begin(), candidates.end());
    timed.insert(same.begin(), same.end());
    std::erase_if(others, [&](int r) { return timed.count(r) > 0; });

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
    std::map<int, double> vetWallOf, vetCpuOf; // of the faces the helper was asked about
    std::vector<int> rows;
    std::set<int> failedRows;
    int unanswered = 0;
    for (int r : timed) {
        double wall = 0;
        const FaceVetter::Verdict *v = waitForVerdict(list, r, wall);
        if (!v) {
            ++unanswered;
            continue;
        }
        if (wall >= 0) {
            vetWallOf[r] = wall;
            vetCpuOf[r] = v->micros / 1e3;
        }
        if (v->good)
            rows.push_back(r);
        else
            failedRows.insert(r);
    }
    // The figures of a selection of rows, from those measured.
    const auto over = [](const std::vector<int> &which, const std::map<int, double> &of) {
        bench::Frames f;
        for (int r : which)
            if (auto it = of.find(r); it != of.end())
                f.add(it->second);
        return f;
    };
    std::vector<int> generated;
    for (int r : candidates)
        if (!isOwn(r))
            generated.push_back(r);
    const auto failedIn = [&](const std::vector<int> &which) {
        return double(std::count_if(which.begin(), which.end(), [&](int r) { return failedRows.count(r) > 0; }));
    };
    if (view->indexAt(QPoint(1, 1)).row() != 0 || unanswered > 0) {
        state.SkipWithError(unanswered ? "glyphora-facevet gave no verdict"
                                       : "the view left the top row while verdicts came in");
        return;
    }

    for (auto _ : state) {
        std::map<int, double> rowMs;
        bench::Frames viaQFont;
        for (int r : rows) {
            QElapsedTimer t;
            t.start();
            view->scrollTo(view->model()->index(r, 0), QAbstractItemView::PositionAtTop);
            view->viewport()->repaint();
            rowMs[r] = t.nsecsElapsed() / 1e6;
        }
        const bench::Frames viaList = over(candidates, rowMs), viaSame = over(same, rowMs),
                            viaGen = over(generated, rowMs);
        const bench::Frames vetWall = over(candidates, vetWallOf), vetCpu = over(candidates, vetCpuOf),
                            vetSame = over(same, vetWallOf), vetGen = over(generated, vetWallOf);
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
        state.counters["faces"] = double(viaList.ms.size());
        state.counters["rows_shown"] = view->viewport()->height() / double(rowHeight);
        state.counters["row_med_ms"] = viaList.median();
        state.counters["row_max_ms"] = viaList.max();
        state.counters["qfont_med_ms"] = viaQFont.median();
        state.counters["failed"] = failedIn(candidates);
        state.counters["vet_med_ms"] = vetWall.median();
        state.counters["vet_max_ms"] = vetWall.max();
        state.counters["vet_cpu_med_ms"] = vetCpu.median();
        state.counters["own_families"] = own.empty() ? count : double(ownRows.size());
        state.counters["same_faces"] = double(viaSame.ms.size());
        state.counters["same_failed"] = failedIn(same);
        state.counters["row_same_med_ms"] = viaSame.median();
        state.counters["row_same_max_ms"] = viaSame.max();
        state.counters["vet_same_med_ms"] = vetSame.median();
        state.counters["gen_faces"] = double(viaGen.ms.size());
        state.counters["row_gen_med_ms"] = viaGen.median();
        state.counters["vet_gen_med_ms"] = vetGen.median();
    }
}

} // namespace

BENCHMARK(FaceLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return glyphora::bench::RunWidgetBenchmarks(argc, argv);
}
