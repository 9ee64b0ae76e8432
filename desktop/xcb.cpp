#include "desktop/xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <type_traits>

namespace glyphora {

namespace {

template <class Fn>
bool sym(void *lib, Fn &fn, const char *name)
{
    fn = reinterpret_cast<std::remove_reference_t<Fn>>(dlsym(lib, name));
    return fn != nullptr;
}

Xcb load()
{
    Xcb x;
    // Loaded for good: Qt's X11 platform holds the same library for the whole run.
    if (void *lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL)) {
        x.ok = sym(lib, x.connect, "xcb_connect")
            && sym(lib, x.connection_has_error, "xcb_connection_has_error")
            && sym(lib, x.disconnect, "xcb_disconnect")
            && sym(lib, x.intern_atom, "xcb_intern_atom")
            && sym(lib, x.intern_atom_reply, "xcb_intern_atom_reply")
            && sym(lib, x.get_property, "xcb_get_property")
            && sym(lib, x.get_property_reply, "xcb_get_property_reply")
            && sym(lib, x.get_property_value, "xcb_get_property_value")
            && sym(lib, x.get_property_value_length, "xcb_get_property_value_length")
            && sym(lib, x.change_property, "xcb_change_property")
            && sym(lib, x.get_geometry, "xcb_get_geometry")
            && sym(lib, x.get_geometry_reply, "xcb_get_geometry_reply")
            && sym(lib, x.get_selection_owner, "xcb_get_selection_owner")
            && sym(lib, x.get_selection_owner_reply, "xcb_get_selection_owner_reply")
            && sym(lib, x.get_extension_data, "xcb_get_extension_data")
            && sym(lib, x.get_setup, "xcb_get_setup")
            && sym(lib, x.setup_roots_iterator, "xcb_setup_roots_iterator")
            && sym(lib, x.send_event, "xcb_send_event")
            && sym(lib, x.flush, "xcb_flush");
    }
    return x;
}

XFixes loadXFixes()
{
    XFixes f;
    if (void *lib = dlopen("libxcb-xfixes.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {
        f.ok = sym(lib, f.select_selection_input, "xcb_xfixes_select_selection_input")
            && sym(lib, f.id, "xcb_xfixes_id");
    }
    return f;
}

// Qt reads the frame anew after it has seen the property change, so the
// call is queued behind that.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    FrameWatch(QWidget &window, std::function<void()> then)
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
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t" || m_done || !m_window
            || !m_window->testAttribute(Qt::WA_WState_Created))
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(ev);
        if (p->window != xcb_window_t(m_window->winId()) || p->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        xcb_connection_t *c = QtConnection();
        if (!c)
            return false;
        if (!m_extents)
            m_extents = InternAtom(Xcb::get(), c, "_NET_FRAME_EXTENTS");
        if (p->atom != m_extents)
            return false;
        m_done = true;
        QTimer::singleShot(0, this, [this] {
            m_then();
            deleteLater();
        });
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_then;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
    bool m_done = false;
};

} // namespace

void WhenFramed(QWidget &window, std::function<void()> then)
{
    if (!Xcb::get().ok || !qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new FrameWatch(window, std::move(then));
}

const Xcb &Xcb::get()
{
    static const Xcb xcb = load();
    return xcb;
}

const XFixes &XFixes::get()
{
    // Asked only with Qt's X connection up, which has loaded the library.
    static const XFixes fixes = loadXFixes();
    return fixes;
}

xcb_connection_t *QtConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(const Xcb &x, xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *r =
        x.intern_atom_reply(c, x.intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

bool X11Reachable(const char *display)
{
    const Xcb &x = Xcb::get();
    if (!x.ok)
        return false;
    xcb_connection_t *c = x.connect(display, nullptr);
    const bool ok = c && x.connection_has_error(c) == 0;
    if (c)
        x.disconnect(c);
    return ok;
}

} // namespace glyphora
