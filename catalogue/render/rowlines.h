#pragma once
// The faces a row's lines are drawn in, loaded at the size they are drawn at
// and kept loaded while cached. The renderer loads a row's own face with
// this, the window the list's own font for the names it shows.

#include "catalogue/render/facecache.h"
#include "catalogue/render/facefiles.h"

#include <QFont>
#include <QPointF>
#include <QString>

class QPainter;

namespace glyphora {

class RowLines
{
public:
    // Qt holds every installed font.
    RowLines() = default;
    // Qt is given its fonts by qt (FaceFiles).
    explicit RowLines(ProcessFonts &qt) : m_files(qt) {}
    // wanted, loaded (from its family's file, see FaceFiles) and kept loaded
    // while cached.
    QFont loaded(const QFont &wanted);
    // One line of text in font at pixelSize, as QPainter::drawText draws it
    // from origin on the baseline; returns where the line ends, from origin.
    double draw(QPainter &p, QPointF origin, const QFont &font, const QString &text, int pixelSize);
    FaceFiles &files() { return m_files; }
    void clear();

private:
    // Faces kept loaded: a few pages around the visible rows even at the
    // smallest sizes, far fewer than a large catalogue holds.
    static constexpr int FaceCacheCapacity = 256;
    // And never more than these glyph images, as far as Qt keeps them for
    // the faces held.
    static constexpr qint64 FaceCacheBytes = 64 << 20;

    FaceCache m_faces{FaceCacheCapacity, FaceCacheBytes};
    // Where each family's files are, for loading faces from them.
    FaceFiles m_files;
    quint64 m_forgettings = 0; // m_files' count when m_faces were loaded
};

} // namespace glyphora
