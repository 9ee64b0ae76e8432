#pragma once
// Hands the user over to the character map, preset to a font, and to the
// fonts folder in the desktop's file manager.

#include "catalogue/render/drawnface.h"

#include <QString>

#include <optional>

struct _FcConfig;

namespace glyphora {

class CharTable;
class FontList;
class Launcher;

// Starts a new character map on drawn, the face a renderer drew fontName's
// row in. Where none is installed, or it cannot show that face, opens the
// built-in character table on it and returns that window; nullptr when the
// character map was started. installedFonts: the configuration that holds
// every installed font.
CharTable *OpenCharacterMap(const QString &fontName, const std::optional<DrawnFace> &drawn, Launcher &launcher,
                            _FcConfig *installedFonts);
// The same for the list's current row, in the face and style it is drawn in:
// at once where its renderer has drawn it, else once it has (or failed it).
void OpenCharacterMap(FontList &list, const QString &fontName, Launcher &launcher, _FcConfig *installedFonts);

// The per-user font folder where it exists, else the system one.
QString FontsFolder();
void OpenFontsFolder(Launcher &launcher);

} // namespace glyphora
