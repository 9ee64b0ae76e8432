#pragma once
// Where the program's helper processes are: in the folder the install layout
// puts them in relative to the program (GLYPHORA_LIBEXEC_FROM_BIN, from
// CMake's CMAKE_INSTALL_LIBEXECDIR), or, for programs run from inside the
// build tree, where it made them.

#include <QString>

class QProcess;

namespace glyphora {

// The helper called name; buildPath: where the build tree has it. A program
// copied away from its helper says so once on standard error, naming where
// it looked, and gets the first of those places.
QString HelperProgram(const QString &name, const QString &buildPath);

// Ends a helper the asker has let go of: killed if it still runs, and
// deleted once reaped, never waited for.
void KillAndReap(QProcess *helper);

} // namespace glyphora
