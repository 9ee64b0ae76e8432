// The built-in character table on faces that take font programs down, and
// with a renderer that dies under it: the table says so in German and the
// window goes on; what it asks a renderer, and is answered, survives the wire.

#include "catalogue/render/cellprotocol.h"
#include "catalogue/render/cellrenderer.h"
#include "desktop/chartable.h"
#include "hostilefixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

#include <csignal>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::HostileFonts;

namespace {

const QString kCannot = QStringLiteral("Die Schrift „%1“ kann nicht gezeigt werden.");

// The face as a row drawn in it would name it: here straight from the file,
// as if the row's own glyphs had passed.
DrawnFace faceOf(const QString &file)
{
    DrawnFace f;
    f.file = file;
    return f;
}

// Whether the window's event loop answers within ms, again and again.
bool answers(int times, int ms)
{
    for (int i = 0; i < times; ++i) {
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        QElapsedTimer t;
        t.start();
        while (!ran && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!ran)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A table on h's face, shown; its renderer lists the face where listed.
std::unique_ptr<CharTable> openOn(const test::HostileFont &h, bool listed = true)
{
    if (listed)
        qputenv("FONTCONFIG_FILE", h.fontsConf.toLocal8Bit());
    auto table = std::make_unique<CharTable>(h.family, faceOf(h.file), nullptr);
    qunsetenv("FONTCONFIG_FILE");
    table->show();
    if (!QTest::qWaitForWindowExposed(table.get()))
        return {};
    return table;
}

} // namespace

class TestCharTable : public QObject
{
    Q_OBJECT
    HostileFonts hostile{{QStringLiteral("nested20"), QStringLiteral("chain5000"), QStringLiteral("good"),
                          QStringLiteral("colour")}};

private slots:
    void initTestCase()
    {
        if (!hostile.ok())
            QFAIL(qPrintable(hostile.error() + QStringLiteral(" (Debian: python3-fonttools, fonts-noto-color-emoji)")));
    }

    void hostileFaceFailsTheTableNotTheWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("composites nested 20 deep") << QStringLiteral("nested20");
        QTest::newRow("a chain of 5,000 composites") << QStringLiteral("chain5000");
    }
    void hostileFaceFailsTheTableNotTheWindow()
    {
        QFETCH(QString, kind);
        const test::HostileFont h = hostile[kind];
        // The renderer the table starts lists the hostile face.
        const auto table = openOn(h);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->failed(), 20000);
        QCOMPARE(table->statusText(), kCannot.arg(h.family));
        QVERIFY(table->grid()->characters().empty());
        QVERIFY(!table->grid()->searching());
        QVERIFY(answers(10, 500));
        // Painted: the message, in the window's own font.
        QVERIFY(!table->grid()->viewport()->grab().isNull());
    }

    // The same kind of font, well formed: drawn, which is what makes the
    // failures above the renderer's refusal and not a table that never draws.
    void soundFaceIsDrawn()
    {
        const test::HostileFont h = hostile[QStringLiteral("good")];
        const auto table = openOn(h);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(!table->grid()->searching(), 20000);
        QVERIFY(!table->grid()->failed());
        const auto &chars = table->grid()->characters();
        QVERIFY(std::find(chars.begin(), chars.end(), U'A') != chars.end());
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->cellDrawn(int(chars.size()) - 1), 20000);
    }

    // A face with colours of its own keeps them in its cells.
    void colourFaceKeepsItsColours()
    {
        const test::HostileFont h = hostile[QStringLiteral("colour")];
        const auto table = openOn(h);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(!table->grid()->searching(), 20000);
        QVERIFY(!table->grid()->failed());
        const auto &chars = table->grid()->characters();
        const int smiley = int(std::find(chars.begin(), chars.end(), U'\U0001F600') - chars.begin());
        QVERIFY(smiley < int(chars.size()));
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->cellDrawn(smiley), 20000);
        const QImage shot = table->grid()->viewport()->grab(table->grid()->cellRect(smiley)).toImage();
        int coloured = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
            }
        QVERIFY2(coloured > 20, qPrintable(QString::number(coloured)));
    }

    void rendererThatDiesFailsTheTable()
    {
        const test::HostileFont h = hostile[QStringLiteral("good")];
        const auto table = openOn(h);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->renderer()->processId() > 0, 20000);
        QVERIFY(::kill(pid_t(table->grid()->renderer()->processId()), SIGSEGV) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->failed(), 20000);
        QCOMPARE(table->statusText(), kCannot.arg(h.family));
        QVERIFY(answers(10, 500));
    }

    // Stopped between requests: the next one, cells scrolled into view,
    // runs past its deadline.
    void rendererThatHangsFailsTheTable()
    {
        // DejaVu, which every kind's configuration lists: more blocks than a view.
        test::HostileFont h = hostile[QStringLiteral("good")];
        h.family = QStringLiteral("DejaVu Sans");
        h.file = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        const auto table = openOn(h);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(!table->grid()->searching(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->cellDrawn(0), 20000);
        const qint64 pid = table->grid()->renderer()->processId();
        QVERIFY(::kill(pid_t(pid), SIGSTOP) == 0);
        QScrollBar *bar = table->grid()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->failed(), 20000);
        QCOMPARE(table->statusText(), kCannot.arg(h.family));
        QVERIFY(answers(10, 500));
        ::kill(pid_t(pid), SIGCONT);
    }

    // A face fontconfig does not list where the renderer runs: not another
    // face in its place.
    void unlistedFaceIsNoneOther()
    {
        const test::HostileFont h = hostile[QStringLiteral("good")];
        const auto table = openOn(h, false);
        QVERIFY(table);
        QTRY_VERIFY_WITH_TIMEOUT(table->grid()->failed(), 20000);
        QCOMPARE(table->statusText(), kCannot.arg(h.family));
    }

    void wireFormat()
    {
        const CellFace face{QStringLiteral("Tab\tund, Komma"), 3, QStringLiteral("/tmp/a b\tc.ttc"), 7};
        const auto chars = DecodeChars(EncodeChars({9, face, 0x41, 0x4041}));
        QVERIFY(chars);
        QCOMPARE(chars->id, 9u);
        QCOMPARE(chars->face, face);
        QCOMPARE(chars->from, char32_t(0x41));
        QCOMPARE(chars->to, char32_t(0x4041));
        CharsAnswer listed{9, {}, 27.5, {0x20, 0x21, 0x22, 0x41, 0x10FFFD}};
        const auto back = DecodeListed(EncodeListed(listed));
        QVERIFY(back);
        QCOMPARE(back->lineHeight, 27.5);
        QVERIFY(back->chars == listed.chars);
        CellsRequest cells;
        cells.id = 4;
        cells.face = face;
        cells.devicePixelRatio = 1.5;
        cells.chars = {0x41, 0x1F600};
        const auto cellsBack = DecodeCells(EncodeCells(cells));
        QVERIFY(cellsBack);
        QCOMPARE(cellsBack->face, face);
        QVERIFY(cellsBack->chars == cells.chars);
        QCOMPARE(cellsBack->devicePixelRatio, 1.5);
        const auto drawn = DecodeCellsDrawn(EncodeCellsDrawn({4, {}, true, 640, 640}));
        QVERIFY(drawn && drawn->colour && drawn->width == 640);
    }

    void wireRefuses_data()
    {
        QTest::addColumn<QByteArray>("line");
        const QByteArray f = CellFace{QStringLiteral("F"), 0, QStringLiteral("/f.ttf"), 0}.family.toUtf8().toBase64();
        const QByteArray file = QByteArray("/f.ttf").toBase64();
        QTest::newRow("slice too long") << "chars\t1\t" + f + "\t0\t" + file + "\t0\t0\t4001\n";
        QTest::newRow("backwards") << "chars\t1\t" + f + "\t0\t" + file + "\t0\t50\t40\n";
        QTest::newRow("beyond Unicode") << "chars\t1\t" + f + "\t0\t" + file + "\t0\t10ffff\t110001\n";
        QTest::newRow("no file") << "chars\t1\t" + f + "\t0\t\t0\t0\t10\n";
        QTest::newRow("style 4") << "chars\t1\t" + f + "\t4\t" + file + "\t0\t0\t10\n";
        QTest::newRow("listed out of order") << QByteArray("listed\t1\t\t20\t41,40\n");
        QTest::newRow("listed beyond Unicode") << QByteArray("listed\t1\t\t20\t10fffe-110000\n");
        QTest::newRow("listed more than a slice") << QByteArray("listed\t1\t\t20\t0-4000\n");
        QTest::newRow("listed no height") << QByteArray("listed\t1\t\tnan\t41\n");
        QTest::newRow("cells too many columns") << "cells\t1\t" + f + "\t0\t" + file + "\t0\t22\t40\t257\t1\t41\n";
        QTest::newRow("cells zero ratio") << "cells\t1\t" + f + "\t0\t" + file + "\t0\t22\t40\t16\t0\t41\n";
        QTest::newRow("cells beyond Unicode") << "cells\t1\t" + f + "\t0\t" + file + "\t0\t22\t40\t16\t1\t110000\n";
        QTest::newRow("picture beyond the memory") << QByteArray("celled\t1\t\t1\t65536\t65536\n");
        QTest::newRow("cut short") << QByteArray("celled\t1\t\t0\n");
    }
    void wireRefuses()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!DecodeChars(line) && !DecodeListed(line) && !DecodeCells(line) && !DecodeCellsDrawn(line));
    }
};

QTEST_MAIN(TestCharTable)
#include "tst_chartable.moc"
