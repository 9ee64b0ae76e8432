#pragma once
// What the reliability tests share: a hostile font corpus written at test
// time, fontconfig's own view of it, a private cupsd, a hang watchdog and the
// resident memory of this process.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "cupsfixture.h"

#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

class QWidget;

namespace reliability {

struct CorpusEntry {
    QString kind; // "good": must be listed; "broken": may or may not be readable
    QString file;
    QString family; // the name written into the file; empty: none
};

// Runs make_corpus.py into dir. Returns false (after a warning) if it fails.
struct Corpus {
    QString dir;
    QString fontsConf;
    QList<CorpusEntry> entries;
    // mutants: randomly damaged fonts, the same ones on every run.
    bool make(const QString &dir, int tinyFamilies, int mutants = 0);
};

// One face as fontconfig itself lists it: the file and its first family.
struct FcFace {
    QString file;
    QString family;
    bool scalable = false;
};
// Asks a fresh fontconfig instance (FONTCONFIG_FILE as set now), not Qt.
QList<FcFace> FontconfigFaces();

// Points this process at a private fontconfig set and user folders under
// root; call before the application object exists.
void UsePrivateEnvironment(const QString &root, const QString &fontsConf);

// Queues on the shared private cupsd (tests/support/cupsfixture.h). An
// empty ppd adds a raw queue, which has none.
bool AddQueue(glyphora::test::CupsServer &cups, const QString &name, const QByteArray &ppd,
              bool makeDefault);
// Replaces the PPD cupsd serves for a queue; lpadmin would refuse a broken one.
bool ReplacePpd(glyphora::test::CupsServer &cups, const QString &name, const QByteArray &ppd);
// The process serving a socket file, as the kernel reports the peer.
qint64 ServerPid(const QString &socketPath);

// main() of a reliability test: writes a corpus with tinyFamilies extra
// families into a temporary folder, points fontconfig and the user folders at
// it, creates the application and runs `run` with the folder and the corpus.
int RunWithCorpus(int argc, char **argv, int tinyFamilies,
                  const std::function<int(QTemporaryDir &, Corpus &)> &run, int mutants = 0);

// A small valid PPD listing the given resident fonts.
QByteArray MakePpd(const QStringList &residentFonts);

// Aborts the process, naming the step, when one step runs longer than the
// limit: a hang shows up as a named failure instead of a ctest timeout.
// Also keeps the longest step for the figures.
class Watchdog
{
public:
    explicit Watchdog(int limitSeconds);
    ~Watchdog();
    // Runs f as one named step; returns how long it took, in ms.
    template <class F> qint64 step(const QString &name, F &&f)
    {
        begin(name);
        f();
        return end();
    }
    qint64 longestMs() const { return m_longestMs; }
    QString longestStep() const { return m_longestName; }

private:
    void begin(const QString &name);
    qint64 end();
    void run();

    const int m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_running = false;
    quint64 m_generation = 0;
    QByteArray m_name;
    qint64 m_startedMs = 0;
    qint64 m_longestMs = 0;
    QString m_longestName;
    std::thread m_thread;
};

// Resident set size in KiB, after handing freed heap back to the system so
// that only memory still in use counts.
long ResidentKiB();

// Paints the window through its normal paint path and reports whether the
// part covered by `part` holds anything but one flat colour.
bool PaintsSomething(QWidget *window, QWidget *part);

// Built with AddressSanitizer: resident memory says nothing about leaks there.
bool UnderAddressSanitizer();

// The environment the real program runs in for a test: this one's fonts,
// home, configuration and cache below home, X11, no CUPS, no session bus.
QProcessEnvironment ProgramEnvironment(const QTemporaryDir &home);
// Those of files that process pid has mapped.
QStringList MappedFiles(qint64 pid, const QStringList &files);

} // namespace reliability
