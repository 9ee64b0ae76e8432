#pragma once
// A dbus-daemon of a test row's own, which the row may stop (SIGSTOP) or
// kill, and this process's named connection to it: the process's session
// bus connection would outlive the daemon and could not be made anew.

#include <QDBusConnection>
#include <QProcess>

#include <csignal>

namespace glyphora::test {

class PrivateBus
{
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        static int buses = 0;
        m_name = QStringLiteral("private-bus-%1").arg(++buses);
        return !m_address.isEmpty() && QDBusConnection::connectToBus(m_address, m_name).isConnected();
    }
    void freeze(bool stop)
    {
        if (m_daemon.state() != QProcess::NotRunning)
            ::kill(pid_t(m_daemon.processId()), stop ? SIGSTOP : SIGCONT);
    }
    void kill()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        freeze(false);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    ~PrivateBus()
    {
        if (!m_name.isEmpty())
            QDBusConnection::disconnectFromBus(m_name);
        kill();
    }
    QString address() const { return m_address; }
    QDBusConnection connection() const { return QDBusConnection(m_name); }

private:
    QProcess m_daemon;
    QString m_address, m_name;
};

} // namespace glyphora::test
