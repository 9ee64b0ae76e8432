/*
 * Finds out, on a time budget, whether a D-Bus address leads to something that talks, and takes
 * the session bus away from this process where it does not. ProbeBus walks the entries of the
 * address; each is split into its keys, connected without blocking and greeted. One Deadline is
 * handed down through all these steps, so their poll calls draw on the same budget. Unknown moves
 * on to the next entry, while Answers and Silent end the walk. DropSilentSessionBus acts on the
 * result by changing the environment, so it has to run before anything reads the address from
 * there.
 */
#include "desktop/busprobe.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace glyphora {

namespace {

// Applied to single values after the split at commas and equals signs, so an escaped comma, %2C,
// stays inside its value.
QByteArray unescape(const QByteArray &v)
{
    return QByteArray::fromPercentEncoding(v);
}

// With 400 ms given and 150 gone, left() is 250; after 500 it is 0. It must not go negative, since
// poll takes a negative timeout as no limit.
class Deadline
{
public:
    explicit Deadline(int ms) : m_ms(ms) { m_clock.start(); }
    int left() const { return int(qMax<qint64>(0, m_ms - m_clock.elapsed())); }

private:
    QElapsedTimer m_clock;
    int m_ms;
};

// A connected non-blocking socket, or -1; silent when the peer took the
// connection but is too slow to finish it.
int connectTo(const sockaddr *addr, socklen_t len, int family, const Deadline &d, bool &silent)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, addr, len) == 0)
        return fd;
    // Poll reports a failed connect as writable too; only SO_ERROR tells whether the connection
    // stands.
    if (errno == EINPROGRESS || errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t n = sizeof err;
        if (::poll(&p, 1, d.left()) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &n) == 0
            && err == 0)
            return fd;
        // A refusal before the time is up leaves silent as it was, so the caller can go on to
        // another address.
        if (d.left() == 0)
            silent = true;
    }
    ::close(fd);
    return -1;
}

// The bus speaks first only when spoken to: the client's greeting is a NUL
// byte and an AUTH line; any line back means a daemon is there and awake.
BusAnswer greet(int fd, const Deadline &d)
{
    // The length is given because the leading NUL would otherwise end the string: 1 + 4 + 1 + 8 +
    // 1 = 15 bytes.
    QByteArray hello("\0AUTH EXTERNAL ", 15);
    // The user id goes out as the hex of its decimal digits: 1000 becomes 31303030.
    hello += QByteArray::number(uint(::getuid())).toHex() + "\r\n";
    qsizetype sent = 0;
    while (sent < hello.size()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, d.left()) != 1)
            return BusAnswer::Silent;
        // MSG_NOSIGNAL turns a peer that has hung up into an error here, where SIGPIPE would end
        // the process.
        const ssize_t n = ::send(fd, hello.constData() + sent, size_t(hello.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return BusAnswer::Unknown;
        // A send may take only part of the greeting; an interrupted one counts as 0 bytes and is
        // tried again.
        sent += qMax<ssize_t>(n, 0);
    }
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, d.left());
        if (r == 0)
            return BusAnswer::Silent;
        if (r < 0 && errno == EINTR)
            continue;
        char buf[256];
        const ssize_t n = r > 0 ? ::recv(fd, buf, sizeof buf, 0) : -1;
        // The bytes are not looked at: a rejection proves a live daemon as well as an acceptance
        // does.
        if (n > 0)
            return BusAnswer::Answers;
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        return BusAnswer::Unknown; // closed on us: libdbus fails at once too
    }
}

// "path=/a,guid=b" gives two entries. A piece without "=" or with nothing before it is dropped,
// and of a repeated key the last value stays.
QMap<QByteArray, QByteArray> keys(const QByteArray &params)
{
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &kv : params.split(',')) {
        const qsizetype eq = kv.indexOf('=');
        if (eq > 0)
            out.insert(kv.left(eq), unescape(kv.mid(eq + 1)));
    }
    return out;
}

BusAnswer probeOne(const QByteArray &entry, const Deadline &d)
{
    const qsizetype colon = entry.indexOf(':');
    if (colon <= 0)
        return BusAnswer::Unknown;
    const QByteArray transport = entry.left(colon);
    const QMap<QByteArray, QByteArray> k = keys(entry.mid(colon + 1));
    bool silent = false;
    int fd = -1;
    if (transport == "unix") {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        QByteArray path = k.value("path");
        socklen_t len = sizeof a;
        if (path.isEmpty() && k.contains("abstract")) {
            path = '\0' + k.value("abstract");
            // An abstract name begins with a NUL and has no terminator, so the length must end
            // with its last byte; trailing zeros would count as part of the name.
            len = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));
        }
        // The comparison keeps one byte free, so a file path still ends in a NUL from the zeroed
        // structure.
        if (path.isEmpty() || size_t(path.size()) >= sizeof a.sun_path)
            return BusAnswer::Unknown;
        std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
        fd = connectTo(reinterpret_cast<const sockaddr *>(&a), len, AF_UNIX, d, silent);
    } else if (transport == "tcp") {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo *res = nullptr;
        const QByteArray host = k.value("host", "localhost");
        if (::getaddrinfo(host.constData(), k.value("port").constData(), &hints, &res) != 0)
            return BusAnswer::Unknown;
        // A host may resolve to several addresses; the first that connects is used, and the loop
        // stops once the time has run out.
        for (addrinfo *i = res; i && fd < 0 && !silent; i = i->ai_next)
            fd = connectTo(i->ai_addr, i->ai_addrlen, i->ai_family, d, silent);
        ::freeaddrinfo(res);
    } else {
        return BusAnswer::Unknown;
    }
    if (fd < 0)
        return silent ? BusAnswer::Silent : BusAnswer::Unknown;
    const BusAnswer a = greet(fd, d);
    ::close(fd);
    return a;
}

} // namespace

BusAnswer ProbeBus(const QByteArray &address, int timeoutMs)
{
    const Deadline d(timeoutMs);
    for (const QByteArray &entry : address.split(';')) {
        // A trailing or doubled semicolon leaves empty pieces.
        if (entry.isEmpty())
            continue;
        const BusAnswer a = probeOne(entry, d);
        // libdbus takes the first address it can connect to, and waits there.
        if (a != BusAnswer::Unknown)
            return a;
    }
    return BusAnswer::Unknown;
}

QByteArray SessionBusAddress()
{
    // A variable that is set counts even when empty, so the socket below is not picked up again
    // after DropSilentSessionBus has emptied it.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(QString::fromLocal8Bit(runtime + "/bus")).exists())
        return "unix:path=" + runtime + "/bus";
    return {};
}

void DropSilentSessionBus()
{
    // A bus that is up answers in a millisecond or two, also under load.
    constexpr int kBusGreetingMs = 400;
    const QByteArray address = SessionBusAddress();
    if (address.isEmpty() || ProbeBus(address, kBusGreetingMs) != BusAnswer::Silent)
        return;
    // An empty address is refused by libdbus at once, where an unset one
    // would send it looking for a bus elsewhere.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
    std::fputs("glyphora: Der Sitzungsbus antwortet nicht; dieses Programm läuft als eigene "
               "Kopie, ohne Verbindung zu einem schon laufenden.\n",
               stderr);
}

} // namespace glyphora
