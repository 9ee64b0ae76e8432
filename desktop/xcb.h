#pragma once
// libxcb, taken at run time rather than linked, so the program starts on
// Wayland on a machine without X libraries. One table for every X call the
// program makes outside Qt.

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <functional>

#include <QMargins>

class QWidget;

namespace glyphora {

struct Xcb {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) connection_has_error = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_intern_atom) intern_atom = nullptr;
    decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
    decltype(&xcb_get_property) get_property = nullptr;
    decltype(&xcb_get_property_reply) get_property_reply = nullptr;
    decltype(&xcb_get_property_value) get_property_value = nullptr;
    decltype(&xcb_get_property_value_length) get_property_value_length = nullptr;
    decltype(&xcb_change_property) change_property = nullptr;
    decltype(&xcb_get_geometry) get_geometry = nullptr;
    decltype(&xcb_get_geometry_reply) get_geometry_reply = nullptr;
    decltype(&xcb_get_selection_owner) get_selection_owner = nullptr;
    decltype(&xcb_get_selection_owner_reply) get_selection_owner_reply = nullptr;
    decltype(&xcb_get_extension_data) get_extension_data = nullptr;
    decltype(&xcb_get_setup) get_setup = nullptr;
    decltype(&xcb_setup_roots_iterator) setup_roots_iterator = nullptr;
    decltype(&xcb_send_event) send_event = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_window_attributes) get_window_attributes = nullptr;
    decltype(&xcb_get_window_attributes_reply) get_window_attributes_reply = nullptr;
    decltype(&xcb_change_window_attributes) change_window_attributes = nullptr;
    bool ok = false;

    static const Xcb &get();
};

// The XFixes extension's calls, there once Qt's X11 platform has loaded them.
struct XFixes {
    decltype(&xcb_xfixes_select_selection_input) select_selection_input = nullptr;
    xcb_extension_t *id = nullptr;
    bool ok = false;

    static const XFixes &get();
};

// Qt's own X connection; null on any other platform.
xcb_connection_t *QtConnection();

xcb_atom_t InternAtom(const Xcb &x, xcb_connection_t *c, const char *name);

// Calls then, once, with the frame around window in logical pixels, as soon
// as the window manager has framed it and said how (_NET_FRAME_EXTENTS).
// Never on other platforms.
void WhenFramed(QWidget &window, std::function<void(QMargins)> then);

// Whether an X display can be opened: connects and disconnects at once.
bool X11Reachable(const char *display);

} // namespace glyphora
