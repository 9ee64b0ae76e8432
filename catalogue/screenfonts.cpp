#include "catalogue/fonttable.h"


#include <QHash>
#include <QSet>

#include "system/fcfiled.h"
#include "system/fontconfig.h"

#include <algorithm>
#include <memory>

namespace glyphora {

namespace {

using fc::String;

// Every family font is filed under, in Qt's order.
template <class F>
void forEachFamily(FcPattern *font, F &&file)
{
    FcChar8 *first = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &first) != FcResultMatch)
        return;
    file(QString::fromUtf8(reinterpret_cast<const char *>(first)));
    FcChar8 *other = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 1, &other) != FcResultMatch)
        return; // most fonts: one name, nothing more to read
    for (int k = 1; FcPatternGetString(font, FC_FAMILY, k, &other) == FcResultMatch; ++k) {
        if (fc::FiledUnder(font, k))
            file(QString::fromUtf8(reinterpret_cast<const char *>(other)));
    }
}

using fc::FontSet;

// The fonts of family (or all, when empty), listed with the properties named.
template <class... Objects>
FontSet listed(FcConfig *config, const QByteArray &family, Objects... objects)
{
    FcPattern *want = FcPatternCreate();
    FcObjectSet *os = FcObjectSetBuild(objects..., nullptr);
    if (want && !family.isEmpty())
        FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.constData()));
    FontSet fonts(want && os ? FcFontList(config, want, os) : nullptr);
    if (os)
        FcObjectSetDestroy(os);
    if (want)
        FcPatternDestroy(want);
    return fonts;
}

// Which of the spellings of one name (differing in case only) Qt keeps: the
// first in the order fontconfig lists Qt's own query in. That order follows
// everything Qt asks for, charsets included, too much to ask of every font;
// but it keeps the order of any two fonts in a list of fewer, so only the
// fonts of that name are listed so.
QString spellingQtKeeps(FcConfig *config, const QString &name)
{
    const FontSet fonts = listed(config, name.toUtf8(), FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE,
                                 FC_INDEX, FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE,
                                 FC_WIDTH, FC_FAMILYLANG, FC_CAPABILITY);
    QString kept;
    for (int i = 0; fonts && i < fonts->nfont && kept.isEmpty(); ++i) {
        forEachFamily(fonts->fonts[i], [&](const QString &family) {
            if (kept.isEmpty() && family.compare(name, Qt::CaseInsensitive) == 0)
                kept = family;
        });
    }
    return kept.isEmpty() ? name : kept;
}

} // namespace

// Read from fontconfig as Qt's font database files the families, so that the
// catalogue needs neither that database nor its lock: with thousands of fonts
// it takes as long to populate as everything else at start-up, and it fills
// on another thread meanwhile.
QStringList ScreenFontNames(FcConfig *installed)
{
    // fontconfig's generic names stand for other families, not faces of their own.
    static const QSet<QString> generic = {
        QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace"),
        QStringLiteral("Sans"), QStringLiteral("Mono"), QStringLiteral("System-ui"),
        QStringLiteral("Cursive"), QStringLiteral("Fantasy"),
    };
    // Names differing in case are one family to Qt.
    struct Spelling {
        QString name;
        bool several = false;
    };
    QHash<QString, Spelling> byFolded;
    const auto file = [&](const QString &name) {
        Spelling &s = byFolded[name.toCaseFolded()];
        if (s.name.isNull())
            s.name = name;
        else if (s.name != name)
            s.several = true;
    };
    // Read in place: a listing would copy every font, and with two threads
    // copying from one cache they take turns with its reference count.
    FcConfig *config = FcConfigReference(installed);
    if (!config)
        return {};
    for (FcSetName which : {FcSetSystem, FcSetApplication}) {
        const FcFontSet *fonts = FcConfigGetFonts(config, which);
        for (int i = 0; fonts && i < fonts->nfont; ++i)
            forEachFamily(fonts->fonts[i], file);
    }

    QStringList out;
    out.reserve(byFolded.size());
    for (const Spelling &s : std::as_const(byFolded)) {
        const QString name = s.several ? spellingQtKeeps(config, s.name) : s.name;
        if (!name.isEmpty() && !generic.contains(name))
            out.append(name);
    }
    FcConfigDestroy(config);
    std::sort(out.begin(), out.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

} // namespace glyphora
