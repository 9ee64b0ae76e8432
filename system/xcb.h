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

// A connection to an X display, opened to see that it can be; null where it
// cannot. The caller disconnects it.
xcb_connection_t *X11Open(const char *display);

} // namespace glyphora
