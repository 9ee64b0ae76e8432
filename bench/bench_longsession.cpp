// One renderer process taken through every family of the installed set, in
// each of the four styles, a row at a time, as a long session of scrolling
// would take it: its memory (resident, proportional, address space, the last
// what its limit counts) after 100, 1,000, 10,000 and 50,000 families, and
// the time a row took around each mark against the first ones.
//   bench_longsession [most families [styles [renderer program]]]
// FONTCONFIG_FILE picks the set; styles 1 takes the plain style only.

#include "catalogue/fonttable.h"
#include "catalogue/render/rowrenderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace glyphora;

namespace {

// A field of /proc/PID/status or smaps_rollup, in KiB; -1 when missing.
long procKb(qint64 pid, const char *file, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

RenderRequest requestFor(const QString &family, int style)
{
    RenderRequest r;
    r.font = QFont(family);
    r.font.setFamilies({family});
    r.font.setStyleStrategy(QFont::NoFontMerging);
    r.font.setPixelSize(27);
    r.font.setBold(style & 1);
    r.font.setItalic(style & 2);
    r.style = style;
    r.name = family;
    r.sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    r.left = 14;
    r.baseline = 26;
    r.lineHeight = 32;
    r.slice = QRectF(0, 0, 640, 68);
    r.renderSizes = {27};
    return r;
}

// Waits for the row's answer in the event loop, woken by it, not polling:
// a row takes a few milliseconds.
bool answered(RowRenderer &renderer, const QString &family, int style)
{
    if (renderer.shown(family, style))
        return true;
    QEventLoop loop;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    const auto c = QObject::connect(&renderer, &RowRenderer::drawn, &loop, [&] {
        if (renderer.shown(family, style))
            loop.quit();
    });
    loop.exec();
    QObject::disconnect(c);
    return renderer.shown(family, style).has_value();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const long most = argc > 1 ? std::max(1L, std::atol(argv[1])) : 50000;
    const int styles = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 4) : 4;
    QStringList families = ScreenFontNames(FcConfigGetCurrent());
    if (families.size() > most)
        families = families.mid(0, most);
    std::vector<long> marks;
    for (long m : {100L, 1000L, 10000L, 50000L})
        if (m < families.size())
            marks.push_back(m);
    marks.push_back(families.size());

    RowRenderer renderer(nullptr, 1);
    if (argc > 3)
        renderer.setProgram(QString::fromLocal8Bit(argv[3]));
    // Ready once a first row comes back.
    renderer.request(QStringLiteral("warm"), requestFor(QStringLiteral("DejaVu Sans"), 0), true);
    if (!answered(renderer, QStringLiteral("DejaVu Sans"), 0)) {
        std::fprintf(stderr, "bench_longsession: the renderer never answered\n");
        return 1;
    }
    const qint64 first = renderer.processIds().value(0);
    std::printf("%lld families, one renderer (pid %lld), %d style%s each, 27 px\n",
                qlonglong(families.size()), qlonglong(first), styles, styles > 1 ? "s" : "");
    std::printf("%9s %9s %9s %10s %10s %12s %8s %9s\n", "families", "RSS MiB", "PSS MiB", "VSZ MiB",
                "ms/row", "slowest ms", "failed", "restarts");
    qint64 pid = first;
    int restarts = 0, failed = 0;
    size_t next = 0;
    long since = 0; // families since the last mark
    double windowMs = 0, slowest = 0;
    QElapsedTimer row;
    for (long i = 0; i < families.size(); ++i) {
        const QString &family = families.at(i);
        for (int style = 0; style < styles; ++style) {
            row.start();
            renderer.request(family + QChar(u'\x1f') + QString::number(style), requestFor(family, style), true);
            if (!answered(renderer, family, style)) {
                std::fprintf(stderr, "bench_longsession: no answer for %s\n", qPrintable(family));
                return 1;
            }
            const double ms = row.nsecsElapsed() / 1e6;
            windowMs += ms;
            slowest = std::max(slowest, ms);
            failed += renderer.shown(family, style) == std::optional<bool>(false);
        }
        ++since;
        const qint64 now = renderer.processIds().value(0);
        if (now != pid) {
            ++restarts;
            pid = now;
        }
        if (next < marks.size() && i + 1 == marks[next]) {
            std::printf("%9ld %9.1f %9.1f %10.1f %10.2f %12.1f %8d %9d\n", i + 1,
                        procKb(pid, "status", "VmRSS") / 1024.0, procKb(pid, "smaps_rollup", "Pss") / 1024.0,
                        procKb(pid, "status", "VmSize") / 1024.0, windowMs / (since * styles), slowest, failed,
                        restarts);
            std::fflush(stdout);
            ++next;
            since = 0;
            windowMs = slowest = 0;
        }
    }
    return 0;
}
