#include "catalogue/fonttable.h"

#include <QFontDatabase>
#include <QSet>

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

QStringList ScreenFontNames()
{
    // fontconfig's generic names stand for other families, not faces of their own.
    static const QSet<QString> generic = {
        QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace"),
        QStringLiteral("Sans"), QStringLiteral("Mono"), QStringLiteral("System-ui"),
        QStringLiteral("Cursive"), QStringLiteral("Fantasy"),
    };
    QStringList out;
    QSet<QString> seen;
    const QStringList families = QFontDatabase::families();
    out.reserve(families.size());
    for (const QString &f : families) {
        if (QFontDatabase::isPrivateFamily(f))
            continue;
        const QString name = WithoutFoundry(f);
        if (name.isEmpty() || generic.contains(name) || seen.contains(name))
            continue;
        seen.insert(name);
        out.append(name);
    }
    return out;
}

} // namespace glyphora
