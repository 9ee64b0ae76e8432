#pragma once
// Whether a face draws the letters of a text as something else: a symbol
// font whose character map is a symbol encoding, or whose letters are
// pictographs or another script's letters ("Standard Symbols PS" draws "S" as
// a sigma, D050000L draws every letter as a dingbat). Such a face cannot show
// its own name readably.

#include <QStringView>

class QFont;

namespace glyphora {

class FaceFiles;

// files: where the face's files are looked up.
bool LettersAreSymbols(const QFont &face, QStringView text, FaceFiles &files);

} // namespace glyphora
