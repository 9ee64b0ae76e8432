#pragma once
// Whether a face draws the letters of a text as something else: a symbol
// font whose character map is a symbol encoding, or whose letters are
// pictographs or another script's letters ("Standard Symbols PS" draws "S" as
// a sigma, D050000L draws every letter as a dingbat). Such a face cannot show
// its own name readably.

#include "catalogue/render/facevetting.h"

#include <QStringView>

#include <vector>

class QFont;

namespace glyphora {

class FaceFiles;

// Whether a face whose letters map as letters says draws most of text's
// letters as something else.
bool DrawsSymbols(const FaceLetters &letters, QStringView text);

// The same for the face Qt loaded for face, found among its family's files.
// files: where the face's files are looked up; known: how faces already read
// map their letters, so that those files are not opened again.
bool LettersAreSymbols(const QFont &face, QStringView text, FaceFiles &files,
                       const std::vector<FaceLetters> &known = {});

} // namespace glyphora
