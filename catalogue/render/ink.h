#pragma once
// A row's picture from a renderer is its ink alone: how much of each pixel
// the text covers. Shown on the row's ground in the row's colour, it is
// blended as Qt's raster engine blends text onto an opaque surface: in linear
// light, with the platform's font smoothing gamma, so that a picture looks
// as the text drawn in the window itself would.

#include <QColor>
#include <QImage>

namespace glyphora {

// Qt's default FontSmoothingGamma for the xcb and offscreen platforms.
constexpr double kTextGamma = 1.7;

// ink (Format_Alpha8) as colour on ground; the result shares ink's pixels
// and is valid while ink is. Uncovered pixels are transparent.
QImage InkOn(const QImage &ink, QColor colour, QColor ground);

} // namespace glyphora
