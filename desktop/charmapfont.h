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
// bitmaps) without a twin in one it does, or a face that Pango would resolve
// to another one. drawn: the face a renderer drew the family's row in, never
// the window's Qt's; installed: the configuration that holds every installed
// font.
std::optional<QString> CharmapDescription(const QString &family, const std::optional<DrawnFace> &drawn,
                                          _FcConfig *installed);

} // namespace glyphora
