#pragma once
// Whether a face draws the letters of a text as something else: a symbol
// font whose character map is a symbol encoding, or whose letters are
// pictographs or another script's letters ("Standard Symbols PS" draws "S" as
// a sigma, D050000L draws every letter as a dingbat). Such a face cannot show
// its own name readably.

#include "catalogue/render/facevetting.h"

#include <QStringView>

namespace glyphora {

// Whether a face whose letters map as letters says draws most of text's
// letters as something else.
bool DrawsSymbols(const FaceLetters &letters, QStringView text);

} // namespace glyphora
