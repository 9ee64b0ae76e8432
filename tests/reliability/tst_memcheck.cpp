// One run of start-up, fill and exit under valgrind's memcheck, on a small
// hostile font set: no memory error and no definite leak whose stack passes
// through the program's own code.

#include "reliability.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cstdio>

using namespace reliability;

namespace {

// Runs a lifecycle program under valgrind, reads the XML report back into a list of errors, and
// fails on those with a glyphora:: function in their stack. The report passes through
// parseValgrindXml, which keeps kind, leaked bytes and function names, innermost first. It may be
// parsed only after the run has ended and the report is marked finished, since a truncated one
// would simply yield fewer errors. Errors wholly inside libraries are counted and logged but do
// not fail the test.
struct MemError {
    QString kind;
    qint64 bytes = 0;
    QStringList frames;
};

// A malformed report ends the loop early and returns what was complete by then: an error is
// appended only at its end tag.
QList<MemError> parseValgrindXml(QIODevice &xml)
{
    QList<MemError> errors;
    QXmlStreamReader r(&xml);
    MemError current;
    bool inError = false, inStack = false;
    int stacks = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            if (r.name() == u"error") {
                inError = true;
                current = {};
                stacks = 0;
            } else if (inError && r.name() == u"kind") {
                // readElementText also consumes the closing tag, so kind, leakedbytes and fn never
                // reach the end-element branch below.
                current.kind = r.readElementText();
            } else if (inError && r.name() == u"leakedbytes") {
                current.bytes = r.readElementText().toLongLong();
            } else if (inError && r.name() == u"stack") {
                // Later stacks of the same error, such as where a freed block was allocated, are
                // skipped. Counting them would blame the program for a frame that is not at the
                // fault.
                inStack = ++stacks == 1; // the first stack is where it happened
            } else if (inStack && r.name() == u"fn") {
                current.frames << r.readElementText();
            }
        } else if (r.isEndElement()) {
            if (r.name() == u"stack")
                inStack = false;
            if (r.name() == u"error") {
                inError = false;
                errors.append(current);
            }
        }
    }
    return errors;
}

} // namespace

class TestMemcheck : public QObject
{
    Q_OBJECT

private slots:
    void startFillExit()
    {
        QVERIFY2(QFile::exists(QStringLiteral(GLYPHORA_VALGRIND)), "valgrind is missing");
        QTemporaryDir tmp;
        Corpus corpus;
        QVERIFY(corpus.make(tmp.filePath(QStringLiteral("corpus")), 3));
        UsePrivateEnvironment(tmp.filePath(QStringLiteral("env")), corpus.fontsConf);
        const QString xml = tmp.filePath(QStringLiteral("memcheck.xml"));
        // Copied after UsePrivateEnvironment, so the child inherits the private folders and font
        // configuration it set.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing creates this socket, so start-up runs without a print server.
        env.insert(QStringLiteral("CUPS_SERVER"), tmp.filePath(QStringLiteral("no-cups.sock")));
        QProcess p;
        // Valgrind 3.19 itself now and then fails an assertion of its own
        // while reading a library's debug information: no verdict on the
        // program, so that run is made again.
        for (int attempt = 1;; ++attempt) {
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::MergedChannels);
            // The 40 callers keep deep library stacks long enough to reach a glyphora:: frame; a
            // shorter limit could cut it off and hide an error.
            p.start(QStringLiteral(GLYPHORA_VALGRIND),
                    {QStringLiteral("--tool=memcheck"), QStringLiteral("--leak-check=full"),
                     QStringLiteral("--show-leak-kinds=definite"), QStringLiteral("--errors-for-leak-kinds=definite"),
                     QStringLiteral("--num-callers=40"), QStringLiteral("--xml=yes"),
                     QStringLiteral("--suppressions=" GLYPHORA_TEST_SUPPORT "/valgrind.supp"),
                     QStringLiteral("--xml-file=") + xml, QStringLiteral(RELIABILITY_LIFECYCLE)});
            QVERIFY(p.waitForStarted());
            QVERIFY2(p.waitForFinished(500000), "valgrind run did not finish");
            const QByteArray said = p.readAll();
            std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
            const bool valgrindAsserted = said.contains("valgrind: m_") && said.contains("Assertion");
            // The third run counts whatever it printed; the checks below then judge it.
            if (!valgrindAsserted || attempt == 3)
                break;
            qInfo("valgrind failed an assertion of its own; run %d of 3", attempt + 1);
        }
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // No error exit code is requested from valgrind, so this is the program's own code. Memory
        // errors show up only in the report.
        QCOMPARE(p.exitCode(), 0);

        QFile f(xml);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll().contains("<state>FINISHED</state>"), "valgrind's report is incomplete");
        // The search above read to the end; the parser needs the file from its start.
        f.seek(0);
        const QList<MemError> errors = parseValgrindXml(f);
        qint64 lostAll = 0, lostOurs = 0;
        int others = 0;
        QStringList ours;
        for (const MemError &e : errors) {
            // One matching frame anywhere in the first stack is enough, even below many library
            // frames.
            const bool mine = std::any_of(e.frames.cbegin(), e.frames.cend(),
                                          [](const QString &fn) { return fn.contains(u"glyphora::"); });
            if (e.kind == u"Leak_DefinitelyLost") {
                lostAll += e.bytes;
                // A 64-byte leak allocated through glyphora:: adds 64 to both sums, one inside a
                // library only to lostAll.
                if (mine)
                    lostOurs += e.bytes;
            } else {
                ++others;
            }
            if (mine)
                ours << e.kind + QStringLiteral(" (") + QString::number(e.bytes) + QStringLiteral(" bytes): ")
                        + e.frames.mid(0, 12).join(QStringLiteral(" < "));
        }
        qInfo("memcheck: %lld errors; definitely lost %lld bytes in all, %lld through glyphora::; "
              "%d other errors",
              qlonglong(errors.size()), qlonglong(lostAll), qlonglong(lostOurs), others);
        QVERIFY2(ours.isEmpty(), qPrintable(ours.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestMemcheck)

#include "tst_memcheck.moc"
