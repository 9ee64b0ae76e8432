#include "desktop/charmapfont.h"

#include "catalogue/fonttable.h"


#include "system/fontconfig.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace glyphora {

namespace {

struct Named {
    double value;
    const char *word; // nullptr: the default, left out
};

// Pango's weights and widths by name: a description can carry no others.
constexpr std::array<Named, 12> kWeights{{{100, "Thin"}, {200, "Ultra-Light"}, {300, "Light"},
                                          {350, "Semi-Light"}, {380, "Book"}, {400, nullptr},
                                          {500, "Medium"}, {600, "Semi-Bold"}, {700, "Bold"},
                                          {800, "Ultra-Bold"}, {900, "Heavy"}, {1000, "Ultra-Heavy"}}};
// fontconfig's width for each of Pango's stretches.
constexpr std::array<Named, 9> kWidths{{{50, "Ultra-Condensed"}, {63, "Extra-Condensed"},
                                        {75, "Condensed"}, {87, "Semi-Condensed"}, {100, nullptr},
                                        {113, "Semi-Expanded"}, {125, "Expanded"},
                                        {150, "Extra-Expanded"}, {200, "Ultra-Expanded"}}};

template <size_t N>
const Named &nearest(const std::array<Named, N> &table, double value)
{
    const Named *best = &table[0];
    for (const Named &n : table)
        if (std::abs(n.value - value) < std::abs(best->value - value))
            best = &n;
    return *best;
}

using fc::FontSet;
using fc::Pattern;

QString text(const FcPattern *p, const char *object, int n = 0)
{
    return fc::String(p, object, n);
}

int integer(FcPattern *p, const char *object, int fallback)
{
    int v = fallback;
    if (FcPatternGetInteger(p, object, 0, &v) == FcResultMatch)
        return v;
    double d = 0;
    if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch)
        return int(std::lround(d));
    return fallback;
}

// Pango draws outline fonts only.
bool pangoLoads(FcPattern *p)
{
    const QString format = text(p, FC_FONTFORMAT);
    return format == QLatin1String("TrueType") || format == QLatin1String("CFF");
}

struct FaceId {
    QString file;
    int index;
    bool operator==(const FaceId &) const = default;
};
FaceId faceId(FcPattern *p)
{
    return {text(p, FC_FILE), integer(p, FC_INDEX, 0)};
}

} // namespace

std::optional<QString> CharmapDescription(const QString &family, const std::optional<DrawnFace> &drawnFace,
                                          FcConfig *installed)
{
    // A comma cannot be part of a family in a Pango description, escaped or quoted.
    if (family.trimmed().isEmpty() || family.contains(u',') || !drawnFace || drawnFace->file.isEmpty())
        return std::nullopt;
    const FaceId drawnId{drawnFace->file, drawnFace->index};
    const QString &psName = drawnFace->psName;
    const QString &styleName = drawnFace->styleName;

    // The faces fontconfig has under this family string: the one the row was
    // drawn in is found by its file; where Pango cannot load that, its twin in
    // another format by its PostScript name, else by its style (Type 1 has no
    // tables).
    const Pattern query(FcPatternCreate());
    FcPatternAddString(query.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_WIDTH, FC_SLANT,
                                            FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_POSTSCRIPT_NAME,
                                            nullptr);
    const FontSet faces(FcFontList(installed, query.get(), objects));
    FcObjectSetDestroy(objects);
    if (!faces)
        return std::nullopt;
    // The same face in a format Pango loads will do: its outlines are the same.
    const auto collect = [&](auto &&same) {
        std::vector<FcPattern *> out;
        for (int i = 0; i < faces->nfont; ++i)
            if (same(faces->fonts[i]) && pangoLoads(faces->fonts[i]))
                out.push_back(faces->fonts[i]);
        return out;
    };
    std::vector<FcPattern *> drawn = collect([&](FcPattern *p) { return faceId(p) == drawnId; });
    if (drawn.empty() && std::none_of(faces->fonts, faces->fonts + faces->nfont,
                                      [&](FcPattern *p) { return faceId(p) == drawnId; }))
        return std::nullopt; // not a face of this family: the list drew a stand-in
    if (drawn.empty() && !psName.isEmpty())
        drawn = collect([&](FcPattern *p) { return text(p, FC_POSTSCRIPT_NAME) == psName; });
    // fontconfig cleans up PostScript names a font spells wrongly.
    if (drawn.empty()) {
        drawn = collect([&](FcPattern *p) {
            for (int n = 0; !text(p, FC_STYLE, n).isEmpty(); ++n)
                if (text(p, FC_STYLE, n) == styleName)
                    return true;
            return false;
        });
    }
    if (drawn.empty())
        return std::nullopt;

    FcPattern *face = drawn.front();
    const QString pangoFamily = text(face, FC_FAMILY);
    if (pangoFamily.trimmed().isEmpty() || pangoFamily.contains(u','))
        return std::nullopt;
    const Named &weight = nearest(kWeights, FcWeightToOpenTypeDouble(integer(face, FC_WEIGHT, FC_WEIGHT_REGULAR)));
    const Named &width = nearest(kWidths, integer(face, FC_WIDTH, FC_WIDTH_NORMAL));
    const int slant = integer(face, FC_SLANT, FC_SLANT_ROMAN);

    // Resolve the description as Pango does: the family and these three, then
    // the first face of the sorted set in a format it loads.
    const Pattern want(FcPatternCreate());
    FcPatternAddString(want.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(pangoFamily.toUtf8().constData()));
    FcPatternAddDouble(want.get(), FC_WEIGHT, FcWeightFromOpenTypeDouble(weight.value));
    FcPatternAddInteger(want.get(), FC_WIDTH, int(width.value));
    FcPatternAddInteger(want.get(), FC_SLANT, slant == FC_SLANT_ITALIC || slant == FC_SLANT_OBLIQUE ? slant : FC_SLANT_ROMAN);
    FcPatternAddDouble(want.get(), FC_SIZE, CharmapPointSize);
    FcConfigSubstitute(installed, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result = FcResultNoMatch;
    const FontSet sorted(FcFontSort(installed, want.get(), FcFalse, nullptr, &result));
    if (!sorted)
        return std::nullopt;
    FcPattern *resolved = nullptr;
    for (int i = 0; i < sorted->nfont && !resolved; ++i)
        if (pangoLoads(sorted->fonts[i]))
            resolved = sorted->fonts[i];
    if (!resolved)
        return std::nullopt;
    const FaceId got = faceId(resolved);
    bool same = false;
    for (FcPattern *p : drawn)
        same = same || faceId(p) == got;
    if (!same)
        return std::nullopt;

    QStringList words;
    if (weight.word)
        words << QString::fromLatin1(weight.word);
    if (slant == FC_SLANT_ITALIC)
        words << QStringLiteral("Italic");
    else if (slant == FC_SLANT_OBLIQUE)
        words << QStringLiteral("Oblique");
    if (width.word)
        words << QString::fromLatin1(width.word);
    words << QString::number(CharmapPointSize);
    return pangoFamily + QStringLiteral(", ") + words.join(u' ');
}

} // namespace glyphora
