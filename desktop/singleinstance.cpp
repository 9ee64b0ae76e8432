#include "desktop/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace glyphora {

const QString SingleInstance::kService = QStringLiteral("org.glyphora.Glyphora");
const QString SingleInstance::kPath = QStringLiteral("/org/glyphora/Glyphora");

namespace {

// The bus answered its greeting just before; a claim that takes longer than
// this is not waited for: the window comes first.
constexpr int kClaimTimeoutMs = 500;
// A running program shows its window within a frame or two; one that does
// not answer in this time is frozen or busy, and the user gets a window now.
constexpr int kShowTimeoutMs = 1000;

// RequestName's flags and answers, as the bus defines them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kExists = 3;

QDBusMessage busCall(const QString &member)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), member);
}

void say(const char *why)
{
    std::fprintf(stderr, "glyphora: %s; dieses Programm läuft als eigene Kopie.\n", why);
}

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent), m_display(Display()) {}

SingleInstance::~SingleInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.unregisterObject(kPath);
    if (m_registered)
        bus.unregisterService(kService);
}

QString SingleInstance::Display()
{
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland"))) {
        QString name = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        if (!QDir::isAbsolutePath(name))
            name = qEnvironmentVariable("XDG_RUNTIME_DIR") + u'/' + name;
        return QStringLiteral("wayland ") + QDir::cleanPath(name);
    }
    if (platform == QLatin1String("xcb")) {
        QString name = qEnvironmentVariable("DISPLAY");
        // ":1" and ":1.0" are the same server; the screen does not matter here.
        const qsizetype colon = name.lastIndexOf(u':');
        const qsizetype dot = name.indexOf(u'.', colon);
        if (colon >= 0 && dot > colon)
            name.truncate(dot);
        if (name.startsWith(QLatin1String("unix:")))
            name.remove(0, 4);
        return QStringLiteral("x11 ") + name;
    }
    return platform;
}

SingleInstance::Claim SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Claim::NoBus;
    // The object first, so a start that finds the name taken can always call it.
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
        return Claim::NoBus;
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    request << kService << kDoNotQueue;
    const QDBusMessage got = bus.call(request, QDBus::Block, kClaimTimeoutMs);
    const uint answer = got.type() == QDBusMessage::ReplyMessage && !got.arguments().isEmpty()
        ? got.arguments().constFirst().toUInt()
        : 0;
    if (answer == kPrimaryOwner) {
        m_registered = true;
        return Claim::Owner;
    }
    if (answer != kExists) {
        say("Der Sitzungsbus vergibt den Namen des Programms nicht rechtzeitig");
        return Claim::Alone;
    }
    QDBusMessage show = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Show"));
    show << m_display;
    const QDBusMessage shown = bus.call(show, QDBus::Block, kShowTimeoutMs);
    if (shown.type() == QDBusMessage::ReplyMessage && !shown.arguments().isEmpty()
        && shown.arguments().constFirst().toBool())
        return Claim::HandedOver;
    if (shown.type() == QDBusMessage::ReplyMessage)
        say("Das laufende Glyphora zeigt seine Fenster auf einer anderen Anzeige");
    else
        say("Das laufende Glyphora antwortet nicht");
    queueForName();
    return Claim::Alone;
}

// Next in line for the name, so that once the other owner ends, later starts
// come to this copy.
void SingleInstance::queueForName()
{
    QDBusMessage request = busCall(QStringLiteral("RequestName"));
    request << kService << uint(0);
    QDBusConnection::sessionBus().callWithCallback(request, this, SLOT(queued(QDBusMessage)));
}

void SingleInstance::queued(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
        && reply.arguments().constFirst().toUInt() != kExists)
        m_registered = true;
}

bool SingleInstance::Show(const QString &display)
{
    if (display != m_display || !m_show)
        return false;
    return m_show();
}

void SingleInstance::Activate()
{
    if (m_show)
        m_show();
}

} // namespace glyphora
