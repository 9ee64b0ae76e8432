/*
 * Watches Qt's X events until the window manager has stated a window's frame, then hands the
 * margins to a callback once. A filter owned by the window picks out that window's property,
 * reparent and map events, and each leads to the same property read; the first complete reply ends
 * the watch, while a missing one leaves it waiting for the next event. The other functions give
 * access to Qt's connection, intern atoms and open a separate connection that needs no Qt.
 */
#include "system/xcb.h"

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

// The frame is read from the property itself: Qt's own idea of it may still
// be the stale one when the property arrives.
class FrameWatch : public QObject, public QAbstractNativeEventFilter
{
public:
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
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // The created test must precede winId(), which would otherwise create the native window
        // from inside the event filter.
        if (type != "xcb_generic_event_t" || m_done || !m_window
            || !m_window->testAttribute(Qt::WA_WState_Created))
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        const auto ours = xcb_window_t(m_window->winId());
        xcb_connection_t *c = QtConnection();
        if (!c)
            return false;
        // Interned at the first event that gets this far; after a failure it stays XCB_ATOM_NONE
        // and the next event tries again.
        if (!m_extents)
            m_extents = InternAtom(c, "_NET_FRAME_EXTENTS");
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing.
        switch (ev->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(ev);
            if (p->window == ours && p->atom == m_extents && p->state == XCB_PROPERTY_NEW_VALUE)
                readFrame(c, ours);
            break;
        }
        // The property may have come before this filter did: a framed or
        // mapped window is asked for it too.
        case XCB_REPARENT_NOTIFY:
            if (reinterpret_cast<const xcb_reparent_notify_event_t *>(ev)->window == ours)
                readFrame(c, ours);
            break;
        case XCB_MAP_NOTIFY:
            if (reinterpret_cast<const xcb_map_notify_event_t *>(ev)->window == ours)
                readFrame(c, ours);
            break;
        default:
            break;
        }
        return false;
    }

private:
    void readFrame(xcb_connection_t *c, xcb_window_t window)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, m_extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4 * int(sizeof(uint32_t))) {
            const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(r));
            const qreal ratio = m_window->devicePixelRatioF();
            const auto logical = [ratio](uint32_t n) { return int(std::lround(n / ratio)); };
            // The property lists left, right, top, bottom, but QMargins takes left, top, right,
            // bottom: at ratio 2, {2, 2, 48, 2} becomes QMargins(1, 24, 1, 1).
            const QMargins frame(logical(v[0]), logical(v[2]), logical(v[1]), logical(v[3]));
            // Set before the callback is queued, so that events arriving meanwhile cannot queue a
            // second one. The callback and the deletion wait for the event loop, outside the
            // running filter.
            m_done = true;
            QTimer::singleShot(0, this, [this, frame] {
                if (m_window)
                    m_then(frame);
                deleteLater();
            });
        }
        std::free(r);
    }

    QPointer<QWidget> m_window;
    std::function<void(QMargins)> m_then;
    xcb_atom_t m_extents = XCB_ATOM_NONE;
    bool m_done = false;
};

} // namespace

void WhenFramed(QWidget &window, std::function<void(QMargins)> then)
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new FrameWatch(window, std::move(then));
}

xcb_connection_t *QtConnection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t InternAtom(xcb_connection_t *c, const char *name)
{
    // The 0 has the server create the atom if no client has named it yet.
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

xcb_connection_t *X11Open(const char *display)
{
    xcb_connection_t *c = xcb_connect(display, nullptr);
    // xcb_connect returns an object even when it fails, and that too must be disconnected to be
    // freed.
    if (c && xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        c = nullptr;
    }
    return c;
}

} // namespace glyphora
