#pragma once
// The program's icon in the desktop's tray. Two kinds of tray are known: the
// XEmbed tray of X11 panels (the icon is a small window docked into the
// panel) and StatusNotifierItem hosts on D-Bus (KDE, waybar, most modern
// panels, and the only kind on Wayland). Both are watched: the icon follows a
// tray that comes late, goes, or comes back.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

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
    // Added, and a tray is there that shows it.
    bool isShown() const;
    // The kind of tray the icon went to; None until a tray was first there.
    TrayKind kind() const { return m_kind; }

    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void restoreRequested();
    // isShown() changed.
    void availabilityChanged(bool shown);

private:
    class XEmbedWatch;
    void watchStatusNotifier();
    Q_SLOT void statusNotifierChanged();
    void update();
    bool trayThere(TrayKind kind) const;

    QMenu *m_menu = nullptr;
    QIcon m_picture;
    QString m_tip;
    QSystemTrayIcon *m_icon = nullptr; // made once a tray is there: Qt picks its kind then, for good
    TrayKind m_kind = TrayKind::None;
    QDBusServiceWatcher *m_sniWatch = nullptr;
    XEmbedWatch *m_xembedWatch = nullptr;
    bool m_sniHost = false;   // a StatusNotifierWatcher with a host registered
    bool m_xembed = false;    // the XEmbed tray selection has an owner
    bool m_wanted = false;
    bool m_shown = false;
};

} // namespace glyphora
