#include "catalogue/render/facefiles.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace glyphora {

FaceFiles::FaceFiles() = default;

FaceFiles::~FaceFiles()
{
    reset();
    if (m_single)
        FcConfigDestroy(m_single);
}

void FaceFiles::reset()
{
    m_entries.clear();
    for (FcPattern *p : std::as_const(m_requests))
        FcPatternDestroy(p);
    m_requests.clear();
    if (m_config)
        FcConfigDestroy(m_config);
    m_config = nullptr;
}

namespace {

// FNV-1a over the name as Folded() gives it, without making it for the
// common all-ASCII name.
quint32 foldedHash(const char *name)
{
    quint64 h = 14695981039346656037ull;
    const auto add = [&h](uchar c) {
        if (c != ' ')
            h = (h ^ c) * 1099511628211ull;
    };
    const char *c = name;
    while (*c && uchar(*c) < 0x80)
        ++c;
    if (*c) {
        for (const char b : FaceFiles::Folded(QByteArray(name)))
            add(uchar(b));
        return quint32(h);
    }
    for (c = name; *c; ++c)
        add(uchar(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c));
    return quint32(h);
}

} // namespace

// A name's faces together, the one listed last first.
bool FaceFiles::Entry::operator<(const Entry &o) const
{
    if (hash != o.hash)
        return hash < o.hash;
    const int byName = std::strcmp(name, o.name);
    return byName != 0 ? byName < 0 : order > o.order;
}

void FaceFiles::index()
{
    FcConfig *current = FcConfigGetCurrent();
    if (current == m_config && m_config)
        return;
    reset();
    if (!current)
        return;
    // The patterns, and the names in them, stay the configuration's; holding
    // it keeps them.
    m_config = FcConfigReference(current);
    // Sized once: the index is made while Qt reads every font, when the
    // program's memory is at its highest.
    size_t names = 0;
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *set = FcConfigGetFonts(m_config, which);
        FcChar8 *family = nullptr;
        for (int i = 0; set && i < set->nfont; ++i)
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                ++names;
    }
    m_entries.reserve(names);
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *set = FcConfigGetFonts(m_config, which);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcPattern *face = set->fonts[i];
            FcChar8 *family = nullptr;
            for (int n = 0; FcPatternGetString(face, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                const auto *name = reinterpret_cast<const char *>(family);
                m_entries.push_back({foldedHash(name), quint32(m_entries.size()), name, face});
            }
        }
    }
    std::sort(m_entries.begin(), m_entries.end());
}

// The entries whose names fold to the same hash as name.
std::pair<FaceFiles::Entries::const_iterator, FaceFiles::Entries::const_iterator>
FaceFiles::foldingLike(const char *name) const
{
    const auto hash = foldedHash(name);
    const auto from = std::partition_point(m_entries.begin(), m_entries.end(),
                                           [hash](const Entry &e) { return e.hash < hash; });
    const auto to = std::partition_point(from, m_entries.end(), [hash](const Entry &e) { return e.hash == hash; });
    return {from, to};
}

// The family's face nearest to font's style: slant first, then weight, then
// width, as Qt weighs them.
FcPattern *FaceFiles::faceFor(const QFont &font)
{
    index();
    if (font.families().isEmpty())
        return nullptr;
    const QByteArray family = font.families().first().toUtf8();
    const bool italic = font.style() != QFont::StyleNormal;
    const double weight = FcWeightFromOpenTypeDouble(double(font.weight()));
    FcPattern *best = nullptr;
    double bestScore = std::numeric_limits<double>::max();
    const auto [from, to] = foldingLike(family.constData());
    for (auto e = from; e != to; ++e) {
        if (std::strcmp(e->name, family.constData()) != 0)
            continue;
        FcPattern *face = e->face;
        int slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
        double w = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(face, FC_SLANT, 0, &slant);
        FcPatternGetDouble(face, FC_WEIGHT, 0, &w);
        FcPatternGetInteger(face, FC_WIDTH, 0, &width);
        const double score = ((slant != FC_SLANT_ROMAN) != italic ? 1e6 : 0)
            + std::abs(w - weight) * 100 + std::abs(width - FC_WIDTH_NORMAL);
        if (score < bestScore) {
            bestScore = score;
            best = face;
        }
    }
    return best;
}

std::pair<QByteArray, int> FaceFiles::fileFor(const QFont &font)
{
    const FcPattern *face = faceFor(font);
    FcChar8 *file = nullptr;
    int index = 0;
    if (!face || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch)
        return {};
    FcPatternGetInteger(face, FC_INDEX, 0, &index);
    return {QByteArray(reinterpret_cast<const char *>(file)), index};
}

QByteArray FaceFiles::Folded(const QByteArray &name)
{
    QByteArray out;
    out.reserve(name.size());
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii) {
        for (char c : name)
            if (c != ' ')
                out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        return out;
    }
    FcChar8 *down = FcStrDowncase(reinterpret_cast<const FcChar8 *>(name.constData()));
    if (!down)
        return name;
    for (const FcChar8 *c = down; *c; ++c)
        if (*c != ' ')
            out += char(*c);
    FcStrFree(down);
    return out;
}

std::vector<const FcPattern *> FaceFiles::listed(const QByteArray &family)
{
    index();
    std::vector<const FcPattern *> out;
    if (!m_config)
        return out;
    const QByteArray wanted = Folded(family);
    const char *name = nullptr;
    bool folds = false;
    const auto [from, to] = foldingLike(family.constData());
    for (auto e = from; e != to; ++e) {
        if (!name || std::strcmp(name, e->name) != 0) {
            name = e->name;
            folds = Folded(QByteArray(name)) == wanted;
        }
        if (folds && std::find(out.begin(), out.end(), e->face) == out.end())
            out.push_back(e->face);
    }
    return out;
}

std::optional<std::vector<VetCandidate>> FaceFiles::vetCandidates(const QString &family)
{
    const QByteArray name = family.toUtf8();
    const std::vector<const FcPattern *> faces = listed(name);
    if (faces.empty() || faces.size() > kMaxVetCandidates)
        return std::nullopt;
    std::vector<VetCandidate> out;
    out.reserve(faces.size());
    const std::string asked = name.toStdString();
    for (const FcPattern *face : faces)
        if (VetCandidate c = CandidateOf(face, asked); !c.file.empty())
            out.push_back(std::move(c));
    if (out.empty())
        return std::nullopt;
    return out;
}

// The configuration's rules applied to a request at pixelSize, once per size:
// they take longer than the rest of a load. Rules for the face's own family
// that set rendering apply to the font (target "font"), so they still do.
// Kept without family, file and index; load() adds and removes those.
FcPattern *FaceFiles::requestAt(int pixelSize)
{
    auto it = m_requests.find(pixelSize);
    if (it != m_requests.end())
        return *it;
    FcPattern *request = FcPatternCreate();
    if (!request)
        return nullptr;
    if (pixelSize > 0)
        FcPatternAddDouble(request, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(m_config, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcPatternDel(request, FC_FAMILY);
    return *m_requests.insert(pixelSize, request);
}

// m_single with prepared as its only font; false when it cannot hold it.
bool FaceFiles::holdOnly(FcPattern *prepared)
{
    if (!m_single) {
        m_single = FcConfigCreate();
        if (!m_single)
            return false;
        // Makes its (empty) application set; the file does not exist.
        FcConfigAppFontAddFile(m_single, reinterpret_cast<const FcChar8 *>("/nonexistent/.glyphora"));
    }
    FcFontSet *only = FcConfigGetFonts(m_single, FcSetApplication);
    if (!only)
        return false;
    for (int i = 0; i < only->nfont; ++i)
        FcPatternDestroy(only->fonts[i]);
    only->nfont = 0;
    return FcFontSetAdd(only, prepared);
}

void FaceFiles::load(const QFont &font, const std::function<void()> &qtLoad)
{
    FcPattern *face = faceFor(font);
    FcPattern *want = face ? requestAt(font.pixelSize()) : nullptr;
    if (!want) {
        qtLoad();
        return;
    }
    // What Qt asks fontconfig for a face it loads: family, file, index, size.
    const QByteArray family = font.families().first().toUtf8();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch)
        FcPatternAddString(want, FC_FILE, file);
    if (FcPatternGetInteger(face, FC_INDEX, 0, &index) == FcResultMatch)
        FcPatternAddInteger(want, FC_INDEX, index);
    FcPattern *prepared = FcFontRenderPrepare(m_config, want, face);
    for (const char *added : {FC_FAMILY, FC_FILE, FC_INDEX})
        FcPatternDel(want, added);
    if (!prepared || !holdOnly(prepared)) {
        if (prepared)
            FcPatternDestroy(prepared);
        qtLoad();
        return;
    }
    // Holding the real configuration keeps it alive while it is not current.
    FcConfig *before = FcConfigReference(nullptr);
    if (!FcConfigSetCurrent(m_single)) {
        FcConfigDestroy(before);
        qtLoad();
        return;
    }
    qtLoad();
    FcConfigSetCurrent(before);
    FcConfigDestroy(before);
}

} // namespace glyphora
