#pragma once
// fontconfig's objects held as C++ values, and its strings read as Qt's: one
// way for every part of the program that asks fontconfig.

#include <QString>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace glyphora::fc {

struct Free {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
    void operator()(FcFontSet *s) const { FcFontSetDestroy(s); }
    void operator()(FcObjectSet *o) const { FcObjectSetDestroy(o); }
};
using Pattern = std::unique_ptr<FcPattern, Free>;
using FontSet = std::unique_ptr<FcFontSet, Free>;
using ObjectSet = std::unique_ptr<FcObjectSet, Free>;

// The index-th value of object in p, decoded as UTF-8; otherwise when p has
// none there.
inline QString String(const FcPattern *p, const char *object, int index = 0, const QString &otherwise = {})
{
    FcChar8 *value = nullptr;
    if (!p || FcPatternGetString(p, object, index, &value) != FcResultMatch || !value)
        return otherwise;
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

} // namespace glyphora::fc
