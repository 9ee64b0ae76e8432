#include "catalogue/fonttable.h"

#include "catalogue/fontsahead.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QSet>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace glyphora {

QStringList PpdFontNames(const QByteArray &ppd)
{
    QStringList names;
    QSet<QString> seen;
    for (const QByteArray &raw : ppd.split('\n')) {
        const QByteArray line = raw.trimmed();
        // "*Font Courier-Bold: Standard "(002.004S)" Standard ROM"
        if (!line.startsWith("*Font ") && !line.startsWith("*Font\t"))
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        QByteArray key = line.mid(5, colon - 5).trimmed();
        const qsizetype slash = key.indexOf('/'); // translation string
        if (slash >= 0)
            key.truncate(slash);
        const QString name = QString::fromLatin1(key);
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    return names;
}

namespace {

struct Deadline {
    QElapsedTimer clock;
    int ms;
};

int keepWaiting(http_t *, void *data)
{
    auto *d = static_cast<Deadline *>(data);
    return d->clock.elapsed() < d->ms ? 1 : 0;
}

// libcups asks keepWaiting only when one read times out; a server that sends
// a byte now and then never lets that happen. This cuts the connection when
// the time is up. It holds its own duplicate of the socket, so a descriptor
// number that libcups has closed and someone else reused is never touched.
class ConnectionCutter
{
public:
    ConnectionCutter(http_t *http, int ms) : m_fd(fcntl(httpGetFd(http), F_DUPFD_CLOEXEC, 0))
    {
        if (m_fd >= 0)
            m_thread = std::thread([this, ms] {
                std::unique_lock lock(m_mutex);
                if (!m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; }))
                    shutdown(m_fd, SHUT_RDWR);
            });
    }
    ~ConnectionCutter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            close(m_fd);
    }

private:
    int m_fd;
    bool m_done = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

// The PPD, fetched into memory: the program leaves no file behind.
QByteArray fetchPpd(http_t *http, const char *printer)
{
    const int fd = memfd_create("glyphora-ppd", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    const QByteArray resource = QByteArray("/printers/") + printer + ".ppd";
    if (cupsGetFd(http, resource.constData(), fd) == HTTP_STATUS_OK) {
        const off_t size = lseek(fd, 0, SEEK_END);
        if (size > 0 && size < 64 * 1024 * 1024) {
            data.resize(qsizetype(size));
            if (pread(fd, data.data(), size_t(size), 0) != size)
                data.clear();
        }
    }
    close(fd);
    return data;
}

} // namespace

QStringList PrinterFontNames(int timeoutMs)
{
    // Which screen families are scalable is Qt's to say, once it knows them all.
    FontsAhead::waitUntilAllRead();
    Deadline deadline{QElapsedTimer(), timeoutMs};
    deadline.clock.start();
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                1, timeoutMs, nullptr);
    if (!http)
        return {};
    httpSetTimeout(http, std::max(0.1, timeoutMs / 4000.0), keepWaiting, &deadline);
    QStringList names;
    std::optional<ConnectionCutter> cutter;
    cutter.emplace(http, timeoutMs);
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (dest && dest->name) {
        for (const QString &family : ScreenFontNames()) {
            if (QFontDatabase::isScalable(family))
                names.append(family);
        }
        QSet<QString> have(names.begin(), names.end());
        if (deadline.clock.elapsed() < timeoutMs) {
            // libcups may have reconnected meanwhile: watch the socket in use now.
            cutter.reset();
            cutter.emplace(http, int(timeoutMs - deadline.clock.elapsed()));
            for (const QString &resident : PpdFontNames(fetchPpd(http, dest->name))) {
                if (!have.contains(resident)) {
                    have.insert(resident);
                    names.append(resident);
                }
            }
        }
    }
    cutter.reset();
    cupsFreeDests(dest ? 1 : 0, dest);
    httpClose(http);
    return names;
}

} // namespace glyphora
