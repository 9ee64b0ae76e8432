// What gucharmap is told, checked against Pango itself (the pangoface helper
// asks libpango as gucharmap does) over every family this machine has, in
// the four styles: the description names a family gucharmap's box lists, at
// 20 points, and resolves to the very face the list's renderers drew the
// family's row in.

#include "catalogue/fonttable.h"
#include "desktop/charmapfont.h"
#include "desktop/chartable.h"
#include "drawnrow.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::DrawnFaceOf;
using glyphora::test::DrawnRow;
using glyphora::test::DrawRows;

namespace {

struct PangoFace {
    bool listed = false;
    double size = 0;
    QString file;
    int index = 0;
    QString psName, head;
};

// One line of pangoface's answer per description, in order.
QList<PangoFace> askPango(const QStringList &descriptions, QString *error)
{
    QProcess helper;
    helper.start(QStringLiteral(GLYPHORA_PANGOFACE), {});
    if (!helper.waitForStarted(10000)) {
        *error = QStringLiteral("pangoface did not start");
        return {};
    }
    helper.write((descriptions.join(u'\n') + u'\n').toUtf8());
    helper.closeWriteChannel();
    if (!helper.waitForFinished(240000) || helper.exitCode() != 0) {
        *error = QStringLiteral("pangoface failed: ") + QString::fromLocal8Bit(helper.readAllStandardError());
        return {};
    }
    QList<PangoFace> out;
    for (const QByteArray &line : helper.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() < 6)
            continue;
        out.append({f[0] == "1", f[1].toDouble(), QString::fromUtf8(f[2]), f[3].toInt(),
                    QString::fromUtf8(f[4]), QString::fromLatin1(f[5])});
    }
    return out;
}

// Whether two faces draw the same glyphs: for a face Qt loads from a format
// without sfnt tables (Type 1), whose twin in OpenType Pango loads instead.
bool sameOutlines(QRawFont a, QRawFont b)
{
    a.setPixelSize(200);
    b.setPixelSize(200);
    // The first characters both hold: a symbol face holds no letters.
    QString probe;
    for (char32_t c = 0x21; c < 0x3000 && probe.size() < 12; ++c)
        if (a.supportsCharacter(c) && b.supportsCharacter(c))
            probe += QChar(c);
    const QList<quint32> ga = a.glyphIndexesForString(probe), gb = b.glyphIndexesForString(probe);
    if (probe.size() < 8 || ga.size() != gb.size())
        return false;
    // Converted outlines differ in how curves are split, not in where they run.
    const QList<QPointF> aa = a.advancesForGlyphIndexes(ga), ab = b.advancesForGlyphIndexes(gb);
    for (qsizetype i = 0; i < ga.size(); ++i) {
        const QRectF ra = a.pathForGlyph(ga[i]).boundingRect(), rb = b.pathForGlyph(gb[i]).boundingRect();
        const QPointF d1 = ra.topLeft() - rb.topLeft(), d2 = ra.bottomRight() - rb.bottomRight();
        if (std::max({std::abs(d1.x()), std::abs(d1.y()), std::abs(d2.x()), std::abs(d2.y())}) > 1.0
            || std::abs(aa[i].x() - ab[i].x()) > 0.5)
            return false;
    }
    return true;
}

// A face without sfnt tables (Type 1), which Pango does not load: its twin
// in OpenType stands in.
bool withoutTables(const DrawnFace &face)
{
    return face.index == 0 && QRawFont(face.file, 20).fontTable("head").isEmpty();
}

} // namespace

class TestCharmapFont : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QStringLiteral(GLYPHORA_PANGOFACE).isEmpty())
            QFAIL("the Pango helper was not built (Debian: libpango1.0-dev)");
    }

    void knownFaces_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("description");
        QTest::newRow("plain") << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Sans, 20");
        QTest::newRow("width in the family string")
            << QStringLiteral("DejaVu Sans Condensed") << QStringLiteral("DejaVu Sans, Semi-Condensed 20");
        QTest::newRow("light weight in the family string")
            << QStringLiteral("Noto Kufi Arabic Thin") << QStringLiteral("Noto Kufi Arabic, Thin 20");
        QTest::newRow("black") << QStringLiteral("Noto Kufi Arabic Black")
                               << QStringLiteral("Noto Kufi Arabic, Heavy 20");
        QTest::newRow("ends in a number") << QStringLiteral("D050000L") << QStringLiteral("D050000L, 20");
    }
    void knownFaces()
    {
        QFETCH(QString, family);
        QFETCH(QString, description);
        if (!ScreenFontNames(FcConfigGetCurrent()).contains(family))
            QFAIL(qPrintable(family + QStringLiteral(" is not installed (Debian: fonts-dejavu-core, "
                                                     "fonts-noto-core, fonts-urw-base35)")));
        const std::optional<DrawnFace> face = DrawnFaceOf(family);
        QVERIFY(face);
        QCOMPARE(CharmapDescription(family, face, FcConfigGetCurrent()), std::optional<QString>(description));
    }

    void notShowable_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("   ");
        QTest::newRow("comma") << QStringLiteral("Komma, Test");
        QTest::newRow("not installed") << QStringLiteral("Keine Solche Schrift");
    }
    void notShowable()
    {
        QFETCH(QString, family);
        QCOMPARE(CharmapDescription(family, DrawnFaceOf(family), FcConfigGetCurrent()), std::nullopt);
        // Not even with a face the list drew.
        QCOMPARE(CharmapDescription(family, DrawnFaceOf(QStringLiteral("DejaVu Sans")), FcConfigGetCurrent()),
                 std::nullopt);
    }
    void noFaceNoDescription()
    {
        QCOMPARE(CharmapDescription(QStringLiteral("DejaVu Sans"), std::nullopt, FcConfigGetCurrent()), std::nullopt);
    }

    // Every family of the installed set in the four styles: Pango must land
    // on the face the row was drawn in, the same file and index.
    void everyRowHandsOverItsDrawnFace()
    {
        const QStringList families = ScreenFontNames(FcConfigGetCurrent());
        QVERIFY2(families.contains(QStringLiteral("DejaVu Sans")), "Debian: fonts-dejavu-core");
        const QList<DrawnRow> rows = DrawRows(families);
        QCOMPARE(rows.size(), families.size() * 4);
        QList<DrawnRow> handed, toTable;
        QStringList described, builtIn, failed;
        for (const DrawnRow &row : rows) {
            if (!row.face) {
                failed << row.family + QStringLiteral("/%1").arg(row.style);
            } else if (const auto d = CharmapDescription(row.family, row.face, FcConfigGetCurrent())) {
                handed << row;
                described << *d;
            } else {
                builtIn << row.family + QStringLiteral("/%1").arg(row.style);
                toTable << row;
            }
        }
        // This machine's fonts are sound: a row that failed is the renderer's fault.
        QVERIFY2(failed.size() * 100 < rows.size(), qPrintable(failed.mid(0, 40).join(u'\n')));
        QString error;
        const QList<PangoFace> pango = askPango(described, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pango.size(), described.size());

        QStringList wrong;
        for (qsizetype i = 0; i < handed.size(); ++i) {
            const PangoFace &p = pango[i];
            const DrawnFace &drawn = *handed[i].face;
            QString why;
            if (!p.listed)
                why = QStringLiteral("family not in gucharmap's box");
            else if (p.size != CharmapPointSize)
                why = QStringLiteral("size %1").arg(p.size);
            else if ((p.file != drawn.file || p.index != drawn.index)
                     && !(withoutTables(drawn) && sameOutlines(QRawFont(drawn.file, 200), QRawFont(p.file, 200))))
                why = QStringLiteral("Pango draws %1:%2 (%3), the row %4:%5")
                          .arg(p.file).arg(p.index).arg(p.psName, drawn.file).arg(drawn.index);
            if (!why.isEmpty())
                wrong << handed[i].family + QStringLiteral("/%1 -> ").arg(handed[i].style) + described[i]
                        + QStringLiteral(": ") + why;
        }
        qInfo("%lld of %lld rows handed to gucharmap, %lld to the built-in table, %lld failed: %s; failed: %s",
              qlonglong(handed.size()), qlonglong(rows.size()), qlonglong(builtIn.size()),
              qlonglong(failed.size()), qPrintable(builtIn.mid(0, 40).join(QStringLiteral("; "))),
              qPrintable(failed.mid(0, 40).join(QStringLiteral("; "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("%1 wrong:\n").arg(wrong.size())
                                             + wrong.mid(0, 40).join(u'\n')));
        // The rest the built-in table shows, from a renderer of its own that
        // shows nothing unless it loads that very face.
        QStringList refused;
        for (const DrawnRow &row : std::as_const(toTable)) {
            CharTable table(row.family, row.face, FcConfigGetCurrent());
            if (!QTest::qWaitFor([&] { return !table.grid()->searching(); }, 20000) || table.grid()->failed()
                || table.grid()->characters().empty())
                refused << row.family + QStringLiteral("/%1: ").arg(row.style) + table.statusText();
        }
        QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
        // The built-in table is the exception, not the rule.
        QVERIFY2(builtIn.size() * 10 < rows.size(), qPrintable(builtIn.mid(0, 40).join(u'\n')));
    }
};

QTEST_MAIN(TestCharmapFont)
#include "tst_charmapfont.moc"
