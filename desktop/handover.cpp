#include "desktop/handover.h"

#include "desktop/charmapfont.h"
#include "desktop/chartable.h"
#include "desktop/launcher.h"

#include <QDir>
#include <QStandardPaths>

namespace glyphora {

namespace {

const QString kCharmap = QStringLiteral("gucharmap");

} // namespace

CharTable *OpenCharacterMap(const QString &fontName, Launcher &launcher, _FcConfig *installedFonts)
{
    const bool installed = !launcher.findExecutable(kCharmap).isEmpty();
    if (fontName.isEmpty()) {
        if (installed)
            launcher.startDetached(kCharmap, {});
        return nullptr;
    }
    // gucharmap names in its box only what Pango lists, and draws whatever
    // face Pango resolves: where that is not this face, the built-in table
    // shows the right one.
    DrawnFaces faces;
    if (installed) {
        if (const std::optional<QString> description = CharmapDescription(fontName, faces, installedFonts)) {
            if (launcher.startDetached(kCharmap, {QStringLiteral("--font=") + *description}))
                return nullptr;
        }
    }
    return CharTable::Open(fontName, faces.ask(fontName), installedFonts);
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
