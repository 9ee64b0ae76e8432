#include "desktop/tray.h"

#include "desktop/trayitem.h"
#include "system/xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>

#include <cstdlib>
#include <functional>
#include <memory>

namespace glyphora {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TrayAction ActionFor(TrayKind kind, QSystemTrayIcon::ActivationReason reason, bool wayland)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return TrayAction::Restore;
    case QSystemTrayIcon::Trigger:
        return kind == TrayKind::StatusNotifier ? TrayAction::Restore : TrayAction::Nothing;
    case QSystemTrayIcon::Context:
        return kind == TrayKind::StatusNotifier && !wayland ? TrayAction::OpenMenu
                                                            : TrayAction::Nothing;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return TrayAction::Nothing;
}

// The XEmbed tray as the X server tells it: whether the tray selection of
// screen 0 has an owner (XFixes: a panel starting, quitting or dying), and
// whether a window of the program is docked in it. The tray says it docked a
// window by XEMBED_EMBEDDED_NOTIFY; the window is out again once it is
// handed back to the root window or the tray goes.
class TrayIcon::XEmbedWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    XEmbedWatch(std::function<void()> changed, QObject *parent)
        : QObject(parent), m_changed(std::move(changed))
    {
        xcb_connection_t *c = QtConnection();
        if (!c)
            return;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        m_selection = InternAtom(c, "_NET_SYSTEM_TRAY_S0");
        m_xembed = InternAtom(c, "_XEMBED");
        if (!ext || !ext->present || !m_selection)
            return;
        m_event = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        m_redocking.setSingleShot(true);
        QObject::connect(&m_redocking, &QTimer::timeout, this, [this] { m_changed(); });
        m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_xfixes_select_selection_input(c, m_root, m_selection,
                                     XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                         | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                         | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(c);
        xcb_get_selection_owner_reply_t *r =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr);
        m_owned = r && r->owner != XCB_NONE;
        std::free(r);
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_active = true;
    }
    ~XEmbedWatch() override
    {
        if (m_active && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    bool owned() const { return m_owned; }
    bool docked() const { return m_docked != XCB_NONE || m_redocking.isActive(); }

protected:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t kind = ev->response_type & 0x7f;
        if (kind == m_event) {
            const auto *n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(ev);
            if (n->selection != m_selection)
                return false;
            m_owned = n->owner != XCB_NONE;
            // A tray replaced by another hands the icon back to the root
            // window first; one that is gone holds nothing.
            if (!m_owned) {
                m_docked = XCB_NONE;
                m_redocking.stop();
            }
        } else if (kind == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<const xcb_client_message_event_t *>(ev);
            constexpr uint32_t embeddedNotify = 0;
            if (!m_xembed || m->type != m_xembed || m->format != 32
                || m->data.data32[1] != embeddedNotify)
                return false;
            m_docked = m->window;
            m_redocking.stop();
        } else if (kind == XCB_REPARENT_NOTIFY || kind == XCB_DESTROY_NOTIFY) {
            const xcb_window_t w = kind == XCB_REPARENT_NOTIFY
                ? reinterpret_cast<const xcb_reparent_notify_event_t *>(ev)->window
                : reinterpret_cast<const xcb_destroy_notify_event_t *>(ev)->window;
            if (w != m_docked || m_docked == XCB_NONE
                || (kind == XCB_REPARENT_NOTIFY
                    && reinterpret_cast<const xcb_reparent_notify_event_t *>(ev)->parent != m_root))
                return false;
            m_docked = XCB_NONE;
            // Qt makes its icon's window anew now and then, and the tray that
            // is still there docks the new one at once: a moment's grace
            // before the icon counts as out of the tray.
            if (m_owned) {
                m_redocking.start(kRedockMs);
                return false;
            }
        } else {
            return false;
        }
        m_changed();
        return false;
    }

private:
    std::function<void()> m_changed;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_xembed = XCB_ATOM_NONE;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_docked = XCB_NONE;
    QTimer m_redocking;
    static constexpr int kRedockMs = 500;
    uint8_t m_event = 0;
    bool m_owned = false;
    bool m_active = false;
};

TrayIcon::TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent)
    : QObject(parent), m_menu(menu), m_picture(icon), m_tip(tip)
{
    m_xembedWatch = new XEmbedWatch([this] { xembedChanged(); }, this);
    m_xembed = m_xembedWatch->owned();
    watchStatusNotifier();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::xembedChanged()
{
    m_xembed = m_xembedWatch->owned();
    if (m_xembedWatch->docked())
        m_kind = TrayKind::XEmbed;
    update();
}

// Qt asks the session bus about a StatusNotifier host only when it makes its
// first tray icon, and keeps the answer; its own availability check opens a
// new bus connection each time. So the program watches the watcher on its
// one connection, and makes the icon only once a tray is there. Whether the
// tray holds the icon is the watcher's word: it reports a host and lists an
// item of this process. Asked again on every change of the watcher, its host
// or its items, and given up when the bus goes.
void TrayIcon::watchStatusNotifier()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_sniWatch = new QDBusServiceWatcher(kWatcherService, bus,
                                         QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_sniWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &TrayIcon::watcherChanged);
    for (const char *signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered",
                               "StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"})
        bus.connect(kWatcherService, kWatcherPath, kWatcherService, QLatin1String(signal), this,
                    SLOT(statusNotifierChanged()));
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(busGone()));
    m_recheck.setSingleShot(true);
    connect(&m_recheck, &QTimer::timeout, this, &TrayIcon::statusNotifierChanged);
    statusNotifierChanged();
}

void TrayIcon::busGone()
{
    m_busGone = true;
    m_sniHost = false;
    m_sniHolds = false;
    ++m_sniAsked;
    update();
}

void TrayIcon::watcherChanged(const QString &, const QString &, const QString &owner)
{
    // Until the new watcher has said otherwise, it holds nothing.
    m_sniHolds = false;
    m_sniHost = false;
    m_misses = 0;
    update();
    if (!owner.isEmpty())
        statusNotifierChanged();
}

namespace {

QDBusMessage watcherProperty(const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherService << name;
    return get;
}

QVariant propertyValue(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// A watcher that does not answer in this time holds nothing.
constexpr int kWatcherTimeoutMs = 1000;

} // namespace

// Calls back on the main loop; the window never waits for the watcher.
void TrayIcon::ask(const QDBusMessage &m, std::function<void(const QDBusMessage &)> then)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto *w = new QDBusPendingCallWatcher(bus.asyncCall(m, kWatcherTimeoutMs), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [w, then = std::move(then)] {
        w->deleteLater();
        then(w->reply());
    });
}

void TrayIcon::statusNotifierChanged()
{
    if (m_busGone || !QDBusConnection::sessionBus().isConnected())
        return busGone();
    const quint64 asked = ++m_sniAsked;
    ask(watcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")),
        [this, asked](const QDBusMessage &reply) {
            if (asked != m_sniAsked)
                return;
            m_sniHost = propertyValue(reply).toBool();
            if (!m_sniHost || !m_icon) {
                m_sniHolds = false;
                update();
                return;
            }
            ask(watcherProperty(QStringLiteral("RegisteredStatusNotifierItems")),
                [this, asked](const QDBusMessage &items) {
                    if (asked == m_sniAsked)
                        findOwnItem(asked, propertyValue(items).toStringList());
                });
        });
}

// An item is named by its bus name, with or without its object path; it is
// this program's where that name belongs to this process.
void TrayIcon::findOwnItem(quint64 asked, const QStringList &items)
{
    auto left = std::make_shared<int>(int(items.size()));
    auto found = std::make_shared<bool>(false);
    auto owner = std::make_shared<QString>();
    const auto done = [this, asked, left, found, owner] {
        if (asked != m_sniAsked || --*left > 0)
            return;
        m_sniHolds = *found;
        if (*found) {
            m_kind = TrayKind::StatusNotifier;
            m_misses = 0;
            PresentItem(*owner, m_tip);
        } else if (m_icon && m_icon->isVisible() && !m_xembedWatch->docked() && m_misses < 2) {
            // Qt registers the item a moment after it shows it, and again with
            // a watcher that comes back; a watcher that took the name over
            // from another one is never told. Once more later, then shown
            // again, which registers it anew; after that the tray holds nothing.
            if (++m_misses == 2) {
                m_icon->hide();
                m_icon->show();
            }
            m_recheck.start(kWatcherTimeoutMs / 2);
        }
        update();
    };
    if (items.isEmpty()) {
        ++*left;
        return done();
    }
    for (const QString &item : items) {
        QDBusMessage pid = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        const QString name = item.section(u'/', 0, 0);
        pid << name;
        ask(pid, [found, owner, name, done](const QDBusMessage &reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && reply.arguments().constFirst().toUInt() == uint(QCoreApplication::applicationPid())) {
                *found = true;
                *owner = name;
            }
            done();
        });
    }
}

bool TrayIcon::holds() const
{
    return m_sniHolds || m_xembedWatch->docked();
}

void TrayIcon::add()
{
    m_wanted = true;
    update();
}

void TrayIcon::remove()
{
    m_wanted = false;
    if (m_icon)
        m_icon->hide();
    update();
}

bool TrayIcon::isShown() const
{
    return m_shown;
}

void TrayIcon::update()
{
    if (m_wanted && !m_icon && (m_sniHost || m_xembed)) {
        m_icon = new QSystemTrayIcon(m_picture, this);
        m_icon->setToolTip(m_tip);
        // Handed to Qt so that a StatusNotifier host gets it as an exported
        // menu; on XEmbed Qt opens it at the right-button press.
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
        m_icon->show();
        // Which tray took it is known only once the tray says so.
        m_misses = 0;
        if (!m_busGone)
            m_recheck.start(0);
    }
    // A tray that goes and comes back is Qt's: it docks into the new XEmbed
    // tray, and registers with the new watcher, by itself; the program
    // counts the icon as shown once the tray has said it holds it.
    const bool shown = m_wanted && m_icon && m_icon->isVisible() && holds();
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit availabilityChanged(shown);
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (ActionFor(m_kind, reason, onWayland())) {
    case TrayAction::OpenMenu:
        if (m_menu)
            m_menu->popup(QCursor::pos());
        break;
    case TrayAction::Restore:
        emit restoreRequested();
        break;
    case TrayAction::Nothing:
        break;
    }
}

} // namespace glyphora
