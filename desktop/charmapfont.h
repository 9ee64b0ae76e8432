#pragma once
// What gucharmap must be told to show the face the list draws for a family.
// Qt lists fontconfig's family strings ("DejaVu Sans Condensed"); gucharmap's
// font box lists Pango's families, which are fontconfig's first family name
// of each face, and tells faces apart only by weight, width and slant.

#include <QFont>
#include <QString>

#include <optional>

namespace glyphora {

// gucharmap's own size when it starts without a font.
inline constexpr int CharmapPointSize = 20;

// The face the list draws for family: plain, at the list's weight.
QFont ListFace(const QString &family);

// A Pango font description, "Family, Style words 20", naming the face's
// Pango family and resolving to that very face. Nothing when gucharmap cannot
// show it: a comma in the family, a format Pango does not load (Type 1,
// bitmaps), or a face that Pango would resolve to another one.
std::optional<QString> CharmapDescription(const QString &family);

} // namespace glyphora
