#include "desktop/windowlist.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace glyphora {

namespace {

// libwayland takes a handed-over connection and clears the variable, so it
// is read before Qt starts. A connection by name may then reach another
// compositor than Qt's, or none: the answer is not asked for at all.
const bool kConnectionHandedOver = std::getenv("WAYLAND_SOCKET") != nullptr;

// Registry and callback as the requests of RegistryRequests() create them.
constexpr uint32_t kRegistry = 2, kCallback = 3;
// A compositor that is up answers a round trip in milliseconds.
constexpr int kAnswerMs = 3000;

uint32_t word(const QByteArray &data, qsizetype at)
{
    uint32_t w = 0;
    std::memcpy(&w, data.constData() + at, sizeof w);
    return w;
}

int connectByName()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return -1;
        name = runtime + '/' + name;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    const QByteArray asks = RegistryRequests();
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0
        || ::send(fd, asks.constData(), size_t(asks.size()), MSG_NOSIGNAL) != ssize_t(asks.size())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool RegistryShowsWindows(const QStringList &interfaces)
{
    // Plasma's own task manager lists the windows through it; KWin offers it
    // for that shell, which the Plasma desktop runs for the whole session.
    return interfaces.contains(QStringLiteral("org_kde_plasma_window_management"));
}

QByteArray RegistryRequests()
{
    // wl_display@1.get_registry(new id 2), wl_display@1.sync(new id 3).
    const uint32_t asks[6] = {1, (12u << 16) | 1u, kRegistry, 1, (12u << 16) | 0u, kCallback};
    return QByteArray(reinterpret_cast<const char *>(asks), sizeof asks);
}

void ReadRegistry(QByteArray &data, RegistryRead &read)
{
    qsizetype at = 0;
    while (!read.done && !read.broken && data.size() - at >= 8) {
        const uint32_t object = word(data, at), head = word(data, at + 4);
        const qsizetype size = qsizetype(head >> 16);
        const uint32_t opcode = head & 0xffff;
        if (size < 8 || size % 4) {
            read.broken = true;
            break;
        }
        if (data.size() - at < size)
            break;
        if (object == kRegistry && opcode == 0) {
            // global(name, interface, version): the string's length counts its NUL.
            const qsizetype length = size >= 16 ? qsizetype(word(data, at + 12)) : -1;
            if (length < 1 || 16 + ((length + 3) & ~qsizetype(3)) + 4 != size
                || data.at(at + 16 + length - 1) != '\0') {
                read.broken = true;
                break;
            }
            read.interfaces << QString::fromLatin1(data.constData() + at + 16, length - 1);
        } else if (object == kCallback && opcode == 0) {
            read.done = true;
        } else if (object == 1 && opcode == 0) {
            read.broken = true; // wl_display.error
        }
        at += size;
    }
    data.remove(0, at);
}

WindowList::WindowList(QObject *parent) : QObject(parent)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        m_shows = true;
        return;
    }
    m_fd = kConnectionHandedOver ? -1 : connectByName();
    if (m_fd < 0) {
        m_shows = false;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WindowList::readable);
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this] { finish(false); });
    m_limit.start(kAnswerMs);
}

WindowList::~WindowList()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WindowList::showsMinimised() const
{
    return m_shows.value_or(false);
}

void WindowList::readable()
{
    char chunk[4096];
    bool ended = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0)
            m_data.append(chunk, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
    }
    ReadRegistry(m_data, m_read);
    if (m_read.done)
        finish(RegistryShowsWindows(m_read.interfaces));
    else if (m_read.broken || ended)
        finish(false);
}

void WindowList::finish(bool shows)
{
    if (m_shows)
        return;
    m_shows = shows;
    m_limit.stop();
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_data.clear();
}

} // namespace glyphora
