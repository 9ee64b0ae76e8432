// What gucharmap is told, checked against Pango itself (the pangoface helper
// asks libpango as gucharmap does) over every family this machine has: the
// description names a family gucharmap's box lists, at 20 points, and
// resolves to the very face the list draws for that family.

#include "catalogue/fonttable.h"
#include "desktop/charmapfont.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;

namespace {

struct PangoFace {
    bool listed = false;
    double size = 0;
    QString file, psName, head;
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
        out.append({f[0] == "1", f[1].toDouble(), QString::fromUtf8(f[2]), QString::fromUtf8(f[4]),
                    QString::fromLatin1(f[5])});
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
        QCOMPARE(CharmapDescription(family, FcConfigGetCurrent()), std::optional<QString>(description));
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
        QCOMPARE(CharmapDescription(family, FcConfigGetCurrent()), std::nullopt);
    }

    // Every family of the installed set: Pango must land on the face Qt draws.
    void everyFamilyResolvesToTheDrawnFace()
    {
        const QStringList families = ScreenFontNames(FcConfigGetCurrent());
        QVERIFY2(families.contains(QStringLiteral("DejaVu Sans")), "Debian: fonts-dejavu-core");
        QStringList handed, described;
        QStringList builtIn;
        DrawnFaces renderer;
        for (const QString &f : families) {
            if (const auto d = CharmapDescription(f, renderer, FcConfigGetCurrent())) {
                handed << f;
                described << *d;
            } else {
                builtIn << f;
            }
        }
        QString error;
        const QList<PangoFace> pango = askPango(described, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(pango.size(), described.size());

        QStringList wrong;
        for (qsizetype i = 0; i < handed.size(); ++i) {
            const PangoFace &p = pango[i];
            const QRawFont qt = QRawFont::fromFont(ListFace(handed[i]));
            const QString qtHead = QString::fromLatin1(qt.fontTable("head").toHex());
            QString why;
            if (!p.listed)
                why = QStringLiteral("family not in gucharmap's box");
            else if (p.size != CharmapPointSize)
                why = QStringLiteral("size %1").arg(p.size);
            else if (qtHead.isEmpty() ? !sameOutlines(qt, QRawFont(p.file, 200))
                                      : p.head != qtHead)
                why = QStringLiteral("Pango draws %1 (%2)").arg(p.file, p.psName);
            if (!why.isEmpty())
                wrong << handed[i] + QStringLiteral(" -> ") + described[i] + QStringLiteral(": ") + why;
        }
        qInfo("%lld of %lld families handed to gucharmap, %lld to the built-in table: %s",
              qlonglong(handed.size()), qlonglong(families.size()), qlonglong(builtIn.size()),
              qPrintable(builtIn.join(QStringLiteral("; "))));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 20).join(u'\n')));
        // The built-in table is the exception, not the rule.
        QVERIFY2(builtIn.size() * 10 < families.size(), qPrintable(builtIn.mid(0, 40).join(u'\n')));
    }
};

QTEST_MAIN(TestCharmapFont)
#include "tst_charmapfont.moc"
