#pragma once
// A private CUPS server for one test: cupsd with its own ServerRoot and spool
// in a temporary folder, listening only on a socket file there (no network),
// queues added with the real lpadmin. CUPS_SERVER points the program at it.
// As root cupsd hands its filters to "lp"; as another user it runs as that user.

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace glyphora::test {

// Points the program at server. libcups keeps the first CUPS_SERVER it read:
// once the program has opened it, it is told to read it again. The test does
// not link libcups, so the program opens it as it does outside tests.
inline void useCupsServer(const QString &server)
{
    qputenv("CUPS_SERVER", QFile::encodeName(server));
    if (void *lib = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        if (auto set = reinterpret_cast<void (*)(const char *)>(dlsym(lib, "cupsSetServer")))
            set(nullptr);
        dlclose(lib);
    }
}

// Whether something accepts connections on the socket file.
inline bool socketAccepts(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    if (size_t(p.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

class CupsServer
{
public:
    // Short folder: a socket path must fit in 108 bytes.
    CupsServer() : m_dir(QStringLiteral("/tmp/glyphora-cups-XXXXXX")) {}
    ~CupsServer() { stop(); }

    QString socketPath() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    QString dir() const { return m_dir.path(); }
    QString error() const { return m_error; }

    bool start()
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        if (!QFile::exists(QStringLiteral("/usr/sbin/cupsd")))
            return fail(QStringLiteral("/usr/sbin/cupsd is missing (Debian: cups-daemon)"));
        const QString root = m_dir.path();
        for (const char *sub : {"ppd", "spool", "cache", "state", "log", "tmp", "ssl"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        // cupsd refuses to hand its children to root.
        QByteArray user = "lp", grp = "lp", sysgrp = "root";
        if (geteuid() != 0) {
            const passwd *pw = getpwuid(geteuid());
            const struct group *gr = getgrgid(getegid());
            user = pw ? QByteArray(pw->pw_name) : QByteArray::number(geteuid());
            grp = gr ? QByteArray(gr->gr_name) : QByteArray::number(getegid());
            sysgrp = grp;
        }
        const QByteArray r = QFile::encodeName(root);
        const QByteArray files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r
            + "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nServerKeychain " + r
            + "/ssl\nAccessLog " + r + "/log/access_log\nErrorLog " + r + "/log/error_log\nPageLog "
            + r + "/log/page_log\n"
              "FileDevice Yes\n"   // the queues print to file:///dev/null
              "Sandboxing Relaxed\n"
              "User " + user + "\nGroup " + grp + "\nSystemGroup " + sysgrp + "\n";
        const QByteArray conf = "Listen " + QFile::encodeName(socketPath()) + "\n"
            "LogLevel warn\nBrowsing Off\nDefaultAuthType None\nWebInterface No\n"
            "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
        if (!write(QStringLiteral("cups-files.conf"), files) || !write(QStringLiteral("cupsd.conf"), conf))
            return fail(QStringLiteral("cannot write the configuration"));
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // A test that crashes or aborts takes its server with it.
        m_cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                      {QStringLiteral("-f"), QStringLiteral("-c"), m_dir.filePath(QStringLiteral("cupsd.conf")),
                       QStringLiteral("-s"), m_dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_cupsd.waitForStarted(5000))
            return fail(QStringLiteral("cupsd did not start: ") + m_cupsd.errorString());
        const QDeadlineTimer deadline(15000);
        while (!socketAccepts(socketPath())) {
            if (m_cupsd.state() != QProcess::Running || deadline.hasExpired())
                return fail(QStringLiteral("cupsd is not listening: ") + log());
            QThread::msleep(20);
        }
        return true;
    }

    void stop()
    {
        if (m_cupsd.state() == QProcess::NotRunning)
            return;
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(5000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished(2000);
        }
    }

    // lpadmin against this server; false with the reason in error().
    bool lpadmin(const QStringList &args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("lpadmin"), args);
        if (!p.waitForFinished(15000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return fail(QStringLiteral("lpadmin %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAll())));
        return true;
    }

    bool addQueue(const QString &name, const QString &ppdPath)
    {
        return lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                        QStringLiteral("file:///dev/null"), QStringLiteral("-P"), ppdPath});
    }

    bool setDefault(const QString &name) { return lpadmin({QStringLiteral("-d"), name}); }

    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log/error_log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

private:
    bool write(const QString &name, const QByteArray &data)
    {
        QFile f(m_dir.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    bool fail(const QString &why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    QString m_error;
};

// A socket that takes connections and never says a word: the kernel queues
// them, nobody ever reads.
class SilentSocket
{
public:
    explicit SilentSocket(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        memcpy(addr.sun_path, p.constData(), std::min(size_t(p.size()), sizeof addr.sun_path - 1));
        ::unlink(addr.sun_path);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
            && ::listen(m_fd, 16) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        QFile::remove(m_path);
    }
    bool ok() const { return m_ok; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_ok = false;
};

// A socket file that nobody listens on any more: connecting is refused.
inline bool makeDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    memcpy(addr.sun_path, p.constData(), std::min(size_t(p.size()), sizeof addr.sun_path - 1));
    ::unlink(addr.sun_path);
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace glyphora::test
