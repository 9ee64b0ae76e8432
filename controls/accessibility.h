#pragma once
// What a screen reader is told about the program's own widgets: its windows
// as windows, its containers as panes and its status bar as a status bar
// (screen readers find it by that role). Qt reports a plain QFrame as a
// "frame", which screen readers take for a top-level window, and a plain
// QWidget as a "filler".

namespace glyphora {

// Installs the accessibility factory once; later calls do nothing.
void InstallAccessibility();

} // namespace glyphora
