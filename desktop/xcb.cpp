/*
 * Reaches libxcb through function pointers looked up at run time, and builds a few X11 helpers on
 * them. Xcb::get() and XFixes::get() each load their table on first use and keep it, and callers
 * check its ok flag. The helpers borrow Qt's own connection, except X11Reachable, which opens one
 * for the test. WhenFramed leaves a watcher in Qt's native event stream that reports a window's
 * frame once and then deletes itself.
 */
#include "desktop/xcb.h"

#include "desktop/dynamiclibrary.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace glyphora {

namespace {

// ok becomes true only when every symbol was found. The chain stops at the first one missing and
// leaves the pointers after it unfilled, so none may be called without ok.
Xcb load()
{
    Xcb x;
    // Loaded for good: Qt's X11 platform holds the same library for the whole run.
    if (void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL)) {
        x.ok = LoadSymbol(lib, x.connect, "xcb_connect")
            && LoadSymbol(lib, x.connection_has_error, "xcb_connection_has_error")
            && LoadSymbol(lib, x.disconnect, "xcb_disconnect")
            && LoadSymbol(lib, x.intern_atom, "xcb_intern_atom")
            && LoadSymbol(lib, x.intern_atom_reply, "xcb_intern_atom_reply")
            && LoadSymbol(lib, x.get_property, "xcb_get_property")
            && LoadSymbol(lib, x.get_property_reply, "xcb_get_property_reply")
            && LoadSymbol(lib, x.get_property_value, "xcb_get_property_value")
            && LoadSymbol(lib, x.get_property_value_length, "xcb_get_property_value_length")
            && LoadSymbol(lib, x.change_property, "xcb_change_property")
            && LoadSymbol(lib, x.get_geometry, "xcb_get_geometry")
            && LoadSymbol(lib, x.get_geometry_reply, "xcb_get_geometry_reply")
            && LoadSymbol(lib, x.get_selection_owner, "xcb_get_selection_owner")
            && LoadSymbol(lib, x.get_selection_owner_reply, "xcb_get_selection_owner_reply")
            && LoadSymbol(lib, x.get_extension_data, "xcb_get_extension_data")
            && LoadSymbol(lib, x.get_setup, "xcb_get_setup")
            && LoadSymbol(lib, x.setup_roots_iterator, "xcb_setup_roots_iterator")
            && LoadSymbol(lib, x.send_event, "xcb_send_event")
            && LoadSymbol(lib, x.flush, "xcb_flush")
            && LoadSymbol(lib, x.get_window_attributes, "xcb_get_window_attributes")
            && LoadSymbol(lib, x.get_window_attributes_reply, "xcb_get_window_attributes_reply")
            && LoadSymbol(lib, x.change_window_attributes, "xcb_change_window_attributes");
    }
    return x;
}

XFixes loadXFixes()
{
    XFixes f;
    // RTLD_NOLOAD gives a handle only if the library is already in the process; otherwise the
    // result is null and nothing is looked up.
    if (void *lib = dlopen("libxcb-xfixes.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {
        f.ok = LoadSymbol(lib, f.select_selection_input, "xcb_xfixes_select_selection_input")
            && LoadSymbol(lib, f.id, "xcb_xfixes_id");
    }
    return f;
}

// The frame is read from the property itself: Qt's own idea of it may still
// be the stale one when the property arrives.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    // The window is the parent, so a watcher whose frame never arrives goes with the window.
    FrameWatch(QWidget &window, std::function<void(QMargins)> then)
        : QObject(&window), m_window(&window), m_then(std::move(then))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~FrameWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

protected:
    // Sees every native event of the program and always returns false, so Qt still handles each
    // one.
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // winId() would create the native window if there were none yet, so the created state is
        // tested first.
        if (type != "xcb_generic_event_t" || m_done || !m_window
            || !m_window->testAttribute(Qt::WA_WState_Created))
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client: 156 & 0x7f is 28, a property notify
        // like any other.
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(ev);
        if (p->window != xcb_window_t(m_window->winId()) || p->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        xcb_connection_t *c = QtConnection();
        if (!c)
            return false;
        // Asked of the server once and then kept, since an atom does not change while the server
        // runs.
        if (!m_extents)
            m_extents = InternAtom(Xcb::get(), c, "_NET_FRAME_EXTENTS");
        if (p->atom != m_extents)
            return false;
        const Xcb &x = Xcb::get();
        // Waits for the server's answer. The length of 4 counts 32-bit units, so a full reply is
        // 16 bytes; a reply of another shape is dropped and the next change is tried.
        xcb_get_property_reply_t *r = x.get_property_reply(
            c, x.get_property(c, 0, p->window, m_extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (r && r->format == 32 && x.get_property_value_length(r) == 4 * int(sizeof(uint32_t))) {
            const auto *v = static_cast<const uint32_t *>(x.get_property_value(r));
            const qreal ratio = m_window->devicePixelRatioF();
            const auto logical = [ratio](uint32_t n) { return int(std::lround(n / ratio)); };
            // The property's order is left, right, top, bottom, while QMargins takes left, top,
            // right, bottom. It counts device pixels: 4, 4, 60, 4 at ratio 2 becomes QMargins(2,
            // 30, 2, 2).
            const QMargins frame(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
            // Set before the timer fires, so a second change in between cannot call back twice.
            m_done = true;
            // Runs from the event loop, so the callback may do window work outside the event
            // filter. With this as context, the call is dropped if the watcher dies first.
            QTimer::singleShot(0, this, [this, frame] {
                if (m_window)
                    m_then(frame);
                deleteLater();
            });
        }
        std::free(r);
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void(QMargins)> m_then;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
    bool m_done = false;
};

} // namespace

// Off X11 the callback never comes. Only a change after this call counts; extents already set are
// not read.
void WhenFramed(QWidget &window, std::function<void(QMargins)> then)
{
    if (!Xcb::get().ok || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    // Nobody keeps the pointer: the watcher deletes itself after its report, or its parent window
    // does.
    new FrameWatch(window, std::move(then));
}

const Xcb &Xcb::get()
{
    static const Xcb xcb = load();
    return xcb;
}

// The first result stays for the whole run, a failed one too, so a call made too early would not
// be made good later.
const XFixes &XFixes::get()
{
    // Asked only with Qt's X connection up, which has loaded the library.
    static const XFixes fixes = loadXFixes();
    return fixes;
}

// The connection stays Qt's and must not be disconnected by the caller.
xcb_connection_t *QtConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Blocks for a round trip. The 0 for only_if_exists makes the server create a missing name, so
// XCB_ATOM_NONE means that the request failed.
xcb_atom_t InternAtom(const Xcb &x, xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        x.intern_atom_reply(c, x.intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// Needs no running Qt application. A null display makes xcb_connect use DISPLAY.
bool X11Reachable(const char *display)
{
    const Xcb &x = Xcb::get();
    if (!x.ok)
        return false;
    xcb_connection_t *c = x.connect(display, nullptr);
    // xcb_connect reports failure through an error state on the connection it returns, not through
    // null; such a connection has to be disconnected as well.
    const bool ok = c && x.connection_has_error(c) == 0;
    if (c)
        x.disconnect(c);
    return ok;
}

} // namespace glyphora
