#pragma once
// What a renderer process does for the built-in character table: loads the
// row's face as rows are loaded (RowLines), refuses unless Qt loaded exactly
// the face the row was drawn in, lists the characters that face maps, and
// draws a block of the table's cells with exactly the glyphs FreeType has
// passed (VetFace), never other ones.

#include "catalogue/render/cellprotocol.h"
#include "catalogue/render/rowlines.h"

#include <QRawFont>
#include <QSet>

#include <optional>

namespace glyphora {

class CharCells
{
public:
    explicit CharCells(RowLines &lines) : m_lines(lines) {}

    CharsAnswer list(const CharsRequest &r);
    CellsAnswer draw(const CellsRequest &r, uchar *pixels, qint64 capacity);
    // The answer to line when it is one of the table's requests, given
    // within budgetMicros of CPU time; nullopt for any other line.
    std::optional<QByteArray> answer(const QByteArray &line, uchar *pixels, qint64 capacity, long budgetMicros);

private:
    // The face at pixelSize, loaded as rows load it; invalid, with failure
    // set, when Qt loads another or FreeType refuses its glyphs.
    QRawFont load(const CellFace &face, int pixelSize, QString *failure);
    bool vetted(const CellFace &face, const QList<quint32> &glyphs, double devicePixels, QString *failure);

    RowLines &m_lines;
    // Checked for the process's life: one face, as a table shows one.
    CellFace m_face;
    QSet<quint32> m_checked;
    bool m_metrics = false;
    QString m_bad; // why the face failed
};

} // namespace glyphora
