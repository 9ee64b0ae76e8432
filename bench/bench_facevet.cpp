// What checking a face costs: every family fontconfig lists (FONTCONFIG_FILE
// as set), its plain face as items show it, checked in this process with
// VetFamily, then the same through the helper process as the list asks it,
// answer by answer; both with the family's faces from the index, as the list
// sends them.
//
//   bench_facevet [MAX_FAMILIES]
//
// Prints shell assignments: families, faces, CPU microseconds per family
// (median, 90th percentile, max) and per face (mean), and the wall time per
// answer through the helper (mean) and for all of them.

#include "catalogue/itemtext.h"
#include "catalogue/render/facefiles.h"
#include "catalogue/render/facevetter.h"
#include "catalogue/render/facevetting.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace glyphora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int maxFamilies = argc > 1 ? std::atoi(argv[1]) : 400;

    std::set<std::string> names;
    FcInit();
    FcPattern *all = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet *set = FcFontList(nullptr, all, os);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *fam = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
            names.insert(reinterpret_cast<const char *>(fam));
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(all);
    std::vector<std::string> families(names.begin(), names.end());
    if (int(families.size()) > maxFamilies)
        families.resize(maxFamilies);
    if (families.empty()) {
        std::fprintf(stderr, "no fonts\n");
        return 1;
    }

    const QList<uint> sample = SampleText.toUcs4();
    // The faces of each family as the list sends them with its question.
    FaceFiles files;
    std::vector<long> perFamily;
    long faces = 0, micros = 0, bad = 0;
    for (const std::string &f : families) {
        VetQuery q;
        q.family = f;
        if (auto candidates = files.vetCandidates(QString::fromStdString(f))) {
            q.listed = true;
            q.candidates = std::move(*candidates);
        }
        const QList<uint> n = QString::fromStdString(f).toUcs4();
        q.name.assign(n.begin(), n.end());
        q.sample.assign(sample.begin(), sample.end());
        q.renderSizes = {18, 64};
        q.outlineSizes = {12000};
        const VetVerdict v = VetFamily(q);
        perFamily.push_back(v.micros);
        faces += v.faces;
        micros += v.micros;
        bad += !v.good;
    }
    std::sort(perFamily.begin(), perFamily.end());
    const auto at = [&](double p) { return perFamily[std::min(perFamily.size() - 1, size_t(p * perFamily.size()))]; };

    FaceVetter vetter;
    vetter.setCandidates([&files](const QString &family) { return files.vetCandidates(family); });
    int answered = 0;
    QObject::connect(&vetter, &FaceVetter::decided, &app, [&] {
        if (++answered == int(families.size()))
            app.quit();
    });
    QElapsedTimer wall;
    wall.start();
    for (const std::string &f : families) {
        const QString fam = QString::fromStdString(f);
        vetter.request(fam, fam, SampleText, false);
    }
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    app.exec();
    const double helperMs = wall.elapsed();

    std::printf("families=%zu faces=%ld failed=%ld\n", families.size(), faces, bad);
    std::printf("family_median_us=%ld family_p90_us=%ld family_max_us=%ld face_mean_us=%ld\n", at(0.5), at(0.9),
                perFamily.back(), faces ? micros / faces : 0);
    std::printf("helper_answers=%d helper_total_ms=%.0f helper_mean_ms=%.2f\n", answered, helperMs,
                answered ? helperMs / answered : 0.0);
    return answered == int(families.size()) ? 0 : 1;
}
