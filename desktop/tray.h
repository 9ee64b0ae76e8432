#pragma once
// The program's icon in the desktop's tray: a right-button press opens the
// pop-up menu, a left double-click asks for the main window back.

#include <QIcon>
#include <QObject>

class QMenu;
class QSystemTrayIcon;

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
    bool isShown() const;

signals:
    void restoreRequested();
    // The desktop's tray appeared or vanished.
    void availabilityChanged(bool available);

private:
    QSystemTrayIcon *m_icon = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace glyphora
