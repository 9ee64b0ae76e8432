#include "desktop/tray.h"

#include "system/xcb.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>

#include <cstdlib>
#include <functional>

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

// Whether the XEmbed tray selection of screen 0 has an owner, told by the X
// server (XFixes) whenever that changes: a panel starting, quitting or dying.
class TrayIcon::XEmbedWatch : public QObject, public QAbstractNativeEventFilter
{
public:
    XEmbedWatch(std::function<void(bool)> changed, QObject *parent)
        : QObject(parent), m_changed(std::move(changed))
    {
        xcb_connection_t *c = QtConnection();
        if (!c)
            return;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_xfixes_id);
        m_selection = InternAtom(c, "_NET_SYSTEM_TRAY_S0");
        if (!ext || !ext->present || !m_selection)
            return;
        m_event = uint8_t(ext->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_xfixes_select_selection_input(c, root, m_selection,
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

protected:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *ev = static_cast<const xcb_generic_event_t *>(message);
        if ((ev->response_type & 0x7f) != m_event)
            return false;
        const auto *n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(ev);
        if (n->selection != m_selection)
            return false;
        m_owned = n->owner != XCB_NONE;
        m_changed(m_owned);
        return false;
    }

private:
    std::function<void(bool)> m_changed;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_event = 0;
    bool m_owned = false;
    bool m_active = false;
};

TrayIcon::TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent)
    : QObject(parent), m_menu(menu), m_picture(icon), m_tip(tip)
{
    m_xembedWatch = new XEmbedWatch(
        [this](bool owned) {
            m_xembed = owned;
            update();
        },
        this);
    m_xembed = m_xembedWatch->owned();
    watchStatusNotifier();
}

TrayIcon::~TrayIcon() = default;

// Qt asks the session bus about a StatusNotifier host only when it makes its
// first tray icon, and keeps the answer; its own availability check opens a
// new bus connection each time. So the program watches the watcher's name
// on its one connection, and makes the icon only once a tray is there.
void TrayIcon::watchStatusNotifier()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    m_sniWatch = new QDBusServiceWatcher(kWatcherService, bus,
                                         QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_sniWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &TrayIcon::statusNotifierChanged);
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(statusNotifierChanged()));
    QDBusConnectionInterface *names = bus.interface();
    if (names && names->isServiceRegistered(kWatcherService))
        statusNotifierChanged();
}

void TrayIcon::statusNotifierChanged()
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // A watcher that does not answer counts as none; the window never waits long.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 1000);
    m_sniHost = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
    update();
}

bool TrayIcon::trayThere(TrayKind kind) const
{
    switch (kind) {
    case TrayKind::XEmbed:
        return m_xembed;
    case TrayKind::StatusNotifier:
        return m_sniHost;
    case TrayKind::None:
        break;
    }
    return false;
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
        m_kind = m_sniHost ? TrayKind::StatusNotifier : TrayKind::XEmbed;
        m_icon = new QSystemTrayIcon(m_picture, this);
        m_icon->setToolTip(m_tip);
        // Handed to Qt so that a StatusNotifier host gets it as an exported
        // menu; on XEmbed Qt opens it at the right-button press.
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
        m_icon->show();
    }
    // A tray that goes and comes back is Qt's: it docks into the new XEmbed
    // tray, and registers with the new watcher, by itself.
    const bool shown = m_wanted && m_icon && m_icon->isVisible() && trayThere(m_kind);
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
