#include "catalogue/fonttable.h"

#include "system/dynamiclibrary.h"

#include <QElapsedTimer>
#include <QSet>

#include <cups/cups.h>
#include <fontconfig/fontconfig.h>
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

// libcups, opened when the printer's fonts are first asked for: it brings
// eighteen libraries of its own (TLS, Kerberos, Avahi), three megabytes that
// a program showing the screen's fonts does not need.
struct Cups {
    bool ok = false;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpSetTimeout) setTimeout = nullptr;
    decltype(&httpGetFd) getFd = nullptr;
    decltype(&cupsGetNamedDest) getNamedDest = nullptr;
    decltype(&cupsGetFd) getFile = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&httpClose) close = nullptr;
};

Cups loadCups()
{
    Cups c;
    // Loaded for good: libcups keeps state of its own for the whole run.
    if (void *lib = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL)) {
        c.ok = LoadSymbol(lib, c.connect, "httpConnect2") && LoadSymbol(lib, c.server, "cupsServer")
            && LoadSymbol(lib, c.port, "ippPort") && LoadSymbol(lib, c.encryption, "cupsEncryption")
            && LoadSymbol(lib, c.setTimeout, "httpSetTimeout") && LoadSymbol(lib, c.getFd, "httpGetFd")
            && LoadSymbol(lib, c.getNamedDest, "cupsGetNamedDest") && LoadSymbol(lib, c.getFile, "cupsGetFd")
            && LoadSymbol(lib, c.freeDests, "cupsFreeDests") && LoadSymbol(lib, c.close, "httpClose");
    }
    return c;
}

// nullptr where libcups cannot be had: then there is no printer to ask.
const Cups *cups()
{
    static const Cups c = loadCups();
    return c.ok ? &c : nullptr;
}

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
    ConnectionCutter(const Cups &c, http_t *http, int ms) : m_fd(fcntl(c.getFd(http), F_DUPFD_CLOEXEC, 0))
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
QByteArray fetchPpd(const Cups &c, http_t *http, const char *printer)
{
    const int fd = memfd_create("glyphora-ppd", MFD_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    const QByteArray resource = QByteArray("/printers/") + printer + ".ppd";
    if (c.getFile(http, resource.constData(), fd) == HTTP_STATUS_OK) {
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

// Every name of every outline face, case folded: a printer scales only those.
QSet<QString> scalableFamilies(FcConfig *installed)
{
    QSet<QString> names;
    FcPattern *want = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (want && objects) {
        FcPatternAddBool(want, FC_SCALABLE, FcTrue);
        if (FcFontSet *fonts = FcFontList(installed, want, objects)) {
            for (int i = 0; i < fonts->nfont; ++i) {
                FcChar8 *name = nullptr;
                for (int k = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, k, &name) == FcResultMatch; ++k)
                    names.insert(QString::fromUtf8(reinterpret_cast<const char *>(name)).toCaseFolded());
            }
            FcFontSetDestroy(fonts);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (want)
        FcPatternDestroy(want);
    return names;
}

} // namespace

QStringList PrinterFontNames(FcConfig *installed, int timeoutMs)
{
    const Cups *c = cups();
    if (!c)
        return {};
    Deadline deadline{QElapsedTimer(), timeoutMs};
    deadline.clock.start();
    http_t *http = c->connect(c->server(), c->port(), nullptr, AF_UNSPEC, c->encryption(), 1, timeoutMs, nullptr);
    if (!http)
        return {};
    c->setTimeout(http, std::max(0.1, timeoutMs / 4000.0), keepWaiting, &deadline);
    QStringList names;
    std::optional<ConnectionCutter> cutter;
    cutter.emplace(*c, http, timeoutMs);
    cups_dest_t *dest = c->getNamedDest(http, nullptr, nullptr);
    if (dest && dest->name) {
        const QSet<QString> scalable = scalableFamilies(installed);
        for (const QString &family : ScreenFontNames(installed)) {
            if (scalable.contains(family.toCaseFolded()))
                names.append(family);
        }
        QSet<QString> have(names.begin(), names.end());
        if (deadline.clock.elapsed() < timeoutMs) {
            // libcups may have reconnected meanwhile: watch the socket in use now.
            cutter.reset();
            cutter.emplace(*c, http, int(timeoutMs - deadline.clock.elapsed()));
            for (const QString &resident : PpdFontNames(fetchPpd(*c, http, dest->name))) {
                if (!have.contains(resident)) {
                    have.insert(resident);
                    names.append(resident);
                }
            }
        }
    }
    cutter.reset();
    c->freeDests(dest ? 1 : 0, dest);
    c->close(http);
    return names;
}

} // namespace glyphora
