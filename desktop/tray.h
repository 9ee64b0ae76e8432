#pragma once
// The program's icon in the desktop's tray. Two kinds of tray are known: the
// XEmbed tray of X11 panels (the icon is a small window docked into the
// panel) and StatusNotifierItem hosts on D-Bus (KDE, waybar, most modern
// panels, and the only kind on Wayland). Both are watched: the icon follows a
// tray that comes late, goes, or comes back.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QDBusMessage;
class QDBusServiceWatcher;
class QMenu;

namespace glyphora {

enum class TrayKind { None, XEmbed, StatusNotifier };

// What a tray event means. XEmbed: Qt itself opens the menu on the right
// press, a left double-click restores, a single click does nothing. A
// StatusNotifierItem host draws the exported menu itself and reports a click
// (Activate) as Trigger: that restores, since these hosts know no
// double-click. Hosts that cannot draw a menu ask for one (Context): on X11 it
// opens at the pointer; on Wayland a pop-up without a parent window would
// become a window of its own, so there is none.
enum class TrayAction { Nothing, OpenMenu, Restore };
TrayAction ActionFor(TrayKind kind, QSystemTrayIcon::ActivationReason reason, bool wayland);

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent = nullptr);
    ~TrayIcon() override;

    void add();
    void remove();
    // Added, and a tray has said that it holds it: the XEmbed tray docked
    // it, or the StatusNotifier watcher lists it and reports a host.
    bool isShown() const;
    // The kind of tray that said it holds the icon; None until one did.
    TrayKind kind() const { return m_kind; }

    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void restoreRequested();
    // isShown() changed.
    void availabilityChanged(bool shown);

private slots:
    void statusNotifierChanged();
    void busGone();
    void watcherChanged(const QString &service, const QString &before, const QString &owner);

private:
    class XEmbedWatch;
    void watchStatusNotifier();
    void xembedChanged();
    void ask(const QDBusMessage &m, std::function<void(const QDBusMessage &)> then);
    void findOwnItem(quint64 asked, const QStringList &items);
    void update();
    bool holds() const;

    QMenu *m_menu = nullptr;
    QIcon m_picture;
    QString m_tip;
    QSystemTrayIcon *m_icon = nullptr; // made once a tray is there: Qt picks its kind then, for good
    TrayKind m_kind = TrayKind::None;
    QDBusServiceWatcher *m_sniWatch = nullptr;
    XEmbedWatch *m_xembedWatch = nullptr;
    QTimer m_recheck;
    quint64 m_sniAsked = 0;   // the last question to the watcher; older answers are stale
    bool m_sniHost = false;   // a StatusNotifierWatcher with a host registered
    bool m_sniHolds = false;  // and it lists this program's item
    int m_misses = 0;         // answers since the watcher changed that lacked the item
    bool m_busGone = false;
    bool m_xembed = false;    // the XEmbed tray selection has an owner
    bool m_wanted = false;
    bool m_shown = false;
};

} // namespace glyphora
