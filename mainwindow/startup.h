#pragma once
// Start-up and shutdown of the program.

class QApplication;

namespace glyphora {

// False, after one German line on standard error, when no display can be
// opened: Qt would otherwise abort with a core dump.
bool DisplayReachable(int argc, char **argv);

// Loads and shows the main window and runs until it is unloaded.
int Run(QApplication &app);

} // namespace glyphora
