#include "catalogue/render/facefiles.h"

#include <QFontDatabase>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace glyphora {

FaceFiles::FaceFiles() = default;

FaceFiles::FaceFiles(ProcessFonts &qt) : m_qt(&qt) {}

FaceFiles::~FaceFiles()
{
    reset();
    if (m_single)
        FcConfigDestroy(m_single);
}

void FaceFiles::reset()
{
    m_entries.clear();
    m_byFile.clear();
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
    FcConfig *current = lean() ? m_qt->listed() : FcConfigGetCurrent();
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
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *set = FcConfigGetFonts(m_config, which);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8 *file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                m_byFile.push_back({qHashBits(file, std::strlen(reinterpret_cast<const char *>(file))),
                                    set->fonts[i]});
        }
    }
    std::sort(m_byFile.begin(), m_byFile.end());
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

// m_single with no fonts, ready for the prepared ones; false when it cannot
// hold them.
bool FaceFiles::emptySingle()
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
    return true;
}

std::vector<FcPattern *> FaceFiles::facesToPrepare(const QByteArray &family)
{
    // Beyond this, preparing takes longer than the full match it saves.
    constexpr size_t kMostPrepared = 64;
    std::vector<FcPattern *> out;
    for (const FcPattern *face : listed(family)) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        const quint32 hash = qHashBits(file, std::strlen(reinterpret_cast<const char *>(file)));
        auto it = std::lower_bound(m_byFile.begin(), m_byFile.end(), std::pair<quint32, FcPattern *>(hash, nullptr));
        for (; it != m_byFile.end() && it->first == hash; ++it) {
            if (std::find(out.begin(), out.end(), it->second) != out.end())
                continue;
            if (out.size() == kMostPrepared)
                return {};
            out.push_back(it->second);
        }
    }
    return out;
}

bool FaceFiles::lists(const QByteArray &family, const QByteArray &file)
{
    for (const FcPattern *face : listed(family)) {
        FcChar8 *f = nullptr;
        if (FcPatternGetString(face, FC_FILE, 0, &f) == FcResultMatch && file == reinterpret_cast<const char *>(f))
            return true;
    }
    return false;
}

// Qt reads a file's faces, a collection's all, under the names in the file.
void FaceFiles::giveFiles(const QByteArray &family)
{
    QList<QByteArray> files;
    for (const FcPattern *face : listed(family)) {
        FcChar8 *file = nullptr;
        if (FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch)
            files << QByteArray(reinterpret_cast<const char *>(file));
    }
    m_qt->give(family, files);
}

bool FaceFiles::load(const QFont &font, const std::function<void()> &qtLoad)
{
    // Qt reads the installed fonts when first asked for any: read while the
    // configuration current is the one with a family's faces alone, they
    // would be all it knows.
    if (!m_qtRead) {
        (void)QFontDatabase::families();
        m_qtRead = true;
    }
    index();
    const QByteArray family = font.families().value(0).toUtf8();
    if (lean())
        giveFiles(family);
    const std::vector<FcPattern *> faces = m_config ? facesToPrepare(family) : std::vector<FcPattern *>();
    FcPattern *want = faces.empty() ? nullptr : requestAt(font.pixelSize());
    if (!want || !emptySingle()) {
        qtLoad();
        return false;
    }
    FcFontSet *only = FcConfigGetFonts(m_single, FcSetApplication);
    // What Qt asks fontconfig for a face it loads: family, file, index, size.
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    for (FcPattern *face : faces) {
        FcChar8 *file = nullptr;
        int index = 0;
        if (FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch)
            FcPatternAddString(want, FC_FILE, file);
        if (FcPatternGetInteger(face, FC_INDEX, 0, &index) == FcResultMatch)
            FcPatternAddInteger(want, FC_INDEX, index);
        FcPattern *prepared = FcFontRenderPrepare(m_config, want, face);
        FcPatternDel(want, FC_FILE);
        FcPatternDel(want, FC_INDEX);
        if (!prepared || !FcFontSetAdd(only, prepared)) {
            if (prepared)
                FcPatternDestroy(prepared);
            FcPatternDel(want, FC_FAMILY);
            qtLoad();
            return false;
        }
    }
    FcPatternDel(want, FC_FAMILY);
    // Holding the real configuration keeps it alive while it is not current.
    FcConfig *before = FcConfigReference(nullptr);
    if (!FcConfigSetCurrent(m_single)) {
        FcConfigDestroy(before);
        qtLoad();
        return false;
    }
    qtLoad();
    FcConfigSetCurrent(before);
    FcConfigDestroy(before);
    return true;
}

} // namespace glyphora
