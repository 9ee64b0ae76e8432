#pragma once
// Four check boxes that switch italic, bold, underline and strikethrough on or
// off for every item at once.

#include <array>

class QCheckBox;

namespace glyphora {

class FontList;

// prop[0..3] are the boxes "Kursiv", "Fett", "Unterstrichen", "Durchgestrichen".
void ApplyStyles(FontList &list, const std::array<QCheckBox *, 4> &prop);

} // namespace glyphora
