#include "catalogue/render/facevetting.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <sstream>

namespace glyphora {

namespace {

// Beyond these a face's metrics or glyphs are not those of a font: a line
// taller than 16 em, thinner than 0.3 em, a glyph beyond 16 em.
constexpr double kMaxEms = 16.0;
constexpr double kMinLineEms = 0.3;

long cpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return long(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

bool sanePair(long ascent, long descent, long em)
{
    if (ascent == 0 && descent == 0)
        return true; // absent: Qt takes another pair
    const double a = double(ascent) / em, d = double(descent) / em;
    return std::abs(a) <= kMaxEms && std::abs(d) <= kMaxEms && a - d >= kMinLineEms
        && a - d <= kMaxEms;
}

struct FaceCheck {
    FT_Face face;
    const VetQuery &q;
    std::vector<FT_UInt> glyphs;
    bool nameMapped = true, nameInk = false;
    std::set<FT_UInt> nameGlyphs;
    std::string reason;

    bool fail(const char *why)
    {
        reason = why;
        return false;
    }

    void collect()
    {
        std::set<FT_UInt> all{0};
        for (char32_t c : q.name) {
            if (c == U' ')
                continue;
            const FT_UInt g = FT_Get_Char_Index(face, c);
            if (!g)
                nameMapped = false;
            all.insert(g);
            nameGlyphs.insert(g);
        }
        for (char32_t c : q.sample)
            all.insert(FT_Get_Char_Index(face, c));
        glyphs.assign(all.begin(), all.end());
    }

    bool metrics()
    {
        if (!FT_IS_SCALABLE(face))
            return true;
        const long em = face->units_per_EM;
        if (em < 16 || em > 16384)
            return fail("em");
        if (!sanePair(face->ascender, face->descender, em))
            return fail("metrics");
        if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (!sanePair(os2->sTypoAscender, os2->sTypoDescender, em)
                || !sanePair(long(os2->usWinAscent), -long(os2->usWinDescent), em))
                return fail("metrics");
        }
        return true;
    }

    // Loads (and renders, when render) every glyph at the size set now.
    bool glyphsAt(int px, bool render, long deadline)
    {
        const bool colour = FT_HAS_COLOR(face);
        std::vector<FT_Int32> modes;
        if (!FT_IS_SCALABLE(face))
            modes = {FT_LOAD_DEFAULT | FT_LOAD_COLOR};
        else if (render)
            // Each hinting Qt may be set to: they fail apart. (Qt renders
            // monochrome only for fonts set not to antialias, which the list
            // never sets.)
            modes = {FT_LOAD_NO_HINTING, FT_LOAD_TARGET_LIGHT, FT_LOAD_DEFAULT};
        else
            modes = {FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP};
        const double limit = (kMaxEms * px + 64) * 64; // 26.6
        for (FT_Int32 mode : modes) {
            if (colour)
                mode |= FT_LOAD_COLOR;
            for (FT_UInt g : glyphs) {
                if (cpuMicros() > deadline)
                    return fail("slow");
                if (FT_Load_Glyph(face, g, mode))
                    return fail("load");
                FT_GlyphSlot slot = face->glyph;
                if (std::abs(double(slot->advance.x)) > limit)
                    return fail("advance");
                if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                    FT_BBox box;
                    FT_Outline_Get_CBox(&slot->outline, &box);
                    if (render && (std::abs(double(box.xMin)) > limit || std::abs(double(box.xMax)) > limit
                                   || std::abs(double(box.yMin)) > limit || std::abs(double(box.yMax)) > limit))
                        return fail("extent");
                    if (slot->outline.n_points > 0 && nameGlyphs.count(g))
                        nameInk = true;
                    if (!render)
                        continue;
                    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
                        return fail("render");
                }
                const FT_Bitmap &bm = slot->bitmap;
                if (slot->format == FT_GLYPH_FORMAT_BITMAP || render) {
                    if (bm.width > 0 && bm.rows > 0 && !bm.buffer)
                        return fail("bitmap");
                    if (double(bm.width) * 64 > limit || double(bm.rows) * 64 > limit)
                        return fail("extent");
                    if (slot->format == FT_GLYPH_FORMAT_BITMAP && bm.width > 0 && nameGlyphs.count(g))
                        nameInk = true;
                }
            }
        }
        return true;
    }

    bool run(long deadline, int &strike)
    {
        collect();
        if (!metrics())
            return false;
        if (!FT_IS_SCALABLE(face)) {
            // Bitmap strikes only: Qt picks one and scales it.
            if (face->num_fixed_sizes <= 0)
                return fail("nosize");
            for (int i = 0; i < std::min(face->num_fixed_sizes, 4); ++i) {
                if (FT_Select_Size(face, i))
                    return fail("size");
                const int ppem = int(face->available_sizes[i].y_ppem >> 6);
                if (!glyphsAt(std::max(1, ppem), true, deadline))
                    return false;
                if (FT_HAS_COLOR(face))
                    strike = std::max(strike, ppem);
            }
            return true;
        }
        for (int px : q.renderSizes) {
            if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)))
                return fail("size");
            if (!glyphsAt(px, true, deadline))
                return false;
        }
        for (int px : q.outlineSizes) {
            if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)))
                return fail("size");
            if (!glyphsAt(px, false, deadline))
                return false;
        }
        // Colour bitmaps beside outlines (CBDT with a glyf table): Qt shows
        // the bitmaps.
        if (FT_HAS_COLOR(face) && face->num_fixed_sizes > 0)
            for (int i = 0; i < face->num_fixed_sizes; ++i)
                strike = std::max(strike, int(face->available_sizes[i].y_ppem >> 6));
        return true;
    }
};

FT_Library library()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

long budget()
{
#if defined(__SANITIZE_ADDRESS__)
    return 4 * kVetBudgetMicros;
#else
    return kVetBudgetMicros;
#endif
}

VetVerdict vetOne(const std::string &file, int index, const VetQuery &query, long deadline)
{
    VetVerdict v;
    v.faces = 1;
    FT_Face face = nullptr;
    if (!library() || FT_New_Face(library(), file.c_str(), index, &face)) {
        v.reason = "open";
        return v;
    }
    FaceCheck check{face, query, {}, true, false, {}, {}};
    v.good = check.run(deadline, v.strike);
    v.reason = check.reason;
    v.nameInFace = check.nameMapped && (check.nameInk || check.nameGlyphs.empty());
    if (v.good) {
        FaceLetters letters = LettersOf(face);
        letters.file = file;
        letters.index = index;
        v.letters.push_back(std::move(letters));
    }
    FT_Done_Face(face);
    return v;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

using Candidate = VetCandidate;

// A glyph name that stands for the letter c: "A", "A.sc", "A_B", "uni0041", "u0041".
bool namesLetter(const char *glyph, char c)
{
    if (!*glyph)
        return true; // nothing to judge by
    if (glyph[0] == c && (glyph[1] == '\0' || glyph[1] == '.' || glyph[1] == '_'))
        return true;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(static_cast<unsigned char>(c)));
    const std::string name(glyph);
    return name.rfind(std::string("uni") + hex, 0) == 0 || name.rfind(std::string("u") + hex, 0) == 0;
}

} // namespace

FaceLetters LettersOf(FT_Face face)
{
    FaceLetters out;
    for (int i = 0; i < face->num_charmaps; ++i)
        out.unicode = out.unicode || face->charmaps[i]->encoding == FT_ENCODING_UNICODE;
    if (!out.unicode)
        return out; // letters only through a symbol or custom encoding
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    for (char c = 'A'; c <= 'z'; ++c) {
        const int bit = LetterBit(c);
        if (bit < 0)
            continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(c));
        bool other = glyph == 0; // not in its Unicode map: drawn through its symbol map
        char name[64] = {};
        if (!other && FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0)
            other = !namesLetter(name, c);
        if (other)
            out.others |= uint64_t(1) << bit;
    }
    return out;
}

VetCandidate CandidateOf(const void *fcPattern, const std::string &family)
{
    const auto *face = static_cast<const FcPattern *>(fcPattern);
    VetCandidate c{{}, 0, FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, FC_WIDTH_NORMAL, false};
    FcChar8 *file = nullptr, *fam = nullptr;
    if (FcPatternGetString(face, FC_FILE, 0, &file) == FcResultMatch)
        c.file = reinterpret_cast<const char *>(file);
    FcPatternGetInteger(face, FC_INDEX, 0, &c.index);
    FcPatternGetInteger(face, FC_WEIGHT, 0, &c.weight);
    FcPatternGetInteger(face, FC_SLANT, 0, &c.slant);
    FcPatternGetInteger(face, FC_WIDTH, 0, &c.width);
    c.primary = FcPatternGetString(face, FC_FAMILY, 0, &fam) == FcResultMatch
        && lower(reinterpret_cast<const char *>(fam)) == lower(family);
    return c;
}

VetVerdict VetFace(const std::string &file, int index, const VetQuery &query)
{
    const long start = cpuMicros();
    VetVerdict v = vetOne(file, index, query, start + budget());
    v.micros = cpuMicros() - start;
    return v;
}

VetVerdict VetFamily(const VetQuery &query)
{
    const long start = cpuMicros();
    VetVerdict out;
    out.good = true;
    out.nameInFace = true;

    std::vector<Candidate> found;
    if (query.listed) {
        found = query.candidates;
    } else if (FcInit()) {
        FcPattern *pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(query.family.c_str()));
        FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        FcFontSet *set = FcFontList(nullptr, pat, os);
        for (int i = 0; set && i < set->nfont; ++i) {
            Candidate c = CandidateOf(set->fonts[i], query.family);
            if (!c.file.empty())
                found.push_back(std::move(c));
        }
        if (set)
            FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
    }
    // The faces Qt files under the name, at the width nearest to normal; of
    // those, the one nearest to each of the four styles.
    if (std::any_of(found.begin(), found.end(), [](const Candidate &c) { return c.primary; }))
        found.erase(std::remove_if(found.begin(), found.end(), [](const Candidate &c) { return !c.primary; }),
                    found.end());
    if (!found.empty()) {
        const auto off = [](const Candidate &c) { return std::abs(c.width - FC_WIDTH_NORMAL); };
        const int best = off(*std::min_element(found.begin(), found.end(),
                                               [&](const Candidate &a, const Candidate &b) { return off(a) < off(b); }));
        found.erase(std::remove_if(found.begin(), found.end(), [&](const Candidate &c) { return off(c) != best; }),
                    found.end());
    }
    std::set<std::pair<std::string, int>> picked;
    for (int weight : {FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD}) {
        for (bool italic : {false, true}) {
            const int style = (weight == FC_WEIGHT_BOLD ? 1 : 0) | (italic ? 2 : 0);
            if (query.style >= 0 && style != query.style)
                continue;
            const Candidate *pick = nullptr;
            long bestScore = 0;
            for (const Candidate &c : found) {
                const bool slanted = c.slant != FC_SLANT_ROMAN;
                const long score = (slanted == italic ? 0 : 100000) + std::abs(c.weight - weight);
                if (!pick || score < bestScore) {
                    pick = &c;
                    bestScore = score;
                }
            }
            if (pick)
                picked.insert({pick->file, pick->index});
        }
    }
    const long deadline = start + budget();
    for (const auto &[file, index] : picked) {
        const VetVerdict v = vetOne(file, index, query, deadline);
        ++out.faces;
        out.strike = std::max(out.strike, v.strike);
        out.nameInFace = out.nameInFace && v.nameInFace;
        out.letters.insert(out.letters.end(), v.letters.begin(), v.letters.end());
        if (!v.good) {
            out.good = false;
            out.reason = v.reason;
            break;
        }
    }
    out.micros = cpuMicros() - start;
    return out;
}

namespace {

std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

bool unhex(const std::string &hex, std::string &out)
{
    out.clear();
    if (hex == "-")
        return true;
    if (hex.size() % 2)
        return false;
    const auto val = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = val(hex[i]), lo = val(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
    }
    return true;
}

std::string utf32Bytes(const std::u32string &s)
{
    std::string out;
    for (char32_t c : s)
        for (int shift = 24; shift >= 0; shift -= 8)
            out += char((c >> shift) & 0xff);
    return out;
}

bool fromUtf32Bytes(const std::string &b, std::u32string &out)
{
    out.clear();
    if (b.size() % 4)
        return false;
    for (size_t i = 0; i < b.size(); i += 4) {
        char32_t c = 0;
        for (int k = 0; k < 4; ++k)
            c = (c << 8) | (unsigned char)b[i + k];
        out += c;
    }
    return true;
}

std::string sizesOf(const std::vector<int> &sizes)
{
    std::string out;
    for (int s : sizes)
        out += (out.empty() ? "" : ",") + std::to_string(s);
    return out.empty() ? "-" : out;
}

bool parseSizes(const std::string &text, std::vector<int> &out)
{
    out.clear();
    if (text == "-")
        return true;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char *end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (!end || *end || v < 1 || v > 100000)
            return false;
        out.push_back(int(v));
    }
    return true;
}

bool parseInt(const std::string &text, long lo, long hi, int &out)
{
    if (text.empty() || text.size() > 12)
        return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// "-": the helper lists the faces itself; "+": none; else for each face
// file.index.weight.slant.width.primary (file in hex), comma separated.
std::string candidatesOf(const VetQuery &q)
{
    if (!q.listed)
        return "-";
    if (q.candidates.empty())
        return "+";
    std::string out;
    for (const VetCandidate &c : q.candidates)
        out += (out.empty() ? "" : ",") + hexOf(c.file) + '.' + std::to_string(c.index) + '.'
            + std::to_string(c.weight) + '.' + std::to_string(c.slant) + '.' + std::to_string(c.width) + '.'
            + (c.primary ? '1' : '0');
    return out;
}

// Each comma-separated item of text split at its dots, to take; false as
// soon as there are more than most, an item has other than count fields, or
// take refuses one.
template <typename Take>
bool eachItem(const std::string &text, size_t most, size_t count, const Take &take)
{
    std::stringstream in(text);
    std::string item;
    size_t n = 0;
    while (std::getline(in, item, ',')) {
        if (n++ >= most)
            return false;
        std::vector<std::string> fields;
        std::stringstream parts(item);
        std::string field;
        while (fields.size() <= count && std::getline(parts, field, '.'))
            fields.push_back(field);
        if (fields.size() != count || !take(fields))
            return false;
    }
    return n > 0;
}

// A file name as sent: in hex, neither empty nor longer than a path, no NUL.
bool parseFile(const std::string &hex, std::string &out)
{
    return unhex(hex, out) && !out.empty() && out.size() <= 4096 && out.find('\0') == std::string::npos;
}

// Whatever the line holds, at most kMaxVetCandidates faces, each a file
// name without NUL and numbers in fontconfig's ranges.
bool parseCandidates(const std::string &text, VetQuery &q)
{
    q.candidates.clear();
    q.listed = text != "-";
    if (!q.listed || text == "+")
        return true;
    return eachItem(text, kMaxVetCandidates, 6, [&q](const std::vector<std::string> &fields) {
        VetCandidate c;
        int primary = 0;
        if (!parseFile(fields[0], c.file) || !parseInt(fields[1], 0, 0x7fffffff, c.index)
            || !parseInt(fields[2], -1000000, 1000000, c.weight) || !parseInt(fields[3], -1000000, 1000000, c.slant)
            || !parseInt(fields[4], -1000000, 1000000, c.width) || !parseInt(fields[5], 0, 1, primary))
            return false;
        c.primary = primary == 1;
        q.candidates.push_back(std::move(c));
        return true;
    });
}

// "-": none; else for each face file.index.unicode.others (file in hex,
// others as hex digits), comma separated.
std::string lettersOf(const VetVerdict &v)
{
    std::string out;
    for (const FaceLetters &l : v.letters) {
        char others[24];
        std::snprintf(others, sizeof others, "%llx", static_cast<unsigned long long>(l.others));
        out += (out.empty() ? "" : ",") + hexOf(l.file) + '.' + std::to_string(l.index) + '.'
            + (l.unicode ? '1' : '0') + '.' + others;
    }
    return out.empty() ? "-" : out;
}

// A verdict holds a face for each of the four styles at most.
constexpr size_t kMaxLetterFaces = 4;

bool parseLetters(const std::string &text, std::vector<FaceLetters> &out)
{
    out.clear();
    if (text == "-")
        return true;
    return eachItem(text, kMaxLetterFaces, 4, [&out](const std::vector<std::string> &fields) {
        FaceLetters l;
        int unicode = 0;
        // At most 13 hex digits: 52 bits, a letter each.
        if (!parseFile(fields[0], l.file) || !parseInt(fields[1], 0, 0x7fffffff, l.index)
            || !parseInt(fields[2], 0, 1, unicode) || fields[3].empty() || fields[3].size() > 13
            || fields[3].find_first_not_of("0123456789abcdef") != std::string::npos)
            return false;
        l.unicode = unicode == 1;
        l.others = std::strtoull(fields[3].c_str(), nullptr, 16);
        out.push_back(std::move(l));
        return true;
    });
}

} // namespace

std::string EncodeQuery(uint64_t id, const VetQuery &q)
{
    return "vet " + std::to_string(id) + ' ' + sizesOf(q.renderSizes) + ' ' + sizesOf(q.outlineSizes) + ' '
        + std::to_string(q.style) + ' ' + hexOf(q.family) + ' ' + hexOf(utf32Bytes(q.name)) + ' '
        + hexOf(utf32Bytes(q.sample)) + ' ' + candidatesOf(q) + '\n';
}

bool DecodeQuery(const std::string &line, uint64_t &id, VetQuery &q)
{
    std::stringstream in(line);
    std::string word, render, outline, family, name, sample, faces, rest;
    if (!(in >> word >> id >> render >> outline >> q.style >> family >> name >> sample >> faces)
        || word != "vet" || q.style < -1 || q.style > 3 || (in >> rest))
        return false;
    std::string bytes;
    return parseSizes(render, q.renderSizes) && parseSizes(outline, q.outlineSizes) && unhex(family, q.family)
        && unhex(name, bytes) && fromUtf32Bytes(bytes, q.name) && unhex(sample, bytes)
        && fromUtf32Bytes(bytes, q.sample) && parseCandidates(faces, q);
}

std::string EncodeVerdict(uint64_t id, const VetVerdict &v)
{
    return "verdict " + std::to_string(id) + ' ' + (v.good ? "good" : "bad") + ' ' + (v.nameInFace ? '1' : '0')
        + ' ' + std::to_string(v.strike) + ' ' + std::to_string(v.faces) + ' ' + std::to_string(v.micros) + ' '
        + (v.reason.empty() ? "-" : v.reason) + ' ' + lettersOf(v) + '\n';
}

bool DecodeVerdict(const std::string &line, uint64_t &id, VetVerdict &v)
{
    std::stringstream in(line);
    std::string word, good, letters = "-", rest;
    int name = 0;
    // A helper of a build before letters came has none to send.
    if (!(in >> word >> id >> good >> name >> v.strike >> v.faces >> v.micros >> v.reason) || word != "verdict"
        || (good != "good" && good != "bad"))
        return false;
    in >> letters;
    if ((in >> rest) || !parseLetters(letters, v.letters))
        return false;
    v.good = good == "good";
    v.nameInFace = name == 1;
    if (v.reason == "-")
        v.reason.clear();
    return true;
}

} // namespace glyphora
