// Requests resolved to an installed family must draw with the family Qt's
// own lookup picks for them; the fontconfig rules make every alias land on a
// family other than the set's first.

#include "fontfixture.h"

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/fontlayer/installedfamily.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

using namespace glyphora;
using glyphora::test::FontFixture;
using glyphora::test::FontSpec;

namespace {

// Compares three answers for each request: the family InstalledFamilies names, the one written in
// the data row and the one QFontInfo reports. The rows run through asQtResolvesIt, which also
// checks what withInstalledFamily does to the rest of the font. A last test looks at the font
// FontList picks for itself under the same rules.
const QList<FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Probe Sans")},
    {QStringLiteral("DejaVuSans-Oblique.ttf"), QStringLiteral("Probe Sans")},
    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("Probe Serif")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Probe Mono")},
};

// Neither alias name is among the families above, so only substitution can answer it. The two
// targets differ, so that mixing up the aliases shows.
const QByteArray kRules =
    "<alias><family>Sans Serif</family><prefer><family>Probe Serif</family></prefer></alias>\n"
    "<alias><family>MS Sans Serif</family><prefer><family>Probe Mono</family></prefer></alias>\n";

QFont requested(const QStringList &families, bool italic)
{
    QFont f(families.value(0));
    f.setFamilies(families);
    f.setItalic(italic);
    f.setPointSize(10);
    return f;
}

} // namespace

class TestInstalledFamily : public QObject
{
    Q_OBJECT
public:
    explicit TestInstalledFamily(const FontFixture &fx) : m_fx(fx) {}

private slots:
    void initTestCase()
    {
        // A failure in initTestCase keeps Qt Test from running the other tests, which would be
        // meaningless without the private fonts.
        if (!m_fx.ok())
            QFAIL(qPrintable(m_fx.error()));
    }
    void asQtResolvesIt_data();
    void asQtResolvesIt();
    void listFontIsInstalled();

private:
    // Held by reference, so the fixture must outlive the test object.
    const FontFixture &m_fx;
};

void TestInstalledFamily::asQtResolvesIt_data()
{
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char *tag, QStringList families, bool italic, const char *expected) {
        QTest::newRow(tag) << families << italic << QString::fromLatin1(expected);
    };
    row("installed", {"Probe Sans"}, false, "Probe Sans");
    row("other case", {"probe mono"}, false, "Probe Mono");
    row("generic alias", {"Sans Serif"}, false, "Probe Serif");
    // Only Probe Sans has an oblique file, yet the alias must still win: the slant may not pull
    // the request away from Probe Serif.
    row("generic alias, italic", {"Sans Serif"}, true, "Probe Serif");
    // Neither installed: the substitute for the first, not for the second.
    row("the list's own font", {"MS Sans Serif", "Sans Serif"}, false, "Probe Mono");
    row("missing, then installed", {"No Such Family", "Probe Serif"}, false, "Probe Serif");
    // An installed name beats an alias that stands before it: MS Sans Serif alone would give Probe
    // Mono, but here Probe Sans is taken.
    row("installed second, alias first", {"MS Sans Serif", "Probe Sans"}, false, "Probe Sans");
}

void TestInstalledFamily::asQtResolvesIt()
{
    QFETCH(QStringList, families);
    QFETCH(bool, italic);
    QFETCH(QString, expected);
    const QFont wanted = requested(families, italic);
    InstalledFamilies installed(nullptr);
    const QString got = installed.family(families, wanted.style());
    QCOMPARE(got, expected);
    QCOMPARE(QFontInfo(wanted).family(), got);
    QVERIFY(QFontDatabase::families().contains(got));
    const QFont resolved = installed.withInstalledFamily(wanted);
    // The whole list shrinks to the one resolved name, so {"MS Sans Serif", "Sans Serif"} becomes
    // {"Probe Mono"}, while slant and size carry over.
    QCOMPARE(resolved.families(), QStringList{got});
    QCOMPARE(resolved.italic(), italic);
    QCOMPARE(resolved.pointSize(), 10);
}

void TestInstalledFamily::listFontIsInstalled()
{
    FontLayer fontLayer;
    FontList list(fontLayer);
    const QFont own = list.listFont();
    QCOMPARE(own.families(), QStringList{QStringLiteral("Probe Mono")});
    // Read with pointSizeF because pointSize returns an int and would lose the half point.
    QCOMPARE(own.pointSizeF(), 13.5);
}

GLYPHORA_TEST_MAIN_WITH_FONTS_AND_RULES(TestInstalledFamily, kFonts, kRules)
#include "tst_installedfamily.moc"
