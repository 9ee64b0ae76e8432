// Qt in the window reads only the faces the window's own text needs, for the
// whole run; which face a catalogue family stands for is a renderer's answer.
// A font layer leaves nothing behind when it ends: the next one starts as the
// first did.

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fonttable.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/drawnface.h"
#include "catalogue/render/rowrenderer.h"
#include "desktop/chartable.h"
#include "drawnrow.h"
#include "fontfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QScrollBar>
#include <QTest>

#include <memory>

#include <cerrno>
#include <csignal>
#include <fontconfig/fontconfig.h>

using namespace glyphora;

namespace {

const QList<test::FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Glyph Eins")},
    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("Glyph Zwei")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Glyph Drei")},
    {QStringLiteral("DejaVuSerifCondensed.ttf"), QStringLiteral("Glyph Vier")},
};

const QStringList kFamilies = {"Glyph Drei", "Glyph Eins", "Glyph Vier", "Glyph Zwei"};

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Gone and reaped: not even a zombie is left.
bool reaped(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

} // namespace

class TestFontLayer : public QObject
{
    Q_OBJECT
public:
    // layer: made before the application, as the program makes it.
    TestFontLayer(const test::FontFixture &fx, FontLayer *layer) : m_fx(fx), m_layer(layer) {}

private slots:
    void initTestCase()
    {
        if (!m_fx.ok())
            QFAIL(qPrintable(m_fx.error()));
    }
    void onlyTheWindowsFacesForTheWholeRun();
    void lifetimesOneAfterAnother();

private:
    const test::FontFixture &m_fx;
    FontLayer *m_layer;
};

void TestFontLayer::onlyTheWindowsFacesForTheWholeRun()
{
    const FontLayer::InApplication inApplication(*m_layer);
    const QStringList names = m_layer->screenFontNames();
    QCOMPARE(names, kFamilies);
    QCOMPARE(m_layer->screenFontNames(), names); // read anew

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
    // its own face; an unknown name stands for no face: its row fails.
    const QList<test::DrawnRow> rows = test::DrawRows(names, {0});
    QCOMPARE(rows.size(), names.size());
    for (const test::DrawnRow &row : rows) {
        QVERIFY2(row.face, qPrintable(row.family));
        QVERIFY2(!row.face->psName.isEmpty(), qPrintable(row.family));
    }
    // The built-in character table shows that very face all the same, from
    // a renderer: the window's Qt still does not know it, and the window
    // never mapped its file.
    QString other;
    for (const QString &family : names)
        if (other.isEmpty() && !known.contains(family))
            other = family;
    QVERIFY(!other.isEmpty());
    const std::optional<DrawnFace> drawn = test::DrawnFaceOf(other);
    QVERIFY(drawn);
    {
        CharTable table(other, drawn, m_layer->installed());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QTRY_VERIFY_WITH_TIMEOUT(!table.grid()->searching(), 20000);
        QVERIFY(!table.grid()->failed());
        QVERIFY(table.grid()->characters().size() > 1000);
        QTRY_VERIFY_WITH_TIMEOUT(table.grid()->cellDrawn(0), 20000);
        table.grid()->verticalScrollBar()->setValue(table.grid()->verticalScrollBar()->maximum());
        const int last = int(table.grid()->characters().size()) - 1;
        QTRY_VERIFY_WITH_TIMEOUT(table.grid()->cellDrawn(last), 20000);
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Gui")); // the list is what it seems
        QVERIFY2(!mapped.contains(QFile::encodeName(drawn->file)), qPrintable(drawn->file));
        QVERIFY(!QFontDatabase::families().contains(other));
    }

    QCOMPARE(test::DrawnFaceOf(QStringLiteral("Glyph Nirgends")), std::nullopt);
}

void TestFontLayer::lifetimesOneAfterAnother()
{
    const int threads = threadCount();
    FcConfig *installed = FcConfigGetCurrent();
    for (int round = 0; round < 2; ++round) {
        FontLayer layer;
        QVERIFY(layer.fontconfigStarted(10000));
        QCOMPARE(layer.installed(), installed);
        QList<qint64> renderers;
        {
            const FontLayer::InApplication inApplication(layer);
            QVERIFY(FcConfigGetCurrent() != installed);
            layer.awaitQtFonts();
            QCOMPARE(layer.screenFontNames(), kFamilies);
            QCOMPARE(layer.families().family({QStringLiteral("Glyph Zwei")}), QStringLiteral("Glyph Zwei"));
            QTRY_VERIFY_WITH_TIMEOUT(!(renderers = layer.renderers().processIds()).isEmpty(), 10000);
        }
        // Ended with the application: Qt is back on every font, and the
        // renderers are gone, not left to a loop that may not run again.
        QCOMPARE(FcConfigGetCurrent(), installed);
        for (qint64 pid : renderers)
            QVERIFY2(reaped(pid), qPrintable(QStringLiteral("renderer %1, round %2").arg(pid).arg(round)));
    }
    QCOMPARE(threadCount(), threads);
}

int main(int argc, char **argv)
{
    test::FontFixture fixture(kFonts);
    std::unique_ptr<FontLayer> layer;
    if (fixture.ok())
        layer = std::make_unique<FontLayer>();
    QApplication app(argc, argv);
    TestFontLayer tc(fixture, layer.get());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_fontlayer.moc"
