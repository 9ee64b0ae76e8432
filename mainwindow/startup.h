#pragma once
// Start-up and shutdown of the program.

class QApplication;
class QCoreApplication;
struct xcb_connection_t;

namespace glyphora {

class FontLayer;

// Whether a display can be opened, asked before Qt is: Qt would abort with a
// core dump. False, after one German line on standard error, when none can.
// The X connection that found the display open is held until Qt has its own:
// an X server resets when its last client leaves and refuses connections
// meanwhile, and the program is often a fresh server's first client.
class DisplayCheck
{
public:
    DisplayCheck(int argc, char **argv);
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;

    bool reachable() const { return m_reachable; }
    // Once QApplication exists.
    void release();

private:
    bool m_reachable = false;
    xcb_connection_t *m_held = nullptr;
};

// Installs Qt's own German texts (context menus, standard buttons) whatever
// the locale: the whole interface is German. False where the translation is
// not installed (Debian: qt6-translations-l10n); Qt's English remains.
bool InstallQtGerman(QCoreApplication &app);

// Waits for fontconfig to start (catalogue/fontlayer/fontlayer.h). Where that takes
// longer than a moment, the window's stand-in shows meanwhile with the busy
// cursor, and the program answers; false if it was closed before.
bool AwaitFontconfig(FontLayer &fonts);

// Loads and shows the main window on fonts and runs until it is unloaded.
int Run(QApplication &app, FontLayer &fonts);

} // namespace glyphora
