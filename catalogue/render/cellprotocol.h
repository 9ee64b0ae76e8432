#pragma once
// What the built-in character table asks a renderer process, beside rows:
// which characters one face holds, a slice of code points at a time, and
// the picture of a block of the table's cells, drawn into the same shared
// memory as rows (premultiplied ARGB32, white where there is ink; a face
// with colours of its own has those there, and its ink after them, a byte a
// pixel). One request a line, one answer a line.

#include "catalogue/render/drawnface.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace glyphora {

// The face a table shows: the row's family and style, and the face the row
// was drawn in; a renderer that loads another one refuses.
struct CellFace {
    QString family;
    int style = 0; // 1 bold, 2 italic
    QString file;
    int index = 0;
    bool operator==(const CellFace &) const = default;
};

struct CharsRequest {
    quint64 id = 0;
    CellFace face;
    char32_t from = 0, to = 0; // [from, to)
};

struct CharsAnswer {
    quint64 id = 0;
    QString failure; // empty when listed
    double lineHeight = 0; // of the face at the table's size
    std::vector<char32_t> chars; // ascending
};

struct CellsRequest {
    quint64 id = 0;
    CellFace face;
    int pixelSize = 22;
    int cell = 40;    // logical pixels a side
    int columns = 16;
    double devicePixelRatio = 1;
    std::vector<char32_t> chars; // row by row, from the block's top left
};

struct CellsAnswer {
    quint64 id = 0;
    QString failure;
    bool colour = false;
    int width = 0, height = 0; // device pixels
};

// Code points a slice lists at most, and cells a block holds at most.
constexpr char32_t kCharsSlice = 0x4000;
constexpr size_t kMostCells = 1024;

QByteArray EncodeChars(const CharsRequest &r);
std::optional<CharsRequest> DecodeChars(const QByteArray &line);
QByteArray EncodeListed(const CharsAnswer &a);
std::optional<CharsAnswer> DecodeListed(const QByteArray &line);
QByteArray EncodeCells(const CellsRequest &r);
std::optional<CellsRequest> DecodeCells(const QByteArray &line);
QByteArray EncodeCellsDrawn(const CellsAnswer &a);
std::optional<CellsAnswer> DecodeCellsDrawn(const QByteArray &line);

} // namespace glyphora
