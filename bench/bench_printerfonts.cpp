// How long the printer's font table takes: from a private cupsd with a
// default queue, and from servers that refuse or never answer (the time the
// window stays busy when the user picks "Drucker").

#include "cupsfixture.h"

#include "catalogue/fonttable.h"

#include <QApplication>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using namespace glyphora::test;

// Times one PrinterFontNames call for each data row and checks whether names came back.
// initTestCase must first bring up the private server with its default queue, since the "cupsd"
// row needs both. The other rows swap in a socket in that server's directory.
class BenchPrinterFonts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void printerFontNames_data();
    void printerFontNames();

private:
    CupsServer m_cups;
};

void BenchPrinterFonts::initTestCase()
{
    // Keeps a default printer from the user's own lpoptions or environment from overriding the
    // queue set below.
    qputenv("HOME", QFile::encodeName(m_cups.dir()));
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    if (!m_cups.start())
        QSKIP(qPrintable(m_cups.error()));
    const QString ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd");
    if (!QFile::exists(ppd))
        QSKIP("no PPD of printer-driver-cups-pdf");
    QVERIFY2(m_cups.addQueue(QStringLiteral("pdf"), ppd), qPrintable(m_cups.error()));
    QVERIFY2(m_cups.setDefault(QStringLiteral("pdf")), qPrintable(m_cups.error()));
}

void BenchPrinterFonts::printerFontNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("default queue") << "cupsd";
    QTest::newRow("nobody listens") << "refused";
    QTest::newRow("never answers") << "silent";
}

void BenchPrinterFonts::printerFontNames()
{
    QFETCH(QString, kind);
    const QString other = m_cups.dir() + QStringLiteral("/other.sock");
    // Declared outside the branch so that the silent socket stays open while the call is timed.
    std::unique_ptr<SilentSocket> silent;
    if (kind == u"refused") {
        QVERIFY(makeDeadSocket(other));
    } else if (kind == u"silent") {
        silent = std::make_unique<SilentSocket>(other);
        QVERIFY(silent->ok());
    }
    useCupsServer(kind == u"cupsd" ? m_cups.socketPath() : other);
    QStringList names;
    QBENCHMARK_ONCE {
        names = PrinterFontNames(FcConfigGetCurrent());
    }
    // Only "cupsd" may yield names: for "refused" both sides are true, for "cupsd" both false.
    QCOMPARE(names.isEmpty(), kind != u"cupsd");
}

QTEST_MAIN(BenchPrinterFonts)

#include "bench_printerfonts.moc"
