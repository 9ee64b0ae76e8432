#pragma once
// Contrast between text and its ground, as WCAG 2 measures it, and keeping
// text readable on a ground the theme does not choose.

#include <QColor>

namespace glyphora {

// Text that must still be read needs this much (WCAG 2, level AA).
inline constexpr double ReadableContrast = 4.5;

// 1 (the same luminance) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// Whether light text reads better on ground than dark text.
bool IsDarkGround(const QColor &ground);

// wanted where it is readable on ground. Otherwise: on a light ground black,
// on a dark ground wanted lightened towards white just far enough, so a red
// stays a red.
QColor ReadableOn(const QColor &wanted, const QColor &ground);

} // namespace glyphora
