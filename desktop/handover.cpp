#include "desktop/handover.h"

#include "catalogue/fontlist.h"
#include "catalogue/render/rowrenderer.h"
#include "catalogue/render/slowdown.h"
#include "desktop/charmapfont.h"
#include "desktop/chartable.h"
#include "desktop/launcher.h"

#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace glyphora {

namespace {

const QString kCharmap = QStringLiteral("gucharmap");
// A row not drawn by then counts as one that cannot be.
constexpr int kDrawnWithinMs = 10000 * kSanitizerSlowdown;

} // namespace

CharTable *OpenCharacterMap(const QString &fontName, const std::optional<DrawnFace> &drawn, Launcher &launcher,
                            _FcConfig *installedFonts)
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
    if (installed) {
        if (const std::optional<QString> description = CharmapDescription(fontName, drawn, installedFonts)) {
            if (launcher.startDetached(kCharmap, {QStringLiteral("--font=") + *description}))
                return nullptr;
        }
    }
    return CharTable::Open(fontName, drawn, installedFonts);
}

void OpenCharacterMap(FontList &list, const QString &fontName, Launcher &launcher, _FcConfig *installedFonts)
{
    const std::optional<QFont> font = list.ItemFont(list.ListIndex());
    if (fontName.isEmpty() || !font) {
        OpenCharacterMap(fontName, std::nullopt, launcher, installedFonts);
        return;
    }
    const QString family = font->families().value(0);
    const int style = (font->bold() ? 1 : 0) | (font->italic() ? 2 : 0);
    RowRenderer *renderer = list.renderer();
    if (renderer->shown(family, style)) {
        OpenCharacterMap(fontName, renderer->drawnFace(family, style), launcher, installedFonts);
        return;
    }
    // The answer to its row's picture names the face.
    auto *waiting = new QTimer(&list);
    waiting->setSingleShot(true);
    const auto settle = [=, &launcher, done = std::make_shared<bool>(false)](bool timedOut) {
        if (*done || (!timedOut && !renderer->shown(family, style)))
            return;
        *done = true;
        waiting->deleteLater();
        OpenCharacterMap(fontName, renderer->drawnFace(family, style), launcher, installedFonts);
    };
    QObject::connect(renderer, &RowRenderer::drawn, waiting, [settle] { settle(false); });
    QObject::connect(waiting, &QTimer::timeout, waiting, [settle] { settle(true); });
    waiting->start(kDrawnWithinMs);
    // Scrolled out of view, it would not be painted: asked for all the same.
    list.askForPicture(list.ListIndex());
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
