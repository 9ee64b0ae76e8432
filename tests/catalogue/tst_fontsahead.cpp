// Qt in the window reads only the faces the window's own text needs, for the
// whole run; which face a catalogue family stands for is a renderer's answer.

#include "catalogue/fontsahead.h"
#include "catalogue/fonttable.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/drawnface.h"
#include "desktop/chartable.h"
#include "fontfixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QTest>

#include <memory>

using namespace glyphora;

namespace {

const QList<test::FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Glyph Eins")},
    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("Glyph Zwei")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Glyph Drei")},
    {QStringLiteral("DejaVuSerifCondensed.ttf"), QStringLiteral("Glyph Vier")},
};

} // namespace

class TestFontsAhead : public QObject
{
    Q_OBJECT
public:
    explicit TestFontsAhead(const test::FontFixture &fx) : m_fx(fx) {}

private slots:
    void onlyTheWindowsFacesForTheWholeRun();

private:
    const test::FontFixture &m_fx;
};

void TestFontsAhead::onlyTheWindowsFacesForTheWholeRun()
{
    if (!m_fx.ok())
        QFAIL(qPrintable(m_fx.error()));
    const FontsAhead::Filling filling;
    const QStringList names = FontsAhead::screenFontNames();
    QCOMPARE(names, QStringList({"Glyph Drei", "Glyph Eins", "Glyph Vier", "Glyph Zwei"}));
    QCOMPARE(FontsAhead::screenFontNames(), names); // read anew

    // Shown, painted and left running a while: Qt never reads the rest.
    const QString windowFace = QFontInfo(QGuiApplication::font()).family();
    QVERIFY2(names.contains(windowFace), qPrintable(windowFace));
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(1500);
    QStringList known;
    for (const QString &family : names)
        if (QFontDatabase::families().contains(family))
            known << family;
    QVERIFY2(known.size() < names.size(), qPrintable(known.join(u',')));
    QCOMPARE(QFontInfo(QGuiApplication::font()).family(), windowFace);

    // A renderer knows every family the window's Qt does not, each drawn in
    // its own face; an unknown name stands for a face of another family.
    DrawnFaces faces;
    for (const QString &family : names) {
        const std::optional<DrawnFace> drawn = faces.ask(family);
        QVERIFY2(drawn, qPrintable(family));
        QCOMPARE(drawn->family, family);
        QVERIFY2(!drawn->psName.isEmpty(), qPrintable(family));
    }
    // The built-in character table shows that very face all the same.
    QString other;
    for (const QString &family : names)
        if (other.isEmpty() && !known.contains(family))
            other = family;
    QVERIFY(QRawFont::fromFont(QFont(other)).familyName() != other);
    CharTable table(other, faces.ask(other));
    QCOMPARE(PostScriptName(QRawFont::fromFont(table.grid()->font()).fontTable("name")),
             faces.ask(other)->psName);
    QTRY_VERIFY(!table.grid()->searching());
    QVERIFY(table.grid()->characters().size() > 1000);

    const std::optional<DrawnFace> unknown = faces.ask(QStringLiteral("Glyph Nirgends"));
    QVERIFY(unknown);
    QVERIFY2(!unknown->family.isEmpty() && unknown->family != QStringLiteral("Glyph Nirgends"),
             qPrintable(unknown->family));
}

int main(int argc, char **argv)
{
    test::FontFixture fixture(kFonts);
    std::unique_ptr<FontsAhead> ahead;
    if (fixture.ok())
        ahead = std::make_unique<FontsAhead>();
    QApplication app(argc, argv);
    TestFontsAhead tc(fixture);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_fontsahead.moc"
