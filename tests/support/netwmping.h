#pragma once
// _NET_WM_PING as a window manager sends it: a client message to the window,
// answered by the program's event loop with the same message sent to the root
// window. No answer within the time means the window is frozen.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace glyphora::test {

class NetWmPing
{
public:
    NetWmPing()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        m_delete = atom("WM_DELETE_WINDOW");
        // The answer goes to the root window for the window manager's
        // redirect and, as Qt sends it, for StructureNotify, which any client
        // may select (others send it for SubstructureNotify).
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_ok = m_protocols && m_ping;
    }
    ~NetWmPing()
    {
        if (m_c)
            xcb_disconnect(m_c);
    }
    bool ok() const { return m_ok; }

    // Asks window to close, as a window manager's close button does.
    void close(uint32_t window)
    {
        send(window, m_delete, 0);
    }

    // Milliseconds until window answered, or -1 when it did not within timeoutMs.
    long ping(uint32_t window, int timeoutMs)
    {
        if (!m_ok)
            return -1;
        const uint32_t stamp = ++m_stamp;
        send(window, m_ping, stamp);
        const auto start = std::chrono::steady_clock::now();
        const auto elapsed = [&] {
            return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                              - start)
                            .count());
        };
        while (elapsed() < timeoutMs) {
            xcb_generic_event_t *e = xcb_poll_for_event(m_c);
            if (!e) {
                if (xcb_connection_has_error(m_c))
                    return -1;
                timespec pause{0, 2000000};
                nanosleep(&pause, nullptr);
                continue;
            }
            bool answer = false;
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
                answer = m->type == m_protocols && m->data.data32[0] == m_ping && m->data.data32[1] == stamp
                    && m->data.data32[2] == window;
            }
            std::free(e);
            if (answer)
                return elapsed();
        }
        return -1;
    }

private:
    void send(uint32_t window, xcb_atom_t protocol, uint32_t stamp)
    {
        xcb_client_message_event_t ev;
        std::memset(&ev, 0, sizeof ev);
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = window;
        ev.type = m_protocols;
        ev.data.data32[0] = protocol;
        ev.data.data32[1] = stamp;
        ev.data.data32[2] = window;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&ev));
        xcb_flush(m_c);
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = 0, m_ping = 0, m_delete = 0;
    uint32_t m_stamp = 0;
    bool m_ok = false;
};

} // namespace glyphora::test
