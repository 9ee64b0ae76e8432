#pragma once
// The session ending unloads the main window as the exit button does, so the
// tray icon goes before the program: SIGTERM and SIGINT, and the session
// manager's quit.

class QWidget;

namespace glyphora {

// Call once, with the window whose unloading ends the program.
void UnloadOnSessionEnd(QWidget &window);

} // namespace glyphora
