#pragma once
// Empties the font list and fills it from one font table, in name order, each
// item in its own face, alternate items light red; then shows the selection.

#include <functional>

namespace glyphora {

class FontList;
class FontTable;

inline constexpr unsigned LightRed = 0x000000FFu; // 0x00BBGGRR: RGB (255, 0, 0)

void FillFontList(FontList &list, const FontTable &table, const std::function<void()> &showSelection);

} // namespace glyphora
