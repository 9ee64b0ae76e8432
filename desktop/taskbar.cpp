/*
 * Keeps a top-level X11 window's skip-taskbar wish in step with its _NET_WM_STATE. The wish is
 * stored as a dynamic property on the widget, and apply() reads it from there each time. A visible
 * window has its state changed by a message to the window manager, a hidden one by rewriting the
 * property directly. The first wish also creates a Keeper, which calls apply() again on show, on
 * hide and when the state property is deleted. Without an xcb connection nothing is sent.
 */
#include "desktop/taskbar.h"

#include "system/xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace glyphora {

namespace {

// Besides holding the wish, this property marks that the window has its Keeper: SetSkipTaskbar()
// creates one only while it is unset.
constexpr char kWish[] = "glyphoraSkipTaskbar";

struct States {
    xcb_atom_t state, skipTaskbar, skipPager, hidden;
};

// The window is not mapped: the manager reads the property when it maps it.
// Qt merges its own states into what it finds there. A HIDDEN left over from
// the last minimising would have the manager map the window iconic.
void writeProperty(xcb_connection_t *c, xcb_window_t w, const States &s, bool skip,
                   bool keepHidden)
{
    // Stays empty when the property is absent or of another type, so the write below then holds
    // just the wish.
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, s.state, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (r && r->format == 32 && r->type == XCB_ATOM_ATOM) {
        const auto *v = static_cast<const xcb_atom_t *>(xcb_get_property_value(r));
        // The length is in bytes: 12 bytes are 3 atoms.
        const int n = xcb_get_property_value_length(r) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < n; ++i)
            if (v[i] != s.skipTaskbar && v[i] != s.skipPager && (keepHidden || v[i] != s.hidden))
                atoms.push_back(v[i]);
    }
    std::free(r);
    // The loop has dropped both skip atoms, so adding them here never duplicates them, and leaving
    // them out is how the wish is withdrawn.
    if (skip) {
        atoms.push_back(s.skipTaskbar);
        atoms.push_back(s.skipPager);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, s.state, XCB_ATOM_ATOM, 32,
                      uint32_t(atoms.size()), atoms.data());
}

// The window is mapped: only the manager may change its state, on request.
void requestState(xcb_connection_t *c, xcb_window_t w, const States &s, bool skip)
{
    // Asked only for the root window the message must go to; no reply means there is nothing to
    // send it for.
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return;
    const xcb_window_t root = g->root;
    std::free(g);
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = s.state;
    ev.data.data32[0] = skip ? 1 : 0; // _NET_WM_STATE_ADD / _REMOVE
    ev.data.data32[1] = s.skipTaskbar;
    ev.data.data32[2] = s.skipPager;
    ev.data.data32[3] = 1; // from a normal application
    // Sent to the root with the substructure masks, since that is where the window manager listens
    // for such requests.
    xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&ev));
}

// Now lets apply() choose by visibility; the other two always write the property. BeforeMap keeps
// HIDDEN if the widget is minimised, Withdrawn drops it.
enum class When { Now, BeforeMap, Withdrawn };

States states(xcb_connection_t *c)
{
    return {InternAtom(c, "_NET_WM_STATE"), InternAtom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
            InternAtom(c, "_NET_WM_STATE_SKIP_PAGER"), InternAtom(c, "_NET_WM_STATE_HIDDEN")};
}

void apply(QWidget &window, When when)
{
    xcb_connection_t *c = QtConnection();
    if (!c || !window.isWindow())
        return;
    const bool skip = window.property(kWish).toBool();
    const auto w = xcb_window_t(window.winId());
    const States s = states(c);
    if (!w || !s.state || !s.skipTaskbar || !s.skipPager || !s.hidden)
        return;
    const QWindow *handle = window.windowHandle();
    if (when == When::Now && handle && handle->isVisible())
        requestState(c, w, s, skip);
    else
        writeProperty(c, w, s, skip,
                      when == When::BeforeMap && (window.windowState() & Qt::WindowMinimized));
    xcb_flush(c);
}

// Keeps the wish on the window across showing and hiding: the show event
// comes just before Qt maps it, and managers delete the state of a window
// they let go of (withdrawn), often after the hide event: write it again then.
class Keeper : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit Keeper(QWidget &window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }
    ~Keeper() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Spontaneous show and hide events come from the window system, as on minimising; the
        // window is not withdrawn then, so its state stays the manager's.
        if (o == &m_window && !e->spontaneous()) {
            if (e->type() == QEvent::Show)
                apply(m_window, When::BeforeMap);
            else if (e->type() == QEvent::Hide)
                apply(m_window, When::Withdrawn);
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        // The created check comes before winId() below, which would otherwise create a native
        // window from inside the event filter.
        if (type != "xcb_generic_event_t" || m_window.isVisible()
            || !m_window.testAttribute(Qt::WA_WState_Created))
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(ev);
        // Only deletions count. The write in apply() replaces the property and is reported as a
        // new value, so it does not trigger this filter again.
        if (p->state != XCB_PROPERTY_DELETE || p->window != xcb_window_t(m_window.winId()))
            return false;
        if (!m_state) {
            xcb_connection_t *c = QtConnection();
            if (!c)
                return false;
            m_state = InternAtom(c, "_NET_WM_STATE");
        }
        if (p->atom == m_state)
            apply(m_window, When::Withdrawn);
        // False in every case, so Qt still handles the event itself.
        return false;
    }

private:
    QWidget &m_window;
    xcb_atom_t m_state = XCB_ATOM_NONE;
};

} // namespace

void SetSkipTaskbar(QWidget &window, bool skip)
{
    // Read before the property is set; afterwards it would be valid every time and no Keeper would
    // be made. The window owns the Keeper as its child.
    const bool known = window.property(kWish).isValid();
    window.setProperty(kWish, skip);
    if (!known)
        new Keeper(window);
    // A window not yet created gets the wish from the Keeper at its first show event.
    if (window.testAttribute(Qt::WA_WState_Created))
        apply(window, When::Now);
}

void ForgetMinimised(QWidget &window)
{
    xcb_connection_t *c = QtConnection();
    if (!c || !window.isWindow() || !window.testAttribute(Qt::WA_WState_Created)
        || (window.windowHandle() && window.windowHandle()->isVisible()))
        return;
    const auto w = xcb_window_t(window.winId());
    // WM_HINTS: flags, input, initial_state, ... (ICCCM 4.1.2.4).
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    // At least three 32-bit fields, 12 bytes, are needed to reach initial_state at index 2.
    // Shorter or missing hints are left as they are.
    if (r && r->format == 32 && xcb_get_property_value_length(r) >= int(3 * sizeof(uint32_t))) {
        std::vector<uint32_t> hints(size_t(xcb_get_property_value_length(r)) / sizeof(uint32_t));
        std::memcpy(hints.data(), xcb_get_property_value(r), hints.size() * sizeof(uint32_t));
        // Flags of 1 become 3, and an initial_state of 3 (iconic) becomes 1. The other fields are
        // copied back unchanged.
        constexpr uint32_t stateHint = 1u << 1, normalState = 1;
        hints[0] |= stateHint;
        hints[2] = normalState;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                          uint32_t(hints.size()), hints.data());
    }
    std::free(r);
    const States s = states(c);
    // HIDDEN is dropped here whatever the widget's own state says, unlike in apply() before
    // mapping, which keeps it for a minimised window.
    if (s.state && s.skipTaskbar && s.skipPager && s.hidden)
        writeProperty(c, w, s, window.property(kWish).toBool(), false);
    xcb_flush(c);
}

} // namespace glyphora
