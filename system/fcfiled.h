#pragma once
// Under which of its family names Qt's font database files a font: its
// first, and each further name in the same language that has a style name of
// its own there (a subfamily); any other name Qt takes for the first. Read
// from fontconfig's pattern without Qt, so that the face checker's process
// asks it the same way.

#include <fontconfig/fontconfig.h>

#include <cstring>

namespace glyphora::fc {

inline bool FiledUnder(const FcPattern *font, int k)
{
    if (k == 0)
        return true;
    const auto text = [font](const char *object, int n, const char *otherwise) -> const char * {
        FcChar8 *s = nullptr;
        return FcPatternGetString(font, object, n, &s) == FcResultMatch ? reinterpret_cast<const char *>(s)
                                                                          : otherwise;
    };
    const auto same = [](const char *a, const char *b) { return std::strcmp(a, b) == 0; };
    const char *style = text(FC_STYLE, 0, ""), *language = text(FC_FAMILYLANG, 0, "");
    return same(text(FC_FAMILYLANG, k, language), language) && !same(text(FC_STYLE, k, style), style);
}

} // namespace glyphora::fc
