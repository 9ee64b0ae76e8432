#include "catalogue/fonttable.h"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QSet>

#include <cups/cups.h>
#include <sys/mman.h>
#include <unistd.h>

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
    Deadline deadline{QElapsedTimer(), timeoutMs};
    deadline.clock.start();
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(),
                                1, timeoutMs, nullptr);
    if (!http)
        return {};
    httpSetTimeout(http, std::max(0.1, timeoutMs / 4000.0), keepWaiting, &deadline);
    QStringList names;
    cups_dest_t *dest = cupsGetNamedDest(http, nullptr, nullptr);
    if (dest && dest->name) {
        for (const QString &family : ScreenFontNames()) {
            if (QFontDatabase::isScalable(family))
                names.append(family);
        }
        QSet<QString> have(names.begin(), names.end());
        if (deadline.clock.elapsed() < timeoutMs) {
            for (const QString &resident : PpdFontNames(fetchPpd(http, dest->name))) {
                if (!have.contains(resident)) {
                    have.insert(resident);
                    names.append(resident);
                }
            }
        }
    }
    cupsFreeDests(dest ? 1 : 0, dest);
    httpClose(http);
    return names;
}

} // namespace glyphora
