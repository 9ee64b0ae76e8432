#include "desktop/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace glyphora {

const QString SingleInstance::kService = QStringLiteral("org.glyphora.Glyphora");
const QString SingleInstance::kPath = QStringLiteral("/org/glyphora/Glyphora");

namespace {

// A running program busy with a fill answers once the fill is done; one that
// does not answer within this long is not waited for.
constexpr int kCallTimeoutMs = 10000;

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kPath);
    bus.unregisterService(kService);
}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // The object first, so a start that finds the name taken can always call it.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::NoBus;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus.interface()->registerService(kService, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Claim::Owner;
    }
    bus.unregisterObject(kPath);
    if (!reply.isValid())
        return Claim::NoBus;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("Activate"));
    // Whether or not the owner answers, a second program is not started.
    bus.call(call, QDBus::Block, kCallTimeoutMs);
    return Claim::HandedOver;
}

void SingleInstance::Activate()
{
    emit activated();
}

} // namespace glyphora
