/*
 * Turns queries and verdicts into single lines of blank-separated words and back. Texts that could
 * hold blanks or line breaks go as hex, and lists join their items with commas and the fields
 * inside an item with dots, characters hex never produces. An empty value is sent as a mark such
 * as "-", because the decoders split at whitespace and a missing word would shift those after it.
 * Decoders check counts and ranges as they go and return false at the first misfit, by which time
 * the output may be partly filled.
 */
#include "catalogue/render/vetprotocol.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace glyphora {

namespace {

// Two digits a byte, high half first: "Ab" becomes "4162".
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

// Takes only what hexOf writes: an odd length or an uppercase digit is refused.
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

// Highest byte first whatever the machine's own order, so U+0041 gives the bytes 00 00 00 41.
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
        // The cast keeps a byte from 0x80 up from being sign-extended, which would set all the
        // higher bits of c.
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
        // An empty item parses as 0 and falls to the lower bound; a number too long for strtol
        // saturates and falls to the upper one.
        if (!end || *end || v < 1 || v > 100000)
            return false;
        out.push_back(int(v));
    }
    return true;
}

// Leaves out untouched on failure. Twelve characters are enough for the widest range asked for
// here, whose longest number, 2147483647, has ten.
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
// file.index.weight.slant.width.primary.foundry.style (texts in hex), comma
// separated.
std::string candidatesOf(const VetQuery &q)
{
    if (!q.listed)
        return "-";
    // Kept apart from "-" because VetChoice treats them differently: a list that was sent but is
    // empty yields no faces, while an unsent one makes it list the family itself.
    if (q.candidates.empty())
        return "+";
    std::string out;
    for (const VetCandidate &c : q.candidates)
        out += (out.empty() ? "" : ",") + hexOf(c.file) + '.' + std::to_string(c.index) + '.'
            + std::to_string(c.weight) + '.' + std::to_string(c.slant) + '.' + std::to_string(c.width) + '.'
            + (c.primary ? '1' : '0') + '.' + hexOf(c.foundry) + '.' + hexOf(c.style);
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
        // Tested before the item is split, so with most at 4 the fifth item ends the parse unread.
        if (n++ >= most)
            return false;
        std::vector<std::string> fields;
        std::stringstream parts(item);
        std::string field;
        // Reads one field beyond count at most: with count 8 it stops at nine, enough to tell that
        // the item is too long without splitting the rest.
        while (fields.size() <= count && std::getline(parts, field, '.'))
            fields.push_back(field);
        if (fields.size() != count || !take(fields))
            return false;
    }
    // Empty text is refused, since an empty list has its own mark, which callers handle before
    // coming here.
    return n > 0;
}

// A file name as sent: in hex, neither empty nor longer than a path, no NUL.
bool parseFile(const std::string &hex, std::string &out)
{
    // The "-" of an empty string decodes without error, so emptiness needs its own test.
    return unhex(hex, out) && !out.empty() && out.size() <= 4096 && out.find('\0') == std::string::npos;
}

// A name as sent: in hex, at most 4096 bytes, no NUL; may be empty.
bool parseName(const std::string &hex, std::string &out)
{
    return unhex(hex, out) && out.size() <= 4096 && out.find('\0') == std::string::npos;
}

// Whatever the line holds, at most kMaxVetCandidates faces, each a file
// name without NUL and numbers in fontconfig's ranges.
bool parseCandidates(const std::string &text, VetQuery &q)
{
    q.candidates.clear();
    // Set even when no faces follow, as it decides whether candidates is used at all.
    q.listed = text != "-";
    if (!q.listed || text == "+")
        return true;
    return eachItem(text, kMaxVetCandidates, 8, [&q](const std::vector<std::string> &fields) {
        VetCandidate c;
        int primary = 0;
        if (!parseFile(fields[0], c.file) || !parseInt(fields[1], 0, 0x7fffffff, c.index)
            || !parseInt(fields[2], -1000000, 1000000, c.weight) || !parseInt(fields[3], -1000000, 1000000, c.slant)
            || !parseInt(fields[4], -1000000, 1000000, c.width) || !parseInt(fields[5], 0, 1, primary)
            || !parseName(fields[6], c.foundry) || !parseName(fields[7], c.style))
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
        // 64 bits take at most 16 hex digits and the closing NUL, so the text is never cut.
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
        // The checks above matter here: strtoull alone would accept a sign, blanks or a 0x prefix,
        // and 13 digits cannot overflow it.
        l.others = std::strtoull(fields[3].c_str(), nullptr, 16);
        out.push_back(std::move(l));
        return true;
    });
}

} // namespace

// The order of words must match DecodeQuery. Id 7, render sizes 12 and 24, no outline sizes, style
// -1, family "Ab", name "A", no sample and unlisted faces give "vet 7 12,24 - -1 4162 00000041 -
// -".
std::string EncodeQuery(uint64_t id, const VetQuery &q)
{
    return "vet " + std::to_string(id) + ' ' + sizesOf(q.renderSizes) + ' ' + sizesOf(q.outlineSizes) + ' '
        + std::to_string(q.style) + ' ' + hexOf(q.family) + ' ' + hexOf(utf32Bytes(q.name)) + ' '
        + hexOf(utf32Bytes(q.sample)) + ' ' + candidatesOf(q) + '\n';
}

// Style -1 asks for all four styles, 0 to 3 for one. A further word after the faces makes the line
// invalid.
bool DecodeQuery(const std::string &line, uint64_t &id, VetQuery &q)
{
    std::stringstream in(line);
    std::string word, render, outline, family, name, sample, faces, rest;
    if (!(in >> word >> id >> render >> outline >> q.style >> family >> name >> sample >> faces)
        || word != "vet" || q.style < -1 || q.style > 3 || (in >> rest))
        return false;
    std::string bytes;
    // bytes serves both name and sample; this works because && runs left to right, so name is
    // converted before sample overwrites it.
    return parseSizes(render, q.renderSizes) && parseSizes(outline, q.outlineSizes) && unhex(family, q.family)
        && unhex(name, bytes) && fromUtf32Bytes(bytes, q.name) && unhex(sample, bytes)
        && fromUtf32Bytes(bytes, q.sample) && parseCandidates(faces, q);
}

// The reason goes out as it is, not in hex, so it must be a single word without blanks.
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
    // When the letters word is absent, the extraction before this fails without touching letters,
    // which keeps its "-" and parses as an empty list.
    if ((in >> rest) || !parseLetters(letters, v.letters))
        return false;
    v.good = good == "good";
    v.nameInFace = name == 1;
    // Undoes the mark EncodeVerdict writes for an empty reason.
    if (v.reason == "-")
        v.reason.clear();
    return true;
}

} // namespace glyphora
