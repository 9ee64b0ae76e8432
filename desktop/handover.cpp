#include "desktop/handover.h"

#include "desktop/chartable.h"
#include "desktop/launcher.h"

#include <QDir>
#include <QStandardPaths>

namespace glyphora {

namespace {

const QString kCharmap = QStringLiteral("gucharmap");

// The arguments that preset gucharmap to fontName.
QStringList CharmapArguments(const QString &fontName)
{
    if (fontName.isEmpty())
        return {};
    // A Pango description: the trailing comma ends the family list, so a name
    // ending in a number or a style word stays whole.
    return {QStringLiteral("--font=") + fontName + u','};
}

} // namespace

CharTable *OpenCharacterMap(const QString &fontName, Launcher &launcher)
{
    // A comma cannot be part of a family in a Pango description, escaped or
    // quoted: gucharmap then leaves its font box empty and draws in whatever
    // face Pango substitutes, unnamed. The built-in table shows the right one.
    const bool expressible = !fontName.contains(u',');
    if (expressible && !launcher.findExecutable(kCharmap).isEmpty()
        && launcher.startDetached(kCharmap, CharmapArguments(fontName)))
        return nullptr;
    if (fontName.isEmpty())
        return nullptr;
    return CharTable::Open(fontName);
}

QString FontsFolder()
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/fonts");
    if (QFileInfo(user).isDir())
        return user;
    return QStringLiteral("/usr/share/fonts");
}

void OpenFontsFolder(Launcher &launcher)
{
    launcher.startDetached(QStringLiteral("xdg-open"), {FontsFolder()});
}

} // namespace glyphora
