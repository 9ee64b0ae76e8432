// "Drucker" against print servers that fail: none there, a dead socket, one
// that accepts and stays silent, one that talks nonsense or trickles, a
// stopped cupsd, and a real private cupsd whose default queue has no, an
// empty, a broken or a huge PPD. The printer list must come out empty or
// right, and the click must return.

#include "child.h"
#include "reliability.h"

#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace glyphora;
using glyphora::test::child;
using namespace reliability;

namespace {

// Set by main() before the test object exists; valid only while RunWithCorpus runs its callback.
QTemporaryDir *g_tmp;

// A listening socket that misbehaves in one of several ways.
class FakeServer
{
public:
    // Refuses and Silent need no code running behind the socket; Garbage and Trickle are played by
    // serve() on its own thread.
    enum Mode { Refuses, Silent, Garbage, Trickle };

    ~FakeServer() { stop(); }

    // Unix socket at path, or TCP on 127.0.0.1 when path is empty.
    // Returns the value for CUPS_SERVER.
    QByteArray start(Mode mode, const QString &path)
    {
        // Written before the thread starts, which reads it without a lock.
        m_mode = mode;
        QByteArray server;
        if (path.isEmpty()) {
            m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
                return {};
            socklen_t len = sizeof a;
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
            server = "127.0.0.1:" + QByteArray::number(ntohs(a.sin_port));
        } else {
            server = QFile::encodeName(path);
            m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            qstrncpy(a.sun_path, server.constData(), sizeof a.sun_path);
            if (bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
                return {};
        }
        if (mode == Refuses) { // the socket file stays behind, nobody listens
            close(m_fd);
            m_fd = -1;
            return server;
        }
        if (listen(m_fd, 16) != 0)
            return {};
        if (mode != Silent) { // Silent: the kernel accepts, nobody ever reads
            // The pipe is how stop() wakes the thread out of its polls.
            if (pipe2(m_stop, O_CLOEXEC) != 0)
                return {};
            m_thread = std::thread([this] { serve(); });
        }
        return server;
    }

    // Order matters: the thread uses the descriptors until it is joined, so they are closed only
    // afterwards. Resetting them to -1 makes a second call harmless, such as the one from the
    // destructor.
    void stop()
    {
        if (m_thread.joinable()) {
            const char c = 0;
            [[maybe_unused]] ssize_t n = write(m_stop[1], &c, 1);
            m_thread.join();
        }
        for (int *fd : {&m_fd, &m_stop[0], &m_stop[1]}) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

private:
    // Waits up to ms for the stop byte; 0 only looks. The byte is never read, so once written,
    // every later call returns true at once.
    bool stopped(int ms)
    {
        pollfd p{m_stop[0], POLLIN, 0};
        return poll(&p, 1, ms) > 0;
    }

    void serve()
    {
        QList<int> clients;
        while (!stopped(0)) {
            pollfd p[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(p, 2, 50) <= 0)
                continue;
            // After this test the event must be on the listening socket, so accept4 has a
            // connection to take or an error to report.
            if (p[1].revents)
                break;
            const int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // Kept open until the thread ends: after the garbage the client meets silence, not an
            // end of file.
            clients.append(c);
            if (m_mode == Garbage) {
                const char junk[] = "\x00\xff\xfe garbage \r\n\r\nHTTP/9.9 999 \x01\x02\r\n\r\n";
                // sizeof rather than a string length, because the data starts with a zero byte.
                // MSG_NOSIGNAL turns a client that has hung up into an error instead of a SIGPIPE
                // that would end the test process.
                [[maybe_unused]] ssize_t n = send(c, junk, sizeof junk, MSG_NOSIGNAL);
            } else if (m_mode == Trickle) {
                // A valid start, then one header byte at a time, for ever:
                // no single read ever waits long.
                const QByteArray head = "HTTP/1.1 200 OK\r\n";
                [[maybe_unused]] ssize_t n = send(c, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
                const QByteArray header = "X-Slow: 1\r\n";
                // The 50 ms wait sets the pace and also watches for the stop. The header has 11
                // bytes, so i = 11 starts again at "X" and a complete header takes a little over
                // half a second.
                for (int i = 0; !stopped(50); ++i) {
                    if (send(c, header.constData() + i % header.size(), 1, MSG_NOSIGNAL) != 1)
                        break;
                }
                // Leaves the accept loop, so only one client is trickled to; later connections
                // wait in the backlog unanswered.
                break;
            }
        }
        for (int c : clients)
            close(c);
    }

    Mode m_mode = Silent;
    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

// Counts equal items together: A, B, A gives A 2 and B 1, so the size of the result, 2, differs
// from the ListCount of 3. An item without a value counts as an empty name.
QHash<QString, int> itemCounts(const FontList &list)
{
    QHash<QString, int> counts;
    for (int i = 0; i < list.ListCount(); ++i)
        ++counts[list.List(i).value_or(QString())];
    return counts;
}

// Numbers from 1, padded to four digits: n = 2 and "Resident" give Resident0001 and Resident0002.
QStringList residentNames(int n, const QString &stem)
{
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names.append(stem + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    return names;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one cupsd and one
// window. noDefaultPrinter depends on this: it deletes the queue that defaultQueue made the
// default last.
class TestCupsFaults : public QObject
{
    Q_OBJECT

    glyphora::test::CupsServer cups;
    Watchdog watchdog{30};
    // Declared first: it outlives the window.
    std::unique_ptr<FontLayer> fontLayer;
    std::unique_ptr<Hauptform> form;
    // The scalable families fontconfig reports; a working printer table must contain every one of
    // them.
    QSet<QString> scalable;
    qint64 longest = 0;
    QString longestName;
    QString defaultQueueName;

    FontList &list() { return *form->Schriften(); }

    static void useServer(const QByteArray &server)
    {
        glyphora::test::useCupsServer(QFile::decodeName(server));
    }

    // The printer list after a click on "Drucker": the item names, or an
    // empty list; each item must be there exactly once.
    QStringList clickPrinter(const QString &row)
    {
        // Going back to the screen fonts first makes the next click a real change, as a radio
        // button already checked would not toggle again.
        child<QRadioButton>(*form, "ScreenFonts")->click();
        const QString before = child<QLineEdit>(*form, "SchriftName")->text();
        const qint64 ms = watchdog.step(QStringLiteral("Drucker: ") + row,
                                        [&] { child<QRadioButton>(*form, "PrinterFonts")->click(); });
        // Kept apart from the watchdog's own longest step, which would also count the paint steps.
        if (ms > longest) {
            longest = ms;
            longestName = row;
        }
        qInfo("%s: %d items after %lld ms", qPrintable(row), list().ListCount(), qlonglong(ms));
        // Painting is a step of its own, so a hang while drawing is not reported as a hang of the
        // click.
        watchdog.step(QStringLiteral("paint after ") + row, [&] { form->grab(); });
        QStringList names;
        const QHash<QString, int> counts = itemCounts(list());
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // Cut to 80 characters because a name from the malformed PPD may be enormous.
            if (it.value() != 1)
                qWarning("listed %d times: %s", it.value(), qPrintable(it.key().left(80)));
            // Where FontNameOf accepts the item, the line break and the sample text are cut off
            // its end by their lengths; other items are kept whole.
            names.append(FontNameOf(it.key()).ok ? it.key().chopped(LineBreak.size() + SampleText.size())
                                                 : it.key());
        }
        // Faults are reported as extra entries in the result, so that the callers' comparisons
        // fail and show the reason.
        if (counts.size() != list().ListCount())
            names.append(QStringLiteral("<duplicates>"));
        // An empty list leaves the selection display as it was.
        if (list().ListCount() == 0 && child<QLineEdit>(*form, "SchriftName")->text() != before)
            names.append(QStringLiteral("<selection display changed>"));
        return names;
    }

private slots:
    void initTestCase()
    {
        // The expected families come from fontconfig directly, so the program's list is checked
        // against a source of its own.
        for (const FcFace &f : FontconfigFaces())
            if (f.scalable)
                scalable.insert(f.family);
        // A floor that keeps the later checks from passing on a nearly empty font set.
        QVERIFY(scalable.size() >= 10);
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        // The window was built on the font layer, so it has to go before the layer is replaced.
        form.reset();
        fontLayer = std::make_unique<FontLayer>();
        form = std::make_unique<Hauptform>(*fontLayer);
        form->load();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Mode -1 starts no FakeServer at all; the other rows carry a FakeServer::Mode.
    void brokenServer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("tcp");
        QTest::newRow("no socket file") << -1 << false;
        QTest::newRow("socket file, nobody listening") << int(FakeServer::Refuses) << false;
        QTest::newRow("accepts, never answers (unix)") << int(FakeServer::Silent) << false;
        QTest::newRow("accepts, never answers (tcp)") << int(FakeServer::Silent) << true;
        QTest::newRow("answers garbage") << int(FakeServer::Garbage) << false;
        QTest::newRow("trickles one byte at a time") << int(FakeServer::Trickle) << false;
    }
    void brokenServer()
    {
        QFETCH(int, mode);
        QFETCH(bool, tcp);
        FakeServer fake;
        const QString path = g_tmp->filePath(QStringLiteral("fake-%1.sock").arg(QTest::currentDataTag()));
        // bind fails on a path that already exists, so a leftover socket file is removed first.
        QFile::remove(path);
        if (mode < 0) {
            useServer(QFile::encodeName(g_tmp->filePath(QStringLiteral("missing/cups.sock"))));
        } else {
            const QByteArray server = fake.start(FakeServer::Mode(mode), tcp ? QString() : path);
            // An empty name means the fake could not be set up; without this check the row would
            // test something else.
            QVERIFY(!server.isEmpty());
            useServer(server);
        }
        // The fake is still serving here; its destructor stops it when the function returns, also
        // after a failed comparison.
        QCOMPARE(clickPrinter(QString::fromLatin1(QTest::currentDataTag())), QStringList());
    }

    // A cupsd that has stopped: its socket accepts, nothing answers.
    void stoppedCupsd()
    {
        // Courier is the one resident font, hence the + 1 below: with 25 scalable families the
        // resumed server must give 26 items.
        QVERIFY(AddQueue(cups, QStringLiteral("frozen"), MakePpd({QStringLiteral("Courier")}), true));
        useServer(QFile::encodeName(cups.socketPath()));
        // Asked for while cupsd still runs. SIGSTOP then leaves its listening socket open, so
        // connections still succeed.
        const qint64 cupsd = ServerPid(cups.socketPath());
        QVERIFY(cupsd > 0);
        QVERIFY(::kill(pid_t(cupsd), SIGSTOP) == 0);
        // Only stored here and compared after SIGCONT: a failing QCOMPARE returns at once and
        // would leave cupsd stopped for the tests that follow.
        const QStringList names = clickPrinter(QStringLiteral("stopped cupsd"));
        ::kill(pid_t(cupsd), SIGCONT);
        QCOMPARE(names, QStringList());
        // Back in service, the same server gives the table again.
        QCOMPARE(clickPrinter(QStringLiteral("resumed cupsd")).size(), scalable.size() + 1);
    }

    void defaultQueue_data()
    {
        QTest::addColumn<QByteArray>("ppd");      // what cupsd serves; "-": no PPD at all
        QTest::addColumn<QStringList>("resident"); // exact resident fonts, or
        QTest::addColumn<bool>("exact");           // false: any "*Font NAME:" the file holds

        QByteArray broken = "\x00\x01garbage without asterisks\n\xff\xfe\n*Font\n*Font :\n*Font NoColon\n";
        broken += "*Font Echt: Standard \"(001.000)\" Standard ROM\n";
        broken += "*Font\tMitTab: x\n*Font Mit/Übersetzung: x\n*Font Nul\x00Byte: x\n";
        broken += "*Font " + QByteArray(100000, 'L') + ": a very long line\n";
        // Echt appears a second time and must still be listed once. The last entry ends without a
        // colon or a newline.
        broken += "*Font Echt: again\n*Font \xe4\xf6\xfc: latin-1\n*Font Cut";
        QByteArray big = MakePpd(residentNames(1000, QStringLiteral("Resident")));
        // The appended PPD repeats Resident0001 to Resident0010, so the expected list stays at
        // 1000 names.
        QByteArray twice = big + MakePpd(residentNames(10, QStringLiteral("Resident")));

        QTest::newRow("raw queue, no PPD") << QByteArray("-") << QStringList() << true;
        QTest::newRow("empty PPD") << QByteArray() << QStringList() << true;
        QTest::newRow("malformed PPD") << broken << QStringList() << false;
        // The cut can fall inside an entry, so this row is not checked against an exact list.
        QTest::newRow("PPD cut in the middle") << big.left(big.size() / 2 + 7) << QStringList() << false;
        QTest::newRow("1000 *Font entries") << big << residentNames(1000, QStringLiteral("Resident")) << true;
        QTest::newRow("1000 *Font entries, some twice")
            << twice << residentNames(1000, QStringLiteral("Resident")) << true;
    }
    void defaultQueue()
    {
        QFETCH(QByteArray, ppd);
        QFETCH(QStringList, resident);
        QFETCH(bool, exact);
        // Each row gets a queue of its own and makes it the default: a full run creates q1 to q6
        // and leaves q6 in defaultQueueName.
        static int n = 0;
        const QString queue = QStringLiteral("q%1").arg(++n);
        defaultQueueName = queue;
        // "-" stands for a raw queue, to tell it from an empty array, which is a PPD without
        // content.
        if (ppd == "-") {
            QVERIFY(AddQueue(cups, queue, {}, true));
        } else {
            // lpadmin needs a valid PPD to create the queue. Placeholder is in no expected list,
            // so an exact row fails if this first PPD is still the one being read.
            QVERIFY(AddQueue(cups, queue, MakePpd({QStringLiteral("Placeholder")}), true));
            QVERIFY(ReplacePpd(cups, queue, ppd));
        }
        useServer(QFile::encodeName(cups.socketPath()));
        const QStringList names = clickPrinter(QString::fromLatin1(QTest::currentDataTag()));
        // With exact set an empty list is not let through; it fails below at the first missing
        // screen family.
        if (names.isEmpty() && !exact)
            return; // an unreadable table gives an empty list; that is allowed here
        QSet<QString> got(names.cbegin(), names.cend());
        // Names must also be distinct once the sample text is cut off.
        QCOMPARE(got.size(), names.size());
        // Each family found is taken out, so what remains in got came from the PPD.
        for (const QString &f : scalable)
            QVERIFY2(got.remove(f), qPrintable(QStringLiteral("screen family missing: ") + f));
        if (exact) {
            QCOMPARE(got, QSet<QString>(resident.cbegin(), resident.cend()));
        } else {
            // Looks for the raw bytes of an entry, with a space or tab before the name and a colon
            // or slash after it: the name Mit is accepted because of "*Font Mit/".
            for (const QString &f : got) {
                bool found = false;
                for (const char *before : {"*Font ", "*Font\t"})
                    for (const char *after : {":", "/"})
                        found = found || ppd.contains(before + f.toLatin1() + after);
                QVERIFY2(found, qPrintable(QStringLiteral("not in the PPD: ") + f.left(80)));
            }
        }
    }

    // With no queue marked as default there is no printer table.
    void noDefaultPrinter()
    {
        // Leaves the server with a printer but, after the deletion below, no default, so an empty
        // list cannot come from a server without queues.
        QVERIFY(AddQueue(cups, QStringLiteral("other"), MakePpd({QStringLiteral("Courier")}), false));
        // Deleting the default queue leaves the server without a default.
        QVERIFY2(cups.lpadmin({QStringLiteral("-x"), defaultQueueName}), qPrintable(cups.error()));
        useServer(QFile::encodeName(cups.socketPath()));
        QCOMPARE(clickPrinter(QStringLiteral("no default")), QStringList());
    }

    void cleanupTestCase()
    {
        qInfo("longest \"Drucker\" click %lld ms (%s)", qlonglong(longest), qPrintable(longestName));
        // Destroys the window at the end of the run, before the font layer and the private cupsd
        // go with the test object.
        form.reset();
    }
};

int main(int argc, char **argv)
{
    // The test object is built inside the callback, where the application and the corpus of 20
    // extra families already exist, and is destroyed before the callback returns.
    return RunWithCorpus(argc, argv, 20, [&](QTemporaryDir &tmp, Corpus &) {
        g_tmp = &tmp;
        TestCupsFaults t;
        return QTest::qExec(&t, argc, argv);
    });
}

#include "tst_cupsfaults.moc"
