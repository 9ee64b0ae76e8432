#pragma once
// The program's icon in the desktop's tray: a right-button press opens the
// pop-up menu, a left double-click asks for the main window back. The icon
// follows the tray: it docks again when a tray appears after it was added.

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QTimer;

namespace glyphora {

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray to carry the icon.
    static bool Available();
    void add();
    void remove();
    // Added, and a tray is there to show it.
    bool isShown() const;

    // What a tray event means: Context (right-button press) opens the menu at
    // the pointer, DoubleClick (left) restores; everything else does nothing.
    void handleActivation(QSystemTrayIcon::ActivationReason reason);

signals:
    void restoreRequested();
    // The desktop's tray appeared or vanished.
    void availabilityChanged(bool available);

private:
    void recheck();

    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
    QTimer *m_watch = nullptr;
    bool m_wanted = false;
    bool m_available = false;
};

} // namespace glyphora
