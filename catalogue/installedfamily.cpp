#include "catalogue/installedfamily.h"

#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace glyphora {

namespace {

struct PatternFree {
    void operator()(FcPattern *p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// fontconfig's best font for family in style, as Qt asks for substitutes.
Pattern bestMatch(const QString &family, QFont::Style style)
{
    Pattern want(FcPatternCreate());
    if (!want)
        return nullptr;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(want.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(want.get(), FC_SLANT,
                        style == QFont::StyleItalic    ? FC_SLANT_ITALIC
                        : style == QFont::StyleOblique ? FC_SLANT_OBLIQUE
                                                       : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(nullptr, want.get(), &result));
}

QString familyOf(const FcPattern *font, int index)
{
    FcChar8 *value = nullptr;
    if (!font || FcPatternGetString(font, FC_FAMILY, index, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

} // namespace

QString InstalledFamily(const QStringList &families, QFont::Style style)
{
    if (families.isEmpty())
        return {};
    Pattern first;
    for (const QString &family : families) {
        Pattern match = bestMatch(family, style);
        if (!match)
            continue;
        // Installed under that name (in any of its languages): fontconfig
        // binds family names strongly, so the match is that family.
        for (int i = 0;; ++i) {
            const QString name = familyOf(match.get(), i);
            if (name.isEmpty())
                break;
            if (name.compare(family, Qt::CaseInsensitive) == 0)
                return familyOf(match.get(), 0);
        }
        if (!first)
            first = std::move(match);
    }
    return familyOf(first.get(), 0);
}

QFont WithInstalledFamily(QFont font)
{
    const QString family = InstalledFamily(font.families().isEmpty() ? QStringList{font.family()}
                                                                     : font.families(),
                                           font.style());
    if (!family.isEmpty())
        font.setFamilies({family});
    return font;
}

void UseInstalledDefaultFont()
{
    QGuiApplication::setFont(WithInstalledFamily(QGuiApplication::font()));
}

} // namespace glyphora
