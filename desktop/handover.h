#pragma once
// Hands the user over to the character map, preset to a font, and to the
// fonts folder in the desktop's file manager.

#include <QString>

struct _FcConfig;

namespace glyphora {

class CharTable;
class Launcher;

// Starts a new character map on the face the list draws for fontName. Where
// none is installed, or it cannot show that face, opens the built-in character
// table on it and returns that window; nullptr when the character map was
// started. installedFonts: the configuration that holds every installed font.
CharTable *OpenCharacterMap(const QString &fontName, Launcher &launcher, _FcConfig *installedFonts);

// The per-user font folder where it exists, else the system one.
QString FontsFolder();
void OpenFontsFolder(Launcher &launcher);

} // namespace glyphora
