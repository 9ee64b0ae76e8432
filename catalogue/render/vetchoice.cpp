// Which of a family's faces the check looks at: those Qt's font database
// picks, chosen as it chooses among the faces fontconfig lists.

#include "catalogue/render/facevetting.h"
#include "system/fcfiled.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <set>

namespace glyphora {

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

using Candidate = VetCandidate;

// QFont's weights and slants for fontconfig's, as Qt's font database reads
// them.
constexpr int kQtNormal = 400, kQtBold = 700;

int qtWeight(int fc)
{
    struct Step {
        int fc, qt;
    };
    static constexpr Step steps[] = {
        {FC_WEIGHT_THIN, 100},     {FC_WEIGHT_EXTRALIGHT, 200}, {FC_WEIGHT_LIGHT, 300},
        {FC_WEIGHT_REGULAR, 400},  {FC_WEIGHT_MEDIUM, 500},     {FC_WEIGHT_DEMIBOLD, 600},
        {FC_WEIGHT_BOLD, 700},     {FC_WEIGHT_EXTRABOLD, 800},  {FC_WEIGHT_BLACK, 900},
        {FC_WEIGHT_EXTRABLACK, 1000},
    };
    if (fc <= steps[0].fc)
        return steps[0].qt;
    for (size_t i = 1; i < std::size(steps); ++i)
        if (fc <= steps[i].fc)
            return steps[i - 1].qt
                + (fc - steps[i - 1].fc) * (steps[i].qt - steps[i - 1].qt) / (steps[i].fc - steps[i - 1].fc);
    return 1000;
}

// 0 upright, 1 italic, 2 oblique.
int qtSlant(int fc)
{
    return fc == FC_SLANT_ITALIC ? 1 : fc == FC_SLANT_OBLIQUE ? 2 : 0;
}

bool sameKey(const Candidate &a, const Candidate &b)
{
    return qtWeight(a.weight) == qtWeight(b.weight) && qtSlant(a.slant) == qtSlant(b.slant) && a.width == b.width;
}

bool exactKey(const Candidate &c, int weight, bool italic)
{
    return qtWeight(c.weight) == weight && qtSlant(c.slant) == (italic ? 1 : 0) && c.width == FC_WIDTH_NORMAL;
}

// How far a style is from the one asked for, weighed as Qt weighs it: a
// tenth of the weight, the width, and far more the slant.
int distance(const Candidate &c, int weight, bool italic)
{
    int d = std::abs((weight - qtWeight(c.weight)) / 10) + std::abs(FC_WIDTH_NORMAL - c.width);
    const int asked = italic ? 1 : 0, has = qtSlant(c.slant);
    if (asked != has)
        d += asked != 0 && has != 0 ? 1 : 0x1000;
    return d;
}

} // namespace

VetCandidate CandidateOf(const void *fcPattern, const std::string &family)
{
    const auto *face = static_cast<const FcPattern *>(fcPattern);
    VetCandidate c{{}, 0, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, FC_WIDTH_NORMAL, false, {}, {}};
    const auto text = [face](const char *object, int n, std::string &out) {
        FcChar8 *s = nullptr;
        if (FcPatternGetString(face, object, n, &s) != FcResultMatch)
            return false;
        out = reinterpret_cast<const char *>(s);
        return true;
    };
    text(FC_FILE, 0, c.file);
    FcPatternGetInteger(face, FC_INDEX, 0, &c.index);
    FcPatternGetInteger(face, FC_WEIGHT, 0, &c.weight);
    FcPatternGetInteger(face, FC_SLANT, 0, &c.slant);
    FcPatternGetInteger(face, FC_WIDTH, 0, &c.width);
    text(FC_FOUNDRY, 0, c.foundry);
    text(FC_STYLE, 0, c.style);
    std::string name;
    const std::string wanted = lower(family);
    for (int k = 0; text(FC_FAMILY, k, name); ++k) {
        if (lower(name) == wanted && fc::FiledUnder(face, k)) {
            c.primary = true;
            text(FC_STYLE, k, c.style);
            break;
        }
    }
    return c;
}

namespace {

// The faces fontconfig lists under family, in the order Qt's font database
// files them: that order follows the properties listed, so these are those
// Qt lists every font with.
std::vector<Candidate> listedAsQtLists(const std::string &family)
{
    std::vector<Candidate> found;
    if (!FcInit())
        return found;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX,
                                       FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,
                                       FC_FAMILYLANG, FC_CAPABILITY, nullptr);
    FcFontSet *set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; ++i) {
        Candidate c = CandidateOf(set->fonts[i], family);
        if (!c.file.empty())
            found.push_back(std::move(c));
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}

struct Choice {
    std::set<std::pair<std::string, int>> faces;
    bool byOrder = false; // the order of the faces decided
};

// The face Qt loads for each style asked (-1: all four) among found.
Choice choose(std::vector<Candidate> found, int queryStyle)
{
    if (std::any_of(found.begin(), found.end(), [](const Candidate &c) { return c.primary; }))
        found.erase(std::remove_if(found.begin(), found.end(), [](const Candidate &c) { return !c.primary; }),
                    found.end());
    // As Qt's database holds them: a style for each style name of a
    // foundry, keyed by its first face, drawn from its last.
    struct Style {
        const Candidate *key, *face;
    };
    std::vector<std::pair<std::string, std::vector<Style>>> foundries;
    for (const Candidate &c : found) {
        auto f = std::find_if(foundries.begin(), foundries.end(), [&](const auto &x) { return x.first == c.foundry; });
        if (f == foundries.end())
            f = foundries.insert(foundries.end(), {c.foundry, {}});
        auto s = std::find_if(f->second.begin(), f->second.end(), [&](const Style &x) {
            return !c.style.empty() && !x.key->style.empty() ? x.key->style == c.style : sameKey(*x.key, c);
        });
        if (s == f->second.end())
            f->second.push_back({&c, &c});
        else
            s->face = &c;
    }
    Choice out;
    out.byOrder = foundries.size() > 1
        || std::any_of(foundries.begin(), foundries.end(), [](const auto &f) {
               return std::any_of(f.second.begin(), f.second.end(), [](const Style &s) { return s.key != s.face; });
           });
    for (int weight : {kQtNormal, kQtBold}) {
        for (bool italic : {false, true}) {
            const int style = (weight == kQtBold ? 1 : 0) | (italic ? 2 : 0);
            if (queryStyle >= 0 && style != queryStyle)
                continue;
            // Of each foundry the nearest style; a later foundry only where
            // the first has no exact match and it has.
            const Style *pick = nullptr;
            bool pickExact = false;
            for (const auto &[foundry, styles] : foundries) {
                const Style *best = nullptr;
                int bestDistance = 0;
                for (const Style &st : styles) {
                    const int d = distance(*st.key, weight, italic);
                    if (best && d == bestDistance)
                        out.byOrder = true;
                    if (!best || d < bestDistance) {
                        best = &st;
                        bestDistance = d;
                    }
                }
                const bool exact = best && exactKey(*best->key, weight, italic);
                if (best && (!pick || (exact && !pickExact))) {
                    pick = best;
                    pickExact = exact;
                }
            }
            if (pick)
                out.faces.insert({pick->face->file, pick->face->index});
        }
    }
    return out;
}


} // namespace

std::vector<std::pair<std::string, int>> VetChoice(const VetQuery &query)
{
    // The faces sent come in the index's order, not Qt's: where that order
    // decides, they are listed in Qt's.
    if (query.listed) {
        Choice sent = choose(query.candidates, query.style);
        if (!sent.byOrder)
            return {sent.faces.begin(), sent.faces.end()};
    }
    const Choice own = choose(listedAsQtLists(query.family), query.style);
    return {own.faces.begin(), own.faces.end()};
}

} // namespace glyphora
