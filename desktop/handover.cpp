#include "desktop/handover.h"

#include "desktop/launcher.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace glyphora {

QString CharmapFontArgument(const QString &fontName)
{
    // A Pango description: the trailing comma ends the family list, so a name
    // ending in a number or a style word stays whole.
    return QStringLiteral("--font=") + fontName + u',';
}

void OpenCharacterMap(const QString &fontName, Launcher &launcher)
{
    launcher.startDetached(QStringLiteral("gucharmap"), {CharmapFontArgument(fontName)});
}

QString FontsFolder()
{
    const QString user = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/fonts");
    if (QDir(user).exists())
        return user;
    return QStringLiteral("/usr/share/fonts");
}

void OpenFontsFolder(Launcher &launcher)
{
    launcher.startDetached(QStringLiteral("xdg-open"),
                           {QUrl::fromLocalFile(FontsFolder()).toString()});
}

} // namespace glyphora
