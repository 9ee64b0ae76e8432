/*
 * Weighs colours by their relative luminance, which channel() and luminance() compute from linear
 * light. ReadableOn() uses the resulting ratio both to test a colour and to search for a lighter
 * one.
 */
#include "controls/contrast.h"

#include <cmath>

namespace glyphora {

namespace {

double channel(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

QColor towardsWhite(const QColor &c, double t)
{
    const QColor rgb = c.toRgb();
    const auto mix = [t](int v) { return int(std::lround(v + (255 - v) * t)); };
    return QColor(mix(rgb.red()), mix(rgb.green()), mix(rgb.blue()));
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkGround(const QColor &ground)
{
    return ContrastRatio(Qt::white, ground) > ContrastRatio(Qt::black, ground);
}

QColor ReadableOn(const QColor &wanted, const QColor &ground)
{
    if (ContrastRatio(wanted, ground) >= ReadableContrast)
        return wanted;
    if (!IsDarkGround(ground))
        return Qt::black;
    // hi holds a share of white that passes throughout. White starts it off: its ratio and black's
    // multiply to 21, so the larger, white's on a dark ground, is at least 4.58. Sixteen halvings
    // bring lo and hi within 1/65536.
    double lo = 0, hi = 1;
    for (int i = 0; i < 16; ++i) {
        const double mid = (lo + hi) / 2;
        (ContrastRatio(towardsWhite(wanted, mid), ground) >= ReadableContrast ? hi : lo) = mid;
    }
    return towardsWhite(wanted, hi);
}

} // namespace glyphora
