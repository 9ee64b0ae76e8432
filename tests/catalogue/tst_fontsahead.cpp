// Start-up in two steps: Qt first reads only the faces the window's own text
// needs, then every installed font. Until then no face counts as checked; after
// it Qt knows every family and draws each in its own face, and the window's
// text in the same face as before.

#include "catalogue/fontsahead.h"
#include "catalogue/fonttable.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/facevetter.h"
#include "fontfixture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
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

bool qtKnows(const QString &family)
{
    return QFontDatabase::families().contains(family);
}

} // namespace

class TestFontsAhead : public QObject
{
    Q_OBJECT
public:
    explicit TestFontsAhead(const test::FontFixture &fx) : m_fx(fx) {}

private slots:
    void everyFamilyOnceAllIsRead();

private:
    const test::FontFixture &m_fx;
};

void TestFontsAhead::everyFamilyOnceAllIsRead()
{
    if (!m_fx.ok())
        QFAIL(qPrintable(m_fx.error()));
    const FontsAhead::Filling filling;
    const QStringList names = FontsAhead::screenFontNames();
    QCOMPARE(names, QStringList({"Glyph Drei", "Glyph Eins", "Glyph Vier", "Glyph Zwei"}));
    QCOMPARE(FontsAhead::screenFontNames(), names); // read anew

    // The first step: the window's face, not every family, and no verdicts.
    const QString windowFace = QFontInfo(QGuiApplication::font()).family();
    QVERIFY2(names.contains(windowFace), qPrintable(windowFace));
    QVERIFY(!FontsAhead::allRead());
    int known = 0;
    for (const QString &family : names)
        known += qtKnows(family) ? 1 : 0;
    QVERIFY2(known < names.size(), "Qt read every font in the first step");
    FaceVetter vetter;
    QSignalSpy decided(&vetter, &FaceVetter::decided);
    vetter.request(names.front(), names.front(), SampleText, true, 0);
    QVERIFY(decided.wait(20000));
    QVERIFY2(!vetter.verdict(names.front(), 0), "a verdict counted before Qt knew the face");

    // The second step, as the window begins it once painted.
    QWidget window;
    QSignalSpy read(FontsAhead::notifier(), SIGNAL(allFontsRead()));
    FontsAhead::ReadAllAfterFirstPaint(window);
    window.show();
    QVERIFY(read.wait(20000));
    QVERIFY(FontsAhead::allRead());
    for (const QString &family : names) {
        QVERIFY2(qtKnows(family), qPrintable(family));
        QFont face(family);
        QCOMPARE(QFontInfo(face).family(), family);
    }
    QVERIFY(vetter.verdict(names.front(), 0));
    QCOMPARE(QFontInfo(QGuiApplication::font()).family(), windowFace);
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
