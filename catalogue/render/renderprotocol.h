#pragma once
// What the window and a renderer process (glyphora-render) say to each other:
// one request a line on the renderer's standard input, one answer a line on
// its standard output. The picture itself travels in the shared memory the
// window hands the renderer as file descriptor kRenderImageFd: rows of
// premultiplied ARGB32 pixels, white where the text has ink, from offset 0.
// A picture with colours of its own holds those there instead, followed by
// the ink alone, a byte a pixel (InkBytesPerLine).

#include "catalogue/render/drawnface.h"

#include <QByteArray>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace glyphora {

constexpr int kRenderImageFd = 3;
// Room for the picture of one view's worth of row at twice the pixel density.
constexpr qint64 kRenderImageBytes = qint64(48) << 20;

struct RenderRequest {
    quint64 id = 0;
    QFont font;          // the item's own face and style, at the whole pixel size
    int style = 0;       // 1 bold, 2 italic: which of the family's faces
    QString name, sample; // the two lines, as far as the view shows them
    qreal devicePixelRatio = 1;
    // Where the lines start within the row, logical pixels from its top left.
    double left = 0, baseline = 0, lineHeight = 0;
    QRectF slice;        // the part of the row in view, in the same pixels
    QList<int> renderSizes, outlineSizes; // what the face is checked at
};

struct RenderAnswer {
    quint64 id = 0;
    QString failure;     // empty when drawn; else why the face is not shown
    bool nameDrawn = false; // the name line is in the picture, in the face itself
    bool colour = false; // the picture holds colours of its own, and the ink apart
    double nameWidth = 0, sampleWidth = 0; // where each line ends, from left
    int width = 0, height = 0; // of the picture, device pixels
    // The face the lines were shaped and drawn in, as Qt loaded it; no file
    // when nothing was drawn.
    DrawnFace face;
};

// Rows of ink start at multiples of four bytes, as QImage keeps them.
constexpr int InkBytesPerLine(int width)
{
    return (width + 3) & ~3;
}
constexpr qint64 PictureBytes(int width, int height, bool colour)
{
    return qint64(width) * height * 4 + (colour ? qint64(InkBytesPerLine(width)) * height : 0);
}

QByteArray EncodeRequest(const RenderRequest &r);
std::optional<RenderRequest> DecodeRequest(const QByteArray &line);
QByteArray EncodeAnswer(const RenderAnswer &a);
std::optional<RenderAnswer> DecodeAnswer(const QByteArray &line);

} // namespace glyphora
