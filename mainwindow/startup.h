#pragma once
// Start-up and shutdown of the program.

class QApplication;
class QCoreApplication;

namespace glyphora {

// False, after one German line on standard error, when no display can be
// opened: Qt would otherwise abort with a core dump.
bool DisplayReachable(int argc, char **argv);

// Installs Qt's own German texts (context menus, standard buttons) whatever
// the locale: the whole interface is German. False where the translation is
// not installed (Debian: qt6-translations-l10n); Qt's English remains.
bool InstallQtGerman(QCoreApplication &app);

// Waits for fontconfig to start (catalogue/fontsahead.h). Where that takes
// longer than a moment, the window's stand-in shows meanwhile with the busy
// cursor, and the program answers; false if it was closed before.
bool AwaitFontconfig();

// Loads and shows the main window and runs until it is unloaded.
int Run(QApplication &app);

} // namespace glyphora
