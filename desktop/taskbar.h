#pragma once
// Whether a top-level window shows a taskbar button.

class QWidget;

namespace glyphora {

// On X11 this is the window manager's _NET_WM_STATE_SKIP_TASKBAR (and
// SKIP_PAGER) state. The wish is kept with the window and applied again each
// time it is shown, since window managers drop the state of withdrawn windows.
// Elsewhere (Wayland, offscreen) nothing happens.
void SetSkipTaskbar(QWidget &window, bool skip);

// Call on a withdrawn window that was minimised, before it is shown normal
// again: Qt maps it before it rewrites its hints, and a manager that reads
// the stale iconic start state maps it minimised. X11 only.
void ForgetMinimised(QWidget &window);

} // namespace glyphora
