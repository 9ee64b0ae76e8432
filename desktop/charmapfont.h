#pragma once
// What gucharmap must be told to show the face the list draws for a family.
// Qt lists fontconfig's family strings ("DejaVu Sans Condensed"); gucharmap's
// font box lists Pango's families, which are fontconfig's first family name
// of each face, and tells faces apart only by weight, width and slant.

#include "catalogue/render/drawnface.h"

#include <QString>

#include <optional>

struct _FcConfig;

namespace glyphora {

// gucharmap's own size when it starts without a font.
inline constexpr int CharmapPointSize = 20;

// A Pango font description, "Family, Style words 20", naming the face's
// Pango family and resolving to that very face. Nothing when gucharmap cannot
// show it: a comma in the family, a format Pango does not load (Type 1,
// bitmaps), or a face that Pango would resolve to another one.
// The face is the one a renderer draws (faces), never the window's Qt's;
// installed is the configuration that holds every installed font.
std::optional<QString> CharmapDescription(const QString &family, DrawnFaces &faces, _FcConfig *installed);
// With a renderer of its own, for one question.
std::optional<QString> CharmapDescription(const QString &family, _FcConfig *installed);

} // namespace glyphora
