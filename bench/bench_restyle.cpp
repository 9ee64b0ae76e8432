// Changing the sample size and the style boxes in the real main window, from
// the change to the list painted with it (its rows laid out anew first).
//   size_*:  the slider dragged over its whole range, one step per change,
//            each step as soon as the one before is painted;
//            size_over_100ms: how many of those steps took longer;
//   style_*: each box checked and unchecked in turn;
//   burst_*: a drag faster than the list paints: every step of the range
//            arrives before the event loop runs once; the time until the list
//            shows the last step, and whether field and items ended there;
//   huge_ms: 32767 points typed into the field, until painted.
//   bench_restyle [--benchmark_filter=Restyle/0]   0 = the machine's own
//   families, 10000 = that many items cycling over them.

#include "bench/perfsupport.h"
#include "catalogue/fontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QSlider>

#include <benchmark/benchmark.h>

using namespace glyphora;

namespace {

// Counts the list's paints that show its current layout: rows as tall as the
// items now ask to be.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QListView *view) : m_view(view) { view->viewport()->installEventFilter(this); }
    int fresh = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const QModelIndex first = m_view->model()->index(0, 0);
            if (!first.isValid() || m_view->visualRect(first).height() == m_view->sizeHintForRow(0))
                ++fresh;
        }
        return false;
    }

private:
    QListView *m_view;
};

// Runs change, then the event loop until the list has painted the result.
double timeChange(PaintWatch &watch, const std::function<void()> &change)
{
    QElapsedTimer t;
    t.start();
    watch.fresh = 0;
    change();
    while (watch.fresh == 0 && t.elapsed() < 10000)
        QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

void Restyle(benchmark::State &state)
{
    const int count = int(state.range(0));
    FontLayer fontLayer;
    Hauptform form(fontLayer, {[count] { return std::make_unique<NamedFontTable>(bench::Catalogue(count)); },
                    [] { return std::make_unique<NamedFontTable>(); }});
    form.load();
    form.show();
    bench::IdleFor(300);

    FontList *list = form.Schriften();
    auto *slider = form.findChild<QSlider *>(QStringLiteral("Slider1"));
    auto *field = form.findChild<QLineEdit *>(QStringLiteral("SchriftGröße"));
    QList<QCheckBox *> boxes;
    for (const char *name : {"prop1", "prop2", "prop3", "prop4"})
        boxes.append(form.findChild<QCheckBox *>(QString::fromUtf8(name)));
    if (!slider || !field || boxes.contains(nullptr)) {
        state.SkipWithError("the main window lacks its size or style controls");
        return;
    }
    PaintWatch watch(list->view());

    for (auto _ : state) {
        bench::Frames size, style;
        for (int v = slider->minimum(); v <= slider->maximum(); ++v)
            size.add(timeChange(watch, [&] { slider->setValue(v); }));
        for (int round = 0; round < 2; ++round)
            for (QCheckBox *box : boxes)
                style.add(timeChange(watch, [&] { box->click(); }));

        slider->setValue(slider->minimum());
        bench::IdleFor(100);
        const double burst = timeChange(watch, [&] {
            for (int v = slider->minimum(); v <= slider->maximum(); ++v)
                slider->setValue(v);
        });
        const bool ended = field->text() == QString::number(slider->maximum())
            && list->ItemFontSize(0) == double(slider->maximum())
            && list->ItemFontSize(list->ListCount() - 1) == double(slider->maximum());

        const double huge = timeChange(watch, [&] { field->setText(QStringLiteral("32767")); });

        state.SetIterationTime(size.median() / 1e3);
        state.counters["items"] = list->ListCount();
        state.counters["size_max_ms"] = size.max();
        state.counters["size_med_ms"] = size.median();
        state.counters["size_over_100ms"] = double(
            std::count_if(size.ms.begin(), size.ms.end(), [](double ms) { return ms > 100; }));
        state.counters["style_max_ms"] = style.max();
        state.counters["style_med_ms"] = style.median();
        state.counters["burst_ms"] = burst;
        state.counters["burst_ends_at_last"] = ended ? 1 : 0;
        state.counters["huge_ms"] = huge;
        state.counters["peak_MB"] = bench::peakRssMb();
    }
}

} // namespace

BENCHMARK(Restyle)->Arg(0)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return glyphora::bench::RunWidgetBenchmarks(argc, argv);
}
