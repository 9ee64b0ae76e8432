/*
 * Blends text coverage into colour through a table: the 256 possible coverages are mixed once, and
 * the ink bytes then serve as indexes into the results, so the blending cost does not grow with
 * the picture.
 */
#include "catalogue/render/ink.h"

#include <QList>

#include <cmath>

namespace glyphora {

QImage InkOn(const QImage &ink, QColor colour, QColor ground)
{
    const auto linear = [](int c) { return std::pow(c / 255.0, kTextGamma); };
    const double f[3] = {linear(colour.red()), linear(colour.green()), linear(colour.blue())};
    const double g[3] = {linear(ground.red()), linear(ground.green()), linear(ground.blue())};
    QList<QRgb> table(256);
    table[0] = 0;
    for (int a = 1; a < 256; ++a) {
        const double cover = a / 255.0;
        int out[3];
        for (int c = 0; c < 3; ++c) {
            const double mixed = g[c] * (1 - cover) + f[c] * cover;
            // Black on white at coverage 128 mixes to 0.498 in linear light and comes out as 169,
            // not 127.
            out[c] = int(std::lround(255.0 * std::pow(mixed, 1.0 / kTextGamma)));
        }
        table[a] = qRgb(out[0], out[1], out[2]);
    }
    QImage shown(ink.constBits(), ink.width(), ink.height(), ink.bytesPerLine(), QImage::Format_Indexed8);
    shown.setColorTable(table);
    shown.setDevicePixelRatio(ink.devicePixelRatio());
    return shown;
}

} // namespace glyphora
