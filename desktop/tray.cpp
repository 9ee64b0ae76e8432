#include "desktop/tray.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace glyphora {

TrayIcon::TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(icon, this)), m_menu(menu)
{
    m_icon->setToolTip(tip);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Context && m_menu)
            m_menu->popup(QCursor::pos());
        else if (r == QSystemTrayIcon::DoubleClick)
            emit restoreRequested();
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add()
{
    if (Available())
        m_icon->show();
}

void TrayIcon::remove()
{
    m_icon->hide();
}

bool TrayIcon::isShown() const
{
    return m_icon->isVisible() && Available();
}

} // namespace glyphora
