#pragma once
// Empties the font list and fills it from one font table, in name order, each
// item in its own face, alternate items light red; then shows the selection.

#include <functional>
#include <memory>

namespace glyphora {

class FontList;
class FontTable;

inline constexpr unsigned LightRed = 0x000000FFu; // 0x00BBGGRR: RGB (255, 0, 0)

void FillFontList(FontList &list, const FontTable &table, const std::function<void()> &showSelection);

// The same, reading the table from source first under the busy cursor too:
// the printer's table comes from the print server, which can take seconds.
// No source, or no table from it, fills the list with nothing.
using FontTableSource = std::function<std::unique_ptr<FontTable>()>;
void FillFontList(FontList &list, const FontTableSource &source, const std::function<void()> &showSelection);

} // namespace glyphora
