/*
 * Turns the character table's requests and answers into lines of tab-separated fields and back.
 * Each encoder has a decoder that reads the same fields at the same positions, so the two must
 * change together. The encoders check nothing; the decoders return nullopt for a line they do not
 * accept, so a caller gets a whole message or none. Both requests carry the face as the same four
 * fields.
 */
#include "catalogue/render/cellprotocol.h"

#include "catalogue/render/renderprotocol.h"
#include "catalogue/render/wirefields.h"

#include <QByteArrayList>

#include <cmath>

namespace glyphora {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

using wire::Number, wire::Text, wire::Untext;

QByteArrayList faceFields(const CellFace &f)
{
    return {Text(f.family), QByteArray::number(f.style), Text(f.file), QByteArray::number(f.index)};
}

// Reads the four fields faceFields writes, starting at index at. The caller must know that at + 3
// exists: both callers pass 2 after asking wire::Fields for 8 or 11 fields.
std::optional<CellFace> unface(const QByteArrayList &f, int at)
{
    CellFace out;
    bool ok[2] = {};
    out.family = Untext(f[at]);
    out.style = f[at + 1].toInt(&ok[0]);
    out.file = Untext(f[at + 2]);
    out.index = f[at + 3].toInt(&ok[1]);
    // Style is two bits, so 0 to 3 covers plain, bold, italic and both. An empty file is refused,
    // since CharCells compares it with the file Qt loaded; an empty family passes.
    if (!ok[0] || !ok[1] || out.style < 0 || out.style > 3 || out.index < 0 || out.file.isEmpty())
        return std::nullopt;
    return out;
}

// Ascending code points as runs: "41-5a,e4".
QByteArray runs(const std::vector<char32_t> &chars)
{
    QByteArrayList out;
    for (size_t i = 0; i < chars.size();) {
        // From i, j moves to the last character of the run: for 41, 42, 43, 61 (hex) it stops at
        // 43, giving "41-43", and the next round writes 61 alone.
        size_t j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1)
            ++j;
        QByteArray run = QByteArray::number(uint(chars[i]), 16);
        if (j > i)
            run += '-' + QByteArray::number(uint(chars[j]), 16);
        out << run;
        i = j + 1;
    }
    return out.join(',');
}

// nullopt for anything not ascending, beyond Unicode or longer than most.
std::optional<std::vector<char32_t>> unruns(const QByteArray &b, size_t most)
{
    std::vector<char32_t> out;
    // split would give one empty entry here, which does not parse, so an empty list needs its own
    // way out.
    if (b.isEmpty())
        return out;
    for (const QByteArray &run : b.split(',')) {
        const QByteArrayList ends = run.split('-');
        bool ok1 = false, ok2 = true;
        const uint from = ends[0].toUInt(&ok1, 16);
        const uint to = ends.size() == 2 ? ends[1].toUInt(&ok2, 16) : from;
        // The order matters: to < from is ruled out before the unsigned to - from + 1 is worked
        // out, and the total is checked before the loop adds anything, so a short "0-10ffff"
        // cannot make a huge list. Runs that merely touch, such as "41,42", are accepted.
        if (!ok1 || !ok2 || ends.size() > 2 || to < from || to > kLastCodePoint
            || (!out.empty() && from <= out.back()) || out.size() + (to - from + 1) > most)
            return std::nullopt;
        for (uint c = from; c <= to; ++c)
            out.push_back(char32_t(c));
    }
    return out;
}

} // namespace

QByteArray EncodeChars(const CharsRequest &r)
{
    return (QByteArrayList{"chars", QByteArray::number(r.id)} + faceFields(r.face)
            + QByteArrayList{QByteArray::number(uint(r.from), 16), QByteArray::number(uint(r.to), 16)})
               .join('\t')
        + '\n';
}

std::optional<CharsRequest> DecodeChars(const QByteArray &line)
{
    const auto f = wire::Fields(line, "chars", 8);
    if (!f)
        return std::nullopt;
    CharsRequest r;
    bool ok[3] = {};
    r.id = f->at(1).toULongLong(&ok[0]);
    const auto face = unface(*f, 2);
    r.from = f->at(6).toUInt(&ok[1], 16);
    r.to = f->at(7).toUInt(&ok[2], 16);
    // to is exclusive, so it may be one past the last code point, 110000 in hex. An empty range
    // passes; one wider than kCharsSlice does not, which keeps the answer within what DecodeListed
    // takes.
    if (!ok[0] || !ok[1] || !ok[2] || !face || r.to < r.from || r.to > kLastCodePoint + 1
        || r.to - r.from > kCharsSlice)
        return std::nullopt;
    r.face = *face;
    return r;
}

QByteArray EncodeListed(const CharsAnswer &a)
{
    return QByteArrayList{"listed", QByteArray::number(a.id), Text(a.failure),
                          Number(a.lineHeight), runs(a.chars)}
               .join('\t')
        + '\n';
}

std::optional<CharsAnswer> DecodeListed(const QByteArray &line)
{
    const auto f = wire::Fields(line, "listed", 5);
    if (!f)
        return std::nullopt;
    CharsAnswer a;
    bool ok = false, height = false;
    a.id = f->at(1).toULongLong(&ok);
    a.failure = Untext(f->at(2));
    a.lineHeight = f->at(3).toDouble(&height);
    const auto chars = unruns(f->at(4), kCharsSlice);
    if (!ok || !height || !chars || !std::isfinite(a.lineHeight) || a.lineHeight < 0 || a.lineHeight > 10000)
        return std::nullopt;
    a.chars = *chars;
    return a;
}

QByteArray EncodeCells(const CellsRequest &r)
{
    QByteArrayList chars;
    // Cells may repeat or come in any order, which unruns would refuse, so each code point is
    // written by itself.
    for (char32_t c : r.chars)
        chars << QByteArray::number(uint(c), 16);
    return (QByteArrayList{"cells", QByteArray::number(r.id)} + faceFields(r.face)
            + QByteArrayList{QByteArray::number(r.pixelSize), QByteArray::number(r.cell),
                             QByteArray::number(r.columns), Number(r.devicePixelRatio),
                             chars.join(',')})
               .join('\t')
        + '\n';
}

std::optional<CellsRequest> DecodeCells(const QByteArray &line)
{
    const auto f = wire::Fields(line, "cells", 11);
    if (!f)
        return std::nullopt;
    CellsRequest r;
    bool ok[5] = {};
    r.id = f->at(1).toULongLong(&ok[0]);
    const auto face = unface(*f, 2);
    r.pixelSize = f->at(6).toInt(&ok[1]);
    r.cell = f->at(7).toInt(&ok[2]);
    r.columns = f->at(8).toInt(&ok[3]);
    r.devicePixelRatio = f->at(9).toDouble(&ok[4]);
    for (bool b : ok)
        if (!b)
            return std::nullopt;
    if (!face || r.pixelSize <= 0 || r.pixelSize > 1000 || r.cell <= 0 || r.cell > 2000 || r.columns <= 0
        || r.columns > 256 || r.devicePixelRatio <= 0 || r.devicePixelRatio > 16)
        return std::nullopt;
    r.face = *face;
    if (!f->at(10).isEmpty()) {
        for (const QByteArray &c : f->at(10).split(',')) {
            bool good = false;
            const uint v = c.toUInt(&good, 16);
            if (!good || v > kLastCodePoint || r.chars.size() == kMostCells)
                return std::nullopt;
            r.chars.push_back(char32_t(v));
        }
    }
    return r;
}

QByteArray EncodeCellsDrawn(const CellsAnswer &a)
{
    return QByteArrayList{"celled", QByteArray::number(a.id), Text(a.failure), QByteArray(a.colour ? "1" : "0"),
                          QByteArray::number(a.width), QByteArray::number(a.height)}
               .join('\t')
        + '\n';
}

std::optional<CellsAnswer> DecodeCellsDrawn(const QByteArray &line)
{
    const auto f = wire::Fields(line, "celled", 6);
    if (!f)
        return std::nullopt;
    CellsAnswer a;
    bool ok[3] = {};
    a.id = f->at(1).toULongLong(&ok[0]);
    a.failure = Untext(f->at(2));
    a.colour = f->at(3) == "1";
    a.width = f->at(4).toInt(&ok[1]);
    a.height = f->at(5).toInt(&ok[2]);
    // CellRenderer builds images of this size straight over the shared memory, so they must fit in
    // it: the sides are limited first, then the bytes of the whole picture.
    if (!ok[0] || !ok[1] || !ok[2] || a.width < 0 || a.height < 0 || a.width > (1 << 16) || a.height > (1 << 16)
        || PictureBytes(a.width, a.height, a.colour) > kRenderImageBytes)
        return std::nullopt;
    return a;
}

} // namespace glyphora
