#include "catalogue/fontlayer/windowfaces.h"

#include "catalogue/fontlayer/installedfamily.h"

#include <QSet>

#include <fontconfig/fontconfig.h>

#include <future>

namespace glyphora {

namespace {

// Family names as fontconfig compares them, near enough: ASCII case ignored.
QByteArray folded(const char *name)
{
    return QByteArray(name).toLower();
}

// Whether wanted holds name, folded without an allocation: every installed
// face is asked, on the way to the first paint.
bool wantedName(const QSet<QByteArray> &wanted, const char *name)
{
    char buffer[256];
    size_t n = 0;
    for (; name[n]; ++n) {
        if (n == sizeof buffer)
            return wanted.contains(folded(name));
        const char c = name[n];
        buffer[n] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return wanted.contains(QByteArray::fromRawData(buffer, qsizetype(n)));
}

// What Qt falls back on for text the family lacks, asked as Qt asks: the
// fonts that add to what the ones before them cover, in fontconfig's order.
void addFallbacks(FcConfig *installed, const QString &family, QSet<QByteArray> &into)
{
    FcPattern *want = FcPatternCreate();
    if (!want)
        return;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcPatternAddInteger(want, FC_SLANT, FC_SLANT_ROMAN);
    FcPattern *language = FcPatternCreate();
    FcChar8 *lang = nullptr;
    if (language) {
        FcDefaultSubstitute(language);
        if (FcPatternGetString(language, FC_LANG, 0, &lang) == FcResultMatch)
            FcPatternAddString(want, FC_LANG, lang);
        FcPatternDestroy(language);
    }
    FcConfigSubstitute(installed, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcFontSet *sorted = FcFontSort(installed, want, FcTrue, nullptr, &result);
    FcPatternDestroy(want);
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcChar8 *first = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &first) == FcResultMatch)
            into.insert(folded(reinterpret_cast<const char *>(first)));
    }
    if (sorted)
        FcFontSetDestroy(sorted);
}

// The families whose faces the start-up configuration holds: families, and
// those they fall back on.
QSet<QByteArray> wantedFamilies(FcConfig *installed, const QStringList &families)
{
    QSet<QByteArray> wanted;
    for (const QString &family : families) {
        const QByteArray key = folded(family.toUtf8().constData());
        if (family.isEmpty() || wanted.contains(key))
            continue;
        wanted.insert(key);
        addFallbacks(installed, family, wanted);
    }
    return wanted;
}

// A configuration with the real one's rules and files, read from the caches
// it has just read.
FcConfig *sameFiles()
{
    FcConfig *config = FcConfigCreate();
    if (config && (!FcConfigParseAndLoad(config, nullptr, FcFalse) || !FcConfigBuildFonts(config))) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// config with only the faces of the wanted families; nullptr if none is left.
FcConfig *keepOnly(FcConfig *config, const QSet<QByteArray> &wanted)
{
    if (!config)
        return nullptr;
    FcFontSet *fonts = FcConfigGetFonts(config, FcSetSystem);
    int kept = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern *font = fonts->fonts[i];
        bool keep = false;
        FcChar8 *name = nullptr;
        for (int k = 0; !keep && FcPatternGetString(font, FC_FAMILY, k, &name) == FcResultMatch; ++k)
            keep = wantedName(wanted, reinterpret_cast<const char *>(name));
        if (keep)
            fonts->fonts[kept++] = font;
        else
            FcPatternDestroy(font);
    }
    if (fonts)
        fonts->nfont = kept;
    if (kept == 0) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

} // namespace

QStringList WindowFamilies(InstalledFamilies &installed)
{
    // Each a full match against every font: on threads of their own.
    auto list = std::async(std::launch::async, [&installed] {
        return installed.family({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
    });
    const QString desktop = installed.family({QStringLiteral("Sans Serif")});
    return {desktop, list.get()};
}

FcConfig *WindowFacesConfig(FcConfig *installed, const QStringList &families)
{
    auto files = std::async(std::launch::async, sameFiles);
    const QSet<QByteArray> wanted = wantedFamilies(installed, families);
    FcConfig *config = files.get();
    if (wanted.isEmpty()) {
        if (config)
            FcConfigDestroy(config);
        return nullptr;
    }
    return keepOnly(config, wanted);
}

} // namespace glyphora
