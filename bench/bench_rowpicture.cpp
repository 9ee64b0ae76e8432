// What a renderer process spends on a row's picture, in this process: the
// first page of rows drawn at the size the list starts at, then again at each
// other size and in bold, as a size or style change asks for them, and once
// more at the first size (everything loaded and checked). Figures a size:
// the rows' total and their median and slowest, in ms.
//   bench_rowpicture [ROWS]     FONTCONFIG_FILE picks the font set

#include "catalogue/render/rowpicture.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace glyphora;

namespace {

constexpr int kUsual = 27; // 20 pt, the list's own size

RenderRequest requestOf(const QString &family, int px, bool bold)
{
    RenderRequest r;
    r.font = QFont(family);
    r.font.setFamilies({family});
    r.font.setStyleStrategy(QFont::NoFontMerging);
    r.font.setPixelSize(px);
    r.font.setBold(bold);
    r.style = bold ? 1 : 0;
    r.name = family;
    r.sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    r.lineHeight = std::ceil(px * 1.2);
    r.left = 14;
    r.baseline = 2 + std::round(0.8 * r.lineHeight);
    r.slice = QRectF(0, 0, 521, 2 * r.lineHeight + 4);
    r.renderSizes = {kUsual, 64};
    r.outlineSizes = {12000};
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QElapsedTimer start;
    start.start();
    const QStringList all = QFontDatabase::families();
    ProcessFonts qt; // every installed font, as Qt reads them
    RowPicture picture(qt);
    picture.prepare();
    std::printf("%lld families, read in %lld ms; %d rows a pass\n", qlonglong(all.size()),
                qlonglong(start.elapsed()), rows);
    const qint64 capacity = qint64(8) << 20;
    auto pixels = std::make_unique<uchar[]>(size_t(capacity));
    const struct {
        const char *what;
        int px;
        bool bold;
    } passes[] = {{"27 px, first", kUsual, false}, {"13 px", 13, false}, {"40 px", 40, false},
                  {"72 px", 72, false},           {"27 px bold", kUsual, true}, {"27 px, again", kUsual, false}};
    for (const auto &pass : passes) {
        std::vector<double> ms;
        int failed = 0;
        for (int i = 0; i < rows && i < all.size(); ++i) {
            const RenderRequest r = requestOf(all[i], pass.px, pass.bold);
            QElapsedTimer t;
            t.start();
            const RenderAnswer a = picture.draw(r, pixels.get(), capacity);
            ms.push_back(t.nsecsElapsed() / 1e6);
            failed += !a.failure.isEmpty();
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double total = 0;
        for (double m : ms)
            total += m;
        std::printf("%-14s total %8.1f ms  median %6.2f ms  slowest %7.1f ms  (%d failed)\n", pass.what, total,
                    sorted.empty() ? 0 : sorted[sorted.size() / 2], sorted.empty() ? 0 : sorted.back(), failed);
    }
    return 0;
}
