/*
 * Groundwork for tests that load the program with many fonts, printers and repeated steps.
 * RunWithCorpus sets the order: make the font corpus, point the environment at private folders,
 * then create the QApplication and call the test's function. The order counts because Qt and
 * fontconfig take their settings from the environment. Other helpers set up print queues or look
 * at a process through the kernel, and report failure by their return value. The watchdog instead
 * has a thread of its own, shares the current step with the test under one mutex, and aborts the
 * process when a step overruns.
 */
#include "reliability.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <fontconfig/fontconfig.h>
#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace reliability {

bool Corpus::make(const QString &where, int tinyFamilies, int mutants)
{
    dir = where;
    QProcess p;
    // Merged so that the warning below also carries what the script wrote to its error output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(GLYPHORA_PYTHON3),
            {QStringLiteral(RELIABILITY_DIR "/make_corpus.py"), dir, QStringLiteral("--tiny"),
             QString::number(tinyFamilies), QStringLiteral("--mutants"), QString::number(mutants)});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("make_corpus.py failed: %s", p.readAll().constData());
        return false;
    }
    fontsConf = dir + QStringLiteral("/fonts.conf");
    QFile manifest(dir + QStringLiteral("/manifest.tsv"));
    if (!manifest.open(QIODevice::ReadOnly))
        return false;
    entries.clear();
    while (!manifest.atEnd()) {
        // Without its line end a row has three tab-separated fields. For "a", "b.ttf" and "4142"
        // the entry holds "a", the path of fonts/b.ttf under dir, and "AB", since the last field
        // is hex-coded UTF-8. Rows of another shape are skipped.
        const QList<QByteArray> f = manifest.readLine().chopped(1).split('\t');
        if (f.size() != 3)
            continue;
        entries.append({QString::fromLatin1(f[0]), dir + QStringLiteral("/fonts/") + QString::fromUtf8(f[1]),
                        QString::fromUtf8(QByteArray::fromHex(f[2]))});
    }
    // A manifest without one usable row counts as a failure, so no test runs on an empty corpus.
    return !entries.isEmpty();
}

QList<FcFace> FontconfigFaces()
{
    QList<FcFace> out;
    // Loads a configuration of its own, apart from the one the process currently uses, so it has
    // to be destroyed at the end.
    FcConfig *config = FcInitLoadConfigAndFonts();
    if (!config)
        return out;
    FcPattern *all = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_SCALABLE, nullptr);
    FcFontSet *set = FcFontList(config, all, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8 *family = nullptr, *file = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        // Both pointers belong to the pattern and die with the set, so the strings are copied
        // here. A face without a file gets a null string.
        out.append({QString::fromUtf8(reinterpret_cast<const char *>(file)),
                    QString::fromUtf8(reinterpret_cast<const char *>(family)), scalable == FcTrue});
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    FcConfigDestroy(config);
    return out;
}

void UsePrivateEnvironment(const QString &root, const QString &fontsConf)
{
    const auto folder = [&](const char *var, const char *sub) {
        const QString path = root + u'/' + QString::fromLatin1(sub);
        QDir().mkpath(path);
        qputenv(var, QFile::encodeName(path));
    };
    folder("HOME", "home");
    folder("XDG_CONFIG_HOME", "home/.config");
    folder("XDG_CACHE_HOME", "home/.cache");
    folder("XDG_DATA_HOME", "home/.local/share");
    folder("XDG_STATE_HOME", "home/.local/state");
    folder("XDG_RUNTIME_DIR", "runtime");
    // The runtime folder has to belong to its user alone, with mode 0700, as the XDG rules demand.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An empty path leaves fontconfig's choice of configuration as it was.
    if (!fontsConf.isEmpty())
        qputenv("FONTCONFIG_FILE", QFile::encodeName(fontsConf));
}

bool AddQueue(glyphora::test::CupsServer &cups, const QString &name, const QByteArray &ppd,
              bool makeDefault)
{
    bool ok;
    if (ppd.isEmpty()) {
        // Without a PPD the queue is made with none; -E after -p enables it and lets it accept
        // jobs, and the device throws the output away.
        ok = cups.lpadmin({QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                           QStringLiteral("file:///dev/null")});
    } else {
        QFile f(cups.dir() + QStringLiteral("/") + name + QStringLiteral(".ppd"));
        if (!f.open(QIODevice::WriteOnly) || f.write(ppd) != ppd.size())
            return false;
        // Closing writes out QFile's buffer, so the PPD is complete on disk before the queue is
        // made from it.
        f.close();
        ok = cups.addQueue(name, f.fileName());
    }
    if (ok && makeDefault)
        ok = cups.setDefault(name);
    if (!ok)
        qWarning("%s", qPrintable(cups.error()));
    return ok;
}

bool ReplacePpd(glyphora::test::CupsServer &cups, const QString &name, const QByteArray &ppd)
{
    QFile f(cups.dir() + QStringLiteral("/ppd/") + name + QStringLiteral(".ppd"));
    // Overwrites the server's copy in place, without lpadmin. The exists() test comes first
    // because opening for writing would create a file for a queue that has none.
    return f.exists() && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ppd) == ppd.size();
}

qint64 ServerPid(const QString &socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Cuts an overlong path and always ends it with a null byte; the connection then fails and the
    // result is -1.
    qstrncpy(addr.sun_path, QFile::encodeName(socketPath).constData(), sizeof addr.sun_path);
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel itself names the process at the other end, so no pid file is needed. The chain
    // stops at the first failure.
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
        && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    if (fd >= 0)
        close(fd);
    return ok ? qint64(cred.pid) : -1;
}

QByteArray MakePpd(const QStringList &residentFonts)
{
    QByteArray ppd = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                     "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                     "*PCFileName: \"GLYTEST.PPD\"\n*Manufacturer: \"Glyphora\"\n"
                     "*Product: \"(Test)\"\n*ModelName: \"Glyphora Test\"\n"
                     "*ShortNickName: \"Glyphora Test\"\n*NickName: \"Glyphora Test\"\n"
                     "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
                     "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
                     "*TTRasterizer: Type42\n*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n"
                     "*PageSize A4: \"<</PageSize[595 842]>>setpagedevice\"\n*CloseUI: *PageSize\n"
                     "*DefaultFont: Courier\n";
    // "Courier" adds the line *Font Courier: Standard "(001.000)" Standard ROM, which declares the
    // font as resident in the printer.
    for (const QString &f : residentFonts)
        ppd += "*Font " + f.toLatin1() + ": Standard \"(001.000)\" Standard ROM\n";
    return ppd;
}

// The thread enters run() at once and uses the mutex and the flags, so m_thread has to be declared
// after all of them in the class.
Watchdog::Watchdog(int limitSeconds) : m_limit(limitSeconds), m_thread([this] { run(); }) {}

Watchdog::~Watchdog()
{
    {
        // Set under the mutex, so the thread cannot miss it between testing m_stop and going to
        // sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

static qint64 nowMs()
{
    using namespace std::chrono;
    // The steady clock, since a change of the system time must not lengthen or shorten a step.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Watchdog::begin(const QString &name)
{
    {
        std::lock_guard lock(m_mutex);
        m_name = name.toUtf8();
        m_startedMs = nowMs();
        m_running = true;
        // Tells one step from the next. If end() and begin() both run before the thread wakes,
        // m_running is true again and only this number shows that the step is a new one.
        ++m_generation;
    }
    m_wake.notify_all();
}

qint64 Watchdog::end()
{
    // The thread is not woken here: it sleeps on until the old deadline or the next begin(), then
    // sees that m_running is false or the generation has changed.
    std::lock_guard lock(m_mutex);
    m_running = false;
    const qint64 took = nowMs() - m_startedMs;
    if (took > m_longestMs) {
        m_longestMs = took;
        m_longestName = QString::fromUtf8(m_name);
    }
    return took;
}

void Watchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_running) {
            m_wake.wait(lock);
            continue;
        }
        const quint64 gen = m_generation;
        // What is left of the limit: with 60 s, a start at 1000 ms and a clock at 5000 ms, it is
        // 1000 + 60000 - 5000 = 56000 ms. A negative rest makes the wait return at once.
        const auto deadline = std::chrono::milliseconds(m_startedMs + m_limit * 1000LL - nowMs());
        // True means that the step ended, changed or the watchdog is stopping; false means that
        // the time ran out on the same step.
        if (m_wake.wait_for(lock, deadline, [&] { return m_stop || !m_running || m_generation != gen; }))
            continue;
        std::fprintf(stderr, "HANG: step \"%s\" still running after %d s\n", m_name.constData(), m_limit);
        std::fflush(stderr);
        // Ends the whole process from this thread, since the stuck one can no longer fail its
        // test.
        std::abort();
    }
}

long ResidentKiB()
{
    // Hands free heap pages back to the system first, so memory already freed weighs less in the
    // figure.
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // "VmRSS:" has six characters; from "VmRSS:   12345 kB" the trimmed rest is "12345 kB" and
        // its first word gives 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool PaintsSomething(QWidget *window, QWidget *part)
{
    // In this format each pixel is one QRgb, so the rows can be compared as whole values. A part
    // in one single colour counts as not painted.
    const QImage all = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r(part->mapTo(window, QPoint(0, 0)), part->size());
    const QImage img = all.copy(r.intersected(all.rect()));
    if (img.isNull())
        return false;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (row[x] != first)
                return true;
    }
    return false;
}

bool UnderAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

int RunWithCorpus(int argc, char **argv, int tinyFamilies,
                  const std::function<int(QTemporaryDir &, Corpus &)> &run, int mutants)
{
    QTemporaryDir tmp;
    Corpus corpus;
    // ctest lists the functions and rows whenever it starts
    // (tests/support/rows.cmake); the list needs no corpus.
    for (int i = 1; i < argc; ++i) {
        // In this case run() gets an empty corpus, so it must not depend on entries before Qt Test
        // has handled the arguments.
        if (qstrcmp(argv[i], "-datatags") == 0 || qstrcmp(argv[i], "-functions") == 0) {
            QApplication app(argc, argv);
            return run(tmp, corpus);
        }
    }
    if (!tmp.isValid() || !corpus.make(tmp.filePath(QStringLiteral("corpus")), tinyFamilies, mutants))
        return 1;
    UsePrivateEnvironment(tmp.filePath(QStringLiteral("env")), corpus.fontsConf);
    // Only the private cupsd's default may count, not the caller's.
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    QApplication app(argc, argv);
    return run(tmp, corpus);
}

QProcessEnvironment ProgramEnvironment(const QTemporaryDir &home)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("HOME"), home.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    e.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Names a socket that is not created here, so that the program does not reach the caller's
    // print server.
    e.insert(QStringLiteral("CUPS_SERVER"), home.filePath(QStringLiteral("no-cups.sock")));
    e.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return e;
}

QStringList MappedFiles(qint64 pid, const QStringList &files)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    const QByteArray maps = f.readAll();
    QStringList out;
    for (const QString &file : files)
        if (maps.contains(file.toUtf8()))
            out << file;
    return out;
}

} // namespace reliability
