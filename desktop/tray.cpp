#include "desktop/tray.h"

#include <QCursor>
#include <QMenu>
#include <QTimer>

namespace glyphora {

namespace {
// Qt tells no one when a tray comes or goes, so look now and then: without a
// tray this is one small X request, with one Qt answers from its cache.
constexpr int kWatchMs = 1000;
} // namespace

TrayIcon::TrayIcon(QMenu *menu, const QIcon &icon, const QString &tip, QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(icon, this)), m_menu(menu),
      m_watch(new QTimer(this))
{
    m_icon->setToolTip(tip);
    // No context menu is given to Qt: it would open it on its own as well.
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::handleActivation);
    m_available = Available();
    m_watch->setInterval(kWatchMs);
    connect(m_watch, &QTimer::timeout, this, &TrayIcon::recheck);
    m_watch->start();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::Available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::add()
{
    m_wanted = true;
    m_available = Available();
    if (m_available)
        m_icon->show();
}

void TrayIcon::remove()
{
    m_wanted = false;
    m_icon->hide();
}

bool TrayIcon::isShown() const
{
    return m_wanted && m_available && m_icon->isVisible();
}

void TrayIcon::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        if (m_menu)
            m_menu->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        emit restoreRequested();
        break;
    case QSystemTrayIcon::Trigger: // a single left click
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TrayIcon::recheck()
{
    const bool now = Available();
    if (now == m_available)
        return;
    m_available = now;
    if (now && m_wanted) {
        // Qt docks an icon only into a tray that was there when it was shown.
        m_icon->hide();
        m_icon->show();
    }
    emit availabilityChanged(now);
}

} // namespace glyphora
