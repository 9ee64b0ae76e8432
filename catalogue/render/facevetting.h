#pragma once
// Checks a family's faces with FreeType itself before Qt draws them: every
// glyph a row shows must load and render at the sizes faces load at, under
// each hinting Qt may use, and the metrics must be those of a font. Qt crashes
// on glyphs FreeType refuses to render and lays out rows by metrics no font
// has, so a face that fails here is never handed to Qt.
//
// This part uses no Qt, so that it runs in the small helper process the list
// asks (glyphora-facevet): a face that crashes or hangs FreeType takes down
// only the helper.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FT_FaceRec_;

namespace glyphora {

// A face fontconfig lists under the family, as far as choosing among them
// needs it.
struct VetCandidate {
    std::string file;
    int index = 0, weight = 0, slant = 0, width = 0;
    bool primary = false; // Qt files the face under the family, not as an alias of another
    std::string foundry, style; // and under this foundry and style name
};

struct VetQuery {
    std::string family;               // UTF-8
    std::u32string name, sample;      // the two lines a row shows
    std::vector<int> renderSizes;     // pixel sizes glyphs are rendered at
    std::vector<int> outlineSizes;    // pixel sizes glyphs are drawn as outlines at
    int style = 0;                    // 1 bold, 2 italic; -1: all four styles
    // The family's faces, when the asker has them: then fontconfig is not
    // asked, which takes longer the more fonts are installed.
    bool listed = false;
    std::vector<VetCandidate> candidates;
    // The glyphs the lines are drawn with, as shaping gave them (VetFace):
    // then exactly these are checked, not those the characters map to.
    bool shaped = false;
    std::vector<uint32_t> nameGlyphs, sampleGlyphs;
};

// How a face maps the letters A-Z and a-z, each letter independent of any
// text: whether it has a Unicode character map at all, and which letters it
// draws as something else (no glyph for it there, or a glyph named for
// another character: a symbol font's sigma for "S").
struct FaceLetters {
    std::string file;
    int index = 0;
    bool unicode = false;
    uint64_t others = 0; // bit LetterBit(c) for each such letter
};

// 0-25 for 'A'-'Z', 26-51 for 'a'-'z', -1 for anything else.
constexpr int LetterBit(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? 26 + (c - 'a') : -1;
}

struct VetVerdict {
    bool good = false;
    // Every character of the name has a glyph with ink in the faces: the name
    // line can be drawn in the family itself.
    bool nameInFace = false;
    // Pixels per em of the largest colour bitmap strike; 0 for outline faces.
    int strike = 0;
    int faces = 0;       // faces looked at
    long micros = 0;     // CPU time the check took
    std::string reason;  // why not good: one word
    // Of each face that passed: so that the asker need not open it again.
    std::vector<FaceLetters> letters;
    // Of the glyphs checked, those that leave ink (outline points or bitmap
    // pixels) at some size checked.
    std::vector<uint32_t> inked;
};

// Checks the face Qt picks for the style (or the faces for all four) among
// the query's candidates, or those fontconfig lists for the family.
VetVerdict VetFamily(const VetQuery &query);

// The faces (file, index) VetFamily checks for the query, in file order:
// those Qt loads for the family at normal width, regular or bold, upright or
// italic.
std::vector<std::pair<std::string, int>> VetChoice(const VetQuery &query);

// What a face as fontconfig holds it (an FcPattern) says about it as a
// candidate for family.
VetCandidate CandidateOf(const void *fcPattern, const std::string &family);

// More candidates than this are not sent: the helper lists them itself.
constexpr size_t kMaxVetCandidates = 512;

// The letters of face as FT_New_Face opened it; file and index are left to
// the caller.
FaceLetters LettersOf(FT_FaceRec_ *face);

// One file's face (index as fontconfig or Qt gives it) on its own: the
// glyphs of the query's lines, or exactly its shaped glyphs where it has them.
VetVerdict VetFace(const std::string &file, int index, const VetQuery &query);

// CPU time one family may take; longer counts as failing, since drawing it
// would hold the window as long.
constexpr long kVetBudgetMicros = 100000;

} // namespace glyphora
