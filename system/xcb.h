#pragma once
// The X calls the program makes outside Qt, on Qt's own connection. libxcb
// is linked: Qt's libraries bring it on every platform anyway.

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <functional>

#include <QMargins>

class QWidget;

namespace glyphora {

// Qt's own X connection; null on any other platform.
xcb_connection_t *QtConnection();

xcb_atom_t InternAtom(xcb_connection_t *c, const char *name);

// Calls then, once, with the frame around window in logical pixels, as soon
// as the window manager has framed it and said how (_NET_FRAME_EXTENTS).
// Never on other platforms.
void WhenFramed(QWidget &window, std::function<void(QMargins)> then);

// Whether an X display can be opened: connects and disconnects at once.
bool X11Reachable(const char *display);

} // namespace glyphora
