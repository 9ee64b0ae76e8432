#pragma once
// Hands the user over to the character map, preset to a font, and to the
// fonts folder in the desktop's file manager.

#include <QString>

class QWidget;

namespace glyphora {

class Launcher;

// Starts the character map on fontName; where none is installed, opens the
// built-in character table on it instead.
void OpenCharacterMap(const QString &fontName, Launcher &launcher);

// The argument that presets gucharmap to fontName.
QString CharmapFontArgument(const QString &fontName);

// The per-user font folder where it exists, else the system one.
QString FontsFolder();
void OpenFontsFolder(Launcher &launcher);

} // namespace glyphora
