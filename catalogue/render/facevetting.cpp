/*
 * Judges whether font faces can be drawn without trouble, by having FreeType load and render the
 * glyphs a row needs and holding the results to fixed limits. VetFamily takes its faces from
 * VetChoice, VetFace takes one it is given, and both pass through vetOne, which opens the file,
 * runs a FaceCheck and reads the letters of a face that passed. The first failure ends a check and
 * leaves a one-word reason. Time is limited by an absolute point on the process's CPU clock,
 * tested between glyphs.
 */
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
#include <iterator>
#include <set>
#include <sstream>

namespace glyphora {

namespace {

// Beyond these a face's metrics or glyphs are not those of a font: a line
// taller than 16 em, thinner than 0.3 em, a glyph beyond 16 em.
constexpr double kMaxEms = 16.0;
constexpr double kMinLineEms = 0.3;

// CPU time of the whole process, so waiting for the disk or for other programs does not count
// against a font. Only differences between two readings mean anything.
long cpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return long(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Descent is negative below the baseline, so a - d is the line height. With em 1000, 800 and -200
// give 1.0 em and pass; 200 and 0 give 0.2 em and fail. The em must not be zero, which metrics()
// makes sure of first.
bool sanePair(long ascent, long descent, long em)
{
    if (ascent == 0 && descent == 0)
        return true; // absent: Qt takes another pair
    const double a = double(ascent) / em, d = double(descent) / em;
    return std::abs(a) <= kMaxEms && std::abs(d) <= kMaxEms && a - d >= kMinLineEms
        && a - d <= kMaxEms;
}

// Borrows the face and the query, so both must outlive it. vetOne fills it by position: a field
// added or moved here must be matched there.
struct FaceCheck {
    FT_Face face;
    const VetQuery &q;
    std::vector<FT_UInt> glyphs;
    bool nameMapped = true, nameInk = false;
    std::set<FT_UInt> nameGlyphs, inked;
    std::string reason;

    bool fail(const char *why)
    {
        reason = why;
        return false;
    }

    void collect()
    {
        // A set, so that a glyph used by several letters is loaded once in each pass. Unshaped
        // text also gets glyph 0, which stands in for characters the face lacks.
        std::set<FT_UInt> all;
        if (!q.shaped)
            all.insert(0);
        // Runs for shaped text too: nameMapped is about the face's character map, whoever chose
        // the glyphs. Spaces are passed over, so a face without one can still have its name in it.
        for (char32_t c : q.name) {
            if (c == U' ')
                continue;
            const FT_UInt g = FT_Get_Char_Index(face, c);
            if (!g)
                nameMapped = false;
            if (!q.shaped) {
                all.insert(g);
                nameGlyphs.insert(g);
            }
        }
        if (q.shaped) {
            // Beyond the face's glyphs is what a broken substitution gives:
            // FreeType refuses it, and so must the check.
            all.insert(q.nameGlyphs.begin(), q.nameGlyphs.end());
            all.insert(q.sampleGlyphs.begin(), q.sampleGlyphs.end());
            nameGlyphs.insert(q.nameGlyphs.begin(), q.nameGlyphs.end());
        } else {
            for (char32_t c : q.sample)
                all.insert(FT_Get_Char_Index(face, c));
        }
        glyphs.assign(all.begin(), all.end());
    }

    void inks(FT_UInt g) { inked.insert(g); }

    bool metrics()
    {
        if (!FT_IS_SCALABLE(face))
            return true;
        const long em = face->units_per_EM;
        // Keeps the divisions in sanePair() away from zero, so it has to come before them.
        if (em < 16 || em > 16384)
            return fail("em");
        if (!sanePair(face->ascender, face->descender, em))
            return fail("metrics");
        if (auto *os2 = static_cast<TT_OS2 *>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            // The usWin descent counts downwards as a positive number, unlike the other pairs, so
            // its sign is turned for sanePair().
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
        // FreeType's 26.6 units are 64 to a pixel; the extra 64 pixels give small sizes some room.
        // At 18 px the limit is (16 * 18 + 64) * 64 = 22528, or 352 pixels.
        const double limit = (kMaxEms * px + 64) * 64; // 26.6
        for (FT_Int32 mode : modes) {
            if (colour)
                mode |= FT_LOAD_COLOR;
            for (FT_UInt g : glyphs) {
                // Looked at between glyphs only: a single load that never returns is not stopped
                // here, but by FaceVetter's timer, which kills the helper.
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
                    // Before rendering, because the box decides how large a bitmap FreeType would
                    // have to make.
                    if (render && (std::abs(double(box.xMin)) > limit || std::abs(double(box.xMax)) > limit
                                   || std::abs(double(box.yMin)) > limit || std::abs(double(box.yMax)) > limit))
                        return fail("extent");
                    if (slot->outline.n_points > 0) {
                        inks(g);
                        nameInk = nameInk || nameGlyphs.count(g);
                    }
                    if (!render)
                        continue;
                    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL))
                        return fail("render");
                }
                const FT_Bitmap &bm = slot->bitmap;
                // FT_Render_Glyph has turned a rendered outline's slot into a bitmap by now, so
                // both kinds are checked here. Sizes are in whole pixels, hence the 64 to compare
                // them with limit.
                if (slot->format == FT_GLYPH_FORMAT_BITMAP || render) {
                    if (bm.width > 0 && bm.rows > 0 && !bm.buffer)
                        return fail("bitmap");
                    if (double(bm.width) * 64 > limit || double(bm.rows) * 64 > limit)
                        return fail("extent");
                    if (slot->format == FT_GLYPH_FORMAT_BITMAP && bm.width > 0) {
                        inks(g);
                        nameInk = nameInk || nameGlyphs.count(g);
                    }
                }
            }
        }
        return true;
    }

    bool run(long deadline, int &strike)
    {
        // First, even if metrics() then fails: vetOne reads nameMapped and nameGlyphs whatever the
        // outcome.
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
                // y_ppem is 26.6 as well: 6976 >> 6 is 109 pixels. A strike below one pixel is
                // checked as 1, so that the limit still grows from a real size.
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
        // Outlines are only loaded at these sizes, not rendered: a bitmap thousands of pixels high
        // for each glyph would use up the time and memory.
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
    // Made on first use and kept for the life of the process. Faces are opened and closed on it
    // without a lock, so checks must not run in several threads at once.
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
    FaceCheck check{face, query, {}, true, false, {}, {}, {}};
    v.good = check.run(deadline, v.strike);
    v.reason = check.reason;
    // Mapped characters are not enough, since a face may map them to blank glyphs: at least one
    // glyph of the name must have ink. A name with no glyphs to look at passes.
    v.nameInFace = check.nameMapped && (check.nameInk || check.nameGlyphs.empty());
    v.inked.assign(check.inked.begin(), check.inked.end());
    if (v.good) {
        // After the check, because LettersOf() selects the Unicode map on this same face, and the
        // check looks characters up in the map FreeType chose on opening.
        FaceLetters letters = LettersOf(face);
        letters.file = file;
        letters.index = index;
        v.letters.push_back(std::move(letters));
    }
    FT_Done_Face(face);
    return v;
}

// A glyph name that stands for the letter c: "A", "A.sc", "A_B", "uni0041", "u0041".
bool namesLetter(const char *glyph, char c)
{
    if (!*glyph)
        return true; // nothing to judge by
    // The end, dot or underscore after the letter matters: without it "Aacute" would pass for "A".
    if (glyph[0] == c && (glyph[1] == '\0' || glyph[1] == '.' || glyph[1] == '_'))
        return true;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unsigned(static_cast<unsigned char>(c)));
    const std::string name(glyph);
    // A search held to position 0 is a test for a prefix, so "uni0041.sc" counts as "A" too.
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
    // The range also spans the signs between 'Z' and 'a'; a character LetterBit() gives a negative
    // bit is skipped.
    for (char c = 'A'; c <= 'z'; ++c) {
        const int bit = LetterBit(c);
        if (bit < 0)
            continue;
        const FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(c));
        bool other = glyph == 0; // not in its Unicode map: drawn through its symbol map
        char name[64] = {};
        // A face without glyph names, or whose name cannot be read, gets the benefit of the doubt:
        // only a name that disagrees marks the letter.
        if (!other && FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0)
            other = !namesLetter(name, c);
        if (other)
            out.others |= uint64_t(1) << bit;
    }
    return out;
}

VetVerdict VetFace(const std::string &file, int index, const VetQuery &query)
{
    const long start = cpuMicros();
    VetVerdict v = vetOne(file, index, query, start + budget());
    v.micros = cpuMicros() - start;
    return v;
}

// All faces share one budget, counted from before VetChoice, so choosing uses it up too. The
// family is good only if each picked face is; with none picked it stays good, with faces at 0. The
// inked glyphs are not merged, as glyph numbers mean nothing outside their own face.
VetVerdict VetFamily(const VetQuery &query)
{
    const long start = cpuMicros();
    VetVerdict out;
    out.good = true;
    out.nameInFace = true;
    const std::vector<std::pair<std::string, int>> picked = VetChoice(query);
    const long deadline = start + budget();
    for (const auto &[file, index] : picked) {
        const VetVerdict v = vetOne(file, index, query, deadline);
        ++out.faces;
        out.strike = std::max(out.strike, v.strike);
        out.nameInFace = out.nameInFace && v.nameInFace;
        out.letters.insert(out.letters.end(), v.letters.begin(), v.letters.end());
        // Faces after the first bad one are not opened, so strike, letters and faces then cover
        // only those up to it.
        if (!v.good) {
            out.good = false;
            out.reason = v.reason;
            break;
        }
    }
    out.micros = cpuMicros() - start;
    return out;
}

} // namespace glyphora
