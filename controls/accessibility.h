#pragma once
// What a screen reader is told about the program's own widgets: its windows
// as windows and its framed containers as panes. Qt reports a plain QFrame as
// a "frame", which screen readers take for a top-level window, and a plain
// top-level QWidget as a "filler".

namespace glyphora {

// Installs the accessibility factory once; later calls do nothing.
void InstallAccessibility();

} // namespace glyphora
