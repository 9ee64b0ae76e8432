#include "desktop/focusreturn.h"

#include "system/xcb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstdlib>

namespace glyphora {

FocusReturn::FocusReturn(QWidget &window, std::function<void()> giveBack)
    : QObject(&window), m_window(window), m_giveBack(std::move(giveBack))
{
}

FocusReturn::~FocusReturn()
{
    if (m_root && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void FocusReturn::arm()
{
    xcb_connection_t *c = QtConnection();
    if (!c)
        return;
    if (!m_root) {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen)
            return;
        m_atom = InternAtom(c, "_NET_ACTIVE_WINDOW");
        if (m_atom == XCB_ATOM_NONE)
            return;
        // The root's property changes reach this client only if it asked for
        // them; asked here, beside whatever Qt asked for.
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, screen->root), nullptr);
        if (!a)
            return;
        const uint32_t mask = a->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(a);
        xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        m_root = screen->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    m_state = State::Armed;
}

bool FocusReturn::nativeEventFilter(const QByteArray &type, void *message, qintptr *)
{
    if (m_state == State::Idle || type != "xcb_generic_event_t")
        return false;
    const auto *ev = static_cast<const xcb_generic_event_t *>(message);
    const uint8_t kind = ev->response_type & 0x7f;
    if (kind == XCB_PROPERTY_NOTIFY) {
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(ev);
        if (p->window == m_root && p->atom == m_atom)
            onActiveWindow(activeWindow());
    } else if (kind == XCB_UNMAP_NOTIFY || kind == XCB_DESTROY_NOTIFY) {
        // The window manager may leave a window that went in the property:
        // the other window going is news of its own.
        const xcb_window_t gone = kind == XCB_UNMAP_NOTIFY
            ? reinterpret_cast<const xcb_unmap_notify_event_t *>(ev)->window
            : reinterpret_cast<const xcb_destroy_notify_event_t *>(ev)->window;
        if (m_state == State::Away && gone == m_other) {
            const quint32 active = activeWindow();
            if (active == 0 || active == m_other)
                giveBackIfAlone();
        }
    }
    return false;
}

quint32 FocusReturn::activeWindow() const
{
    xcb_connection_t *c = QtConnection();
    quint32 active = 0;
    if (!c)
        return 0;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, m_root, m_atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    if (r && r->format == 32 && xcb_get_property_value_length(r) == int(sizeof(uint32_t)))
        active = *static_cast<const uint32_t *>(xcb_get_property_value(r));
    std::free(r);
    return active == m_root ? 0 : active;
}

bool FocusReturn::isOurs(quint32 window) const
{
    for (const QWindow *w : QGuiApplication::topLevelWindows())
        if (w->handle() && quint32(w->winId()) == window)
            return true;
    return false;
}

void FocusReturn::onActiveWindow(quint32 active)
{
    if (active != 0 && isOurs(active)) {
        if (m_state == State::Away)
            m_state = State::Idle; // back by the user's own way: nothing left to do
        return;
    }
    if (active != 0) {
        if (active != m_other) {
            m_other = active;
            // Told when it goes, which the property may not say.
            xcb_connection_t *c = QtConnection();
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, active, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(c);
        }
        m_state = State::Away;
        return;
    }
    // No window is active. Before another program's window has been, that is
    // the window manager passing the focus on to the one just started.
    if (m_state == State::Away)
        giveBackIfAlone();
}

void FocusReturn::giveBackIfAlone()
{
    // One of this program's own windows may hold the focus still.
    if (QGuiApplication::focusWindow())
        return;
    m_state = State::Idle;
    m_other = 0;
    m_giveBack();
}

} // namespace glyphora
