#include "catalogue/fontlayer/installedfamily.h"

#include "system/fcfiled.h"
#include "system/fontconfig.h"

#include <memory>

namespace glyphora {

namespace {

using fc::Pattern;

// fontconfig's best font for family in style, as Qt asks for substitutes.
Pattern bestMatch(FcConfig *installed, const QString &family, QFont::Style style)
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
    FcConfigSubstitute(installed, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(installed, want.get(), &result));
}

QString familyOf(const FcPattern *font, int index)
{
    return fc::String(font, FC_FAMILY, index);
}

} // namespace

InstalledFamilies::InstalledFamilies(FcConfig *installed) : m_config(FcConfigReference(installed)) {}

InstalledFamilies::~InstalledFamilies()
{
    if (m_config)
        FcConfigDestroy(m_config);
}

// The family names of fontconfig's best font for family in style.
QList<InstalledFamilies::Name> InstalledFamilies::matchedNames(const QString &family, QFont::Style style)
{
    const QString key = QString::number(int(style)) + u' ' + family;
    std::promise<QList<Name>> mine;
    {
        const std::lock_guard<std::mutex> held(m_lock);
        const auto it = m_known.constFind(key);
        if (it != m_known.cend())
            return it->get(); // matched, or being matched by another thread
        m_known.insert(key, mine.get_future().share());
    }
    QList<Name> names;
    const Pattern match = m_config ? bestMatch(m_config, family, style) : nullptr;
    const QString first = familyOf(match.get(), 0);
    for (int i = 0; match; ++i) {
        const QString name = familyOf(match.get(), i);
        if (name.isEmpty())
            break;
        names.append({name, fc::FiledUnder(match.get(), i) ? name : first});
    }
    mine.set_value(names);
    return names;
}

QString InstalledFamilies::family(const QStringList &families, QFont::Style style)
{
    QString first;
    bool matched = false;
    for (const QString &family : families) {
        // No name: left to Qt, which takes a family of its own for it.
        const QList<Name> names = family.isEmpty() ? QList<Name>() : matchedNames(family, style);
        if (names.isEmpty())
            continue;
        // Installed under that name (in any of its languages): fontconfig
        // binds family names strongly, so the match is that family.
        for (const Name &n : names)
            if (n.name.compare(family, Qt::CaseInsensitive) == 0)
                return n.filed;
        if (!matched) {
            first = names.front().filed;
            matched = true;
        }
    }
    return first;
}

QFont InstalledFamilies::withInstalledFamily(QFont font)
{
    const QString installed = family(font.families().isEmpty() ? QStringList{font.family()} : font.families(),
                                     font.style());
    if (!installed.isEmpty())
        font.setFamilies({installed});
    return font;
}

} // namespace glyphora
