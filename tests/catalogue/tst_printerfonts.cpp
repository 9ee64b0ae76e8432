// The printer's font table against a private cupsd: a default queue whose
// PPD lists resident fonts, no default queue, and servers that are gone or
// never answer. Also the PPD's *Font entries as parsed.

#include "cupsfixture.h"
#include "fontfixture.h"

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "catalogue/itemtext.h"
#include "controls/statusbar.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using namespace glyphora::test;

namespace {

// Follows the printer's fonts from PPD text through PrinterFontNames to the list, name field and
// status bar of the main window. One cupsd and its queue q are set up once and shared, and the
// tests change that state as they go, so they depend on running in declaration order. The libcups
// check must come before anything that asks for printer fonts, and the test without a default must
// come before the one that sets it. The unreachable servers come last and switch back to the
// shared one afterwards.
const QList<FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Glyph")},
    // A screen family that the printer also holds: listed once.
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Courier")},
};

// The font entries at the end carry the cases: Courier appears twice and is also a screen family,
// Helvetica-Narrow has a translation string, and Glyph-Resident follows a tab instead of a blank.
const QByteArray kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "GLYPHTST.PPD"
*Manufacturer: "Glyphora"
*Product: "(Glyphora Test)"
*ModelName: "Glyphora Test Printer"
*ShortNickName: "Glyphora Test"
*NickName: "Glyphora Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/vnd.cups-postscript 0 -"
*OpenUI *PageSize: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
*Font Helvetica-Narrow/Helvetica Narrow: Standard "(001.006S)" Standard ROM
*Font	Glyph-Resident: Standard "(001.000)" Standard Disk
*Font Courier: Standard "(002.004S)" Standard ROM
)PPD";

// Reads the names in list order, so comparisons also check the sorting. An entry without a value
// gives an empty name, which fails the comparison instead of ending the run.
QStringList listNames(const FontList &list)
{
    QStringList out;
    for (int i = 0; i < list.ListCount(); ++i)
        out << FontNameOf(list.List(i).value_or(QString())).name;
    return out;
}

// The main window with the real printer table, the screen table as given.
Hauptform::Sources realPrinter()
{
    // Both tables are made inside lambdas, so building the form's sources asks neither fontconfig
    // nor the print server for anything yet.
    return {[] { return std::make_unique<NamedFontTable>(ScreenFontNames(FcConfigGetCurrent())); },
            [] { return std::make_unique<NamedFontTable>(PrinterFontNames(FcConfigGetCurrent())); }};
}

} // namespace

class TestPrinterFonts : public QObject
{
    Q_OBJECT
public:
    explicit TestPrinterFonts(const FontFixture &fx) : m_fx(fx) {}

private slots:
    void initTestCase();
    void ppdFontNames_data();
    void ppdFontNames();
    void libcupsOpenedWhenAsked();
    void noDefaultPrinter();
    void defaultPrinterOffersItsFonts();
    void unreachableServer_data();
    void unreachableServer();

private:
    const FontFixture &m_fx;
    // One server for all tests: a default set by one test is still set in those after it.
    CupsServer m_cups;
};

void TestPrinterFonts::initTestCase()
{
    if (!m_fx.ok())
        QFAIL(qPrintable(m_fx.error()));
    // No lpoptions of the user running the tests, no default by environment.
    qputenv("HOME", QFile::encodeName(m_cups.dir()));
    // libcups takes a default destination from these two variables, which would spoil
    // noDefaultPrinter on a machine that sets them.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    if (!m_cups.start())
        QFAIL(qPrintable(m_cups.error()));
    QFile ppd(m_cups.dir() + QStringLiteral("/glyph.ppd"));
    QVERIFY(ppd.open(QIODevice::WriteOnly));
    ppd.write(kPpd);
    // Closed before the queue is added, so that buffered bytes are in the file by the time it is
    // read.
    ppd.close();
    // Adds q without making it the default; defaultPrinterOffersItsFonts does that later.
    QVERIFY2(m_cups.addQueue(QStringLiteral("q"), ppd.fileName()), qPrintable(m_cups.error()));
    useCupsServer(m_cups.socketPath());
}

void TestPrinterFonts::ppdFontNames_data()
{
    QTest::addColumn<QByteArray>("ppd");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("file order, duplicates once") << kPpd
        << QStringList{"Courier", "Helvetica-Narrow", "Glyph-Resident"};
    QTest::newRow("translation string dropped")
        << QByteArray("*Font Times-Roman/Times Roman: Standard \"(001.007S)\" Standard ROM\n")
        << QStringList{"Times-Roman"};
    QTest::newRow("tabs and blanks around the name")
        << QByteArray("*Font\t Symbol \t: Special \"(001.007S)\" Special ROM\n") << QStringList{"Symbol"};
    QTest::newRow("CR LF line ends")
        << QByteArray("*Font A: Standard \"(1)\" Standard ROM\r\n*Font B: Standard \"(1)\" Standard ROM\r\n")
        << QStringList{"A", "B"};
    // Only the last entry counts: leading blanks are allowed, but a longer keyword, a comment, an
    // entry without a name and one without a colon are all passed over.
    QTest::newRow("not font entries")
        << QByteArray("*DefaultFont: Courier\n*FontX: y\n*% *Font Commented: x\n*Font: nothing\n"
                      "*Font NoColon Standard\n *Font Indented: Standard \"(1)\" Standard ROM\n")
        << QStringList{"Indented"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // The length is given because the data start with a NUL, at which the constructor would
    // otherwise stop and leave an empty array. The 22 bytes end just before the last newline, so
    // the final entry, whose name before the slash is empty, is also unterminated.
    QTest::newRow("binary junk") << QByteArray("\0\xff*Font \0:\n*Font /x: y\n", 22) << QStringList{};
}

void TestPrinterFonts::ppdFontNames()
{
    QFETCH(QByteArray, ppd);
    QFETCH(QStringList, names);
    QCOMPARE(PpdFontNames(ppd), names);
}

namespace {
// Linux lists the files mapped into the process here, including libraries opened at run time. If
// the list cannot be read the answer is false, which the check after the click would then catch.
bool libcupsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libcups.so");
}
} // namespace

// The screen's fonts need no print server: libcups, and all it brings, is
// opened when the printer's fonts are first asked for.
void TestPrinterFonts::libcupsOpenedWhenAsked()
{
    // Declared before the form, which is given a reference to it, so that it is destroyed after
    // the form.
    FontLayer fontLayer;
    Hauptform form(fontLayer, realPrinter());
    form.load();
    QCOMPARE(listNames(*form.Schriften()), QStringList({"Courier", "Glyph"}));
    // Mappings belong to the whole process, so this holds only while no earlier test has opened
    // libcups; the PPD parsing tests before it must not do so either.
    QVERIFY(!libcupsMapped());
    form.findChild<QRadioButton *>(QStringLiteral("PrinterFonts"))->click();
    QVERIFY(libcupsMapped());
}

// The queue exists but nobody made it the default.
void TestPrinterFonts::noDefaultPrinter()
{
    // Without a default the table is empty altogether; it does not fall back to the screen's
    // families.
    QCOMPARE(PrinterFontNames(FcConfigGetCurrent()), QStringList());

    FontLayer fontLayer;

    Hauptform form(fontLayer, realPrinter());
    form.load();
    auto *name = form.findChild<QLineEdit *>(QStringLiteral("SchriftName"));
    auto *status = form.findChild<StatusBar *>(QStringLiteral("StatusBar1"));
    auto *printer = form.findChild<QRadioButton *>(QStringLiteral("PrinterFonts"));
    QVERIFY(name && status && printer);
    QCOMPARE(listNames(*form.Schriften()), QStringList({"Courier", "Glyph"}));
    QCOMPARE(name->text(), QStringLiteral("Courier"));
    QCOMPARE(status->panelText(1), QStringLiteral("1. von 2"));

    printer->click();
    QCOMPARE(form.Schriften()->ListCount(), 0);
    QCOMPARE(form.Schriften()->Caption(), QStringLiteral("Installierte Druckerschriften"));
    // An empty list leaves the display as it was.
    QCOMPARE(name->text(), QStringLiteral("Courier"));
    QCOMPARE(status->panelText(1), QStringLiteral("1. von 2"));
    // A wait cursor set while the table loads must be taken back even when no fonts come.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestPrinterFonts::defaultPrinterOffersItsFonts()
{
    // Nothing undoes this, so q stays the default for the rest of the run.
    QVERIFY2(m_cups.setDefault(QStringLiteral("q")), qPrintable(m_cups.error()));
    const QStringList names = PrinterFontNames(FcConfigGetCurrent());
    // The table starts with the screen's families and adds the PPD's in file order, leaving out
    // Courier because the screen already has it: two and two make four.
    QCOMPARE(names, ScreenFontNames(FcConfigGetCurrent()) + QStringList({"Helvetica-Narrow", "Glyph-Resident"}));

    FontLayer fontLayer;

    Hauptform form(fontLayer, realPrinter());
    form.load();
    form.findChild<QRadioButton *>(QStringLiteral("PrinterFonts"))->click();
    // The list sorts what the table gave in file order, so Glyph-Resident now stands before
    // Helvetica-Narrow.
    QCOMPARE(listNames(*form.Schriften()),
             QStringList({"Courier", "Glyph", "Glyph-Resident", "Helvetica-Narrow"}));
    QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("SchriftName"))->text(), QStringLiteral("Courier"));
    QCOMPARE(form.findChild<StatusBar *>(QStringLiteral("StatusBar1"))->panelText(1),
             QStringLiteral("1. von 4"));
    // Back to the screen: the printer's own fonts are gone again.
    form.findChild<QRadioButton *>(QStringLiteral("ScreenFonts"))->click();
    QCOMPARE(listNames(*form.Schriften()), QStringList({"Courier", "Glyph"}));
    QCOMPARE(form.Schriften()->Caption(), QStringLiteral("Installierte Bildschirmschriften"));
}

void TestPrinterFonts::unreachableServer_data()
{
    QTest::addColumn<QString>("kind");
    // This row must stay first: all rows use the same path, and this one needs nothing to be
    // there.
    QTest::newRow("no socket file") << "missing";
    QTest::newRow("nobody listens") << "refused";
    QTest::newRow("accepts, never answers") << "silent";
}

// However the server fails, the table is empty and the call comes back. The
// bound here only tells a hang from an answer; bench/ measures the time.
void TestPrinterFonts::unreachableServer()
{
    QFETCH(QString, kind);
    const QString path = m_cups.dir() + QStringLiteral("/other.sock");
    // Declared outside the branches so that the silent socket stays open until the call below has
    // returned.
    std::unique_ptr<SilentSocket> silent;
    if (kind == u"refused")
        QVERIFY(makeDeadSocket(path));
    else if (kind == u"silent") {
        silent = std::make_unique<SilentSocket>(path);
        QVERIFY(silent->ok());
    }
    useCupsServer(path);
    QElapsedTimer clock;
    clock.start();
    const QStringList names = PrinterFontNames(FcConfigGetCurrent());
    const qint64 ms = clock.elapsed();
    // Switched back before the checks, because a failing check returns at once and would leave the
    // process pointed at the broken server.
    useCupsServer(m_cups.socketPath());
    // With q the default by now, the shared server would have given four names, so the empty table
    // comes from the server that fails.
    QCOMPARE(names, QStringList());
    QVERIFY2(ms < 10000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
}

GLYPHORA_TEST_MAIN_WITH_FONTS(TestPrinterFonts, kFonts)

#include "tst_printerfonts.moc"
