#pragma once
// What the scrolling and restyling benchmarks share: the catalogues they fill
// (the machine's own families, or n items cycling over them), memory figures
// of this process, and an event loop that runs for a while the way idle time
// between a user's key presses does.

#include "catalogue/fonttable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace glyphora::bench {

// VmHWM (peak) or VmRSS (now) of this process in KiB.
inline long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}
inline double peakRssMb() { return statusKb("VmHWM") / 1024.0; }
inline double rssMb() { return statusKb("VmRSS") / 1024.0; }

// count 0: every screen family once; otherwise count names cycling over them
// (duplicates sort next to each other, as equal names do in a real fill).
inline NamedFontTable Catalogue(int count)
{
    const QStringList families = ScreenFontNames(FcConfigGetCurrent());
    if (count <= 0 || families.isEmpty())
        return NamedFontTable(families);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(families[i % families.size()]);
    return NamedFontTable(names);
}

// Runs the event loop for ms milliseconds; returns the longest single turn,
// which is how long an input event arriving meanwhile could have waited.
inline double IdleFor(int ms)
{
    QElapsedTimer all;
    all.start();
    double longest = 0;
    while (all.elapsed() < ms) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longest = std::max(longest, turn.nsecsElapsed() / 1e6);
    }
    return longest;
}

struct Frames {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double median() const
    {
        if (ms.empty())
            return 0;
        std::vector<double> s = ms;
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        return s[s.size() / 2];
    }
};

// main() of a widget benchmark: offscreen unless told otherwise.
inline int RunWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace glyphora::bench
