#include "catalogue/installedfamily.h"

#include "catalogue/fonttable.h"

#include <QGuiApplication>
#include <QHash>

#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>
#include <mutex>

namespace glyphora {

QString WithoutFoundry(const QString &family)
{
    if (!family.endsWith(u']'))
        return family;
    const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
    if (open <= 0)
        return family;
    return family.left(open);
}

namespace {

std::mutex g_installedLock;
FcConfig *g_installed = nullptr;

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
    FcConfig *installed = InstalledFonts();
    FcConfigSubstitute(installed, want.get(), FcMatchPattern);
    FcDefaultSubstitute(want.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(installed, want.get(), &result));
}

QString familyOf(const FcPattern *font, int index)
{
    FcChar8 *value = nullptr;
    if (!font || FcPatternGetString(font, FC_FAMILY, index, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char *>(value));
}

// The family names of fontconfig's best font for family in style. A full
// match costs 15 ms with 10,000 fonts, and start-up asks for the same few
// names several times (from two threads), so each is matched once for the
// configuration in use.
QStringList matchedNames(const QString &family, QFont::Style style)
{
    static std::mutex lock;
    static QHash<QString, std::shared_future<QStringList>> known;
    const QString key = QString::number(quintptr(InstalledFonts()), 16) + u' '
        + QString::number(int(style)) + u' ' + family;
    std::promise<QStringList> mine;
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto it = known.constFind(key);
        if (it != known.cend())
            return it->get(); // matched, or being matched by another thread
        known.insert(key, mine.get_future().share());
    }
    QStringList names;
    const Pattern match = bestMatch(family, style);
    for (int i = 0; match; ++i) {
        const QString name = familyOf(match.get(), i);
        if (name.isEmpty())
            break;
        names.append(name);
    }
    mine.set_value(names);
    return names;
}

} // namespace

FcConfig *InstalledFonts()
{
    {
        const std::lock_guard<std::mutex> held(g_installedLock);
        if (g_installed)
            return g_installed;
    }
    return FcConfigGetCurrent();
}

void SetInstalledFonts(FcConfig *config)
{
    if (config)
        FcConfigReference(config);
    FcConfig *before = nullptr;
    {
        const std::lock_guard<std::mutex> held(g_installedLock);
        before = g_installed;
        g_installed = config;
    }
    if (before)
        FcConfigDestroy(before);
}

QString InstalledFamily(const QStringList &families, QFont::Style style)
{
    if (families.isEmpty())
        return {};
    QString first;
    bool matched = false;
    for (const QString &family : families) {
        const QStringList names = matchedNames(family, style);
        if (names.isEmpty())
            continue;
        // Installed under that name (in any of its languages): fontconfig
        // binds family names strongly, so the match is that family.
        if (names.contains(family, Qt::CaseInsensitive))
            return names.front();
        if (!matched) {
            first = names.front();
            matched = true;
        }
    }
    return first;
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
