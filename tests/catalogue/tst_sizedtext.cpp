// Lines drawn at one size from a face loaded at another must look as if the
// face had been loaded at that size: same glyphs, same places, same underline
// and strike-out. Compared pixel by pixel with QPainter::drawText, in real
// fonts from a private fontconfig set, on a plain and on a scaled painter;
// also with the face loaded from its file (FaceFiles), where bold and italic
// are the family's own styles where it has them and synthetic where not.

#include "fontfixture.h"

#include "catalogue/render/facefiles.h"
#include "catalogue/render/sizedtext.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::FontFixture;
using glyphora::test::FontSpec;

namespace {

const QList<FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Probe Sans")},
    {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("Probe Serif")},
    {QStringLiteral("DejaVuSerif-Bold.ttf"), QStringLiteral("Probe Serif")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Probe Mono")},
    {QStringLiteral("DejaVuSansMono-Bold.ttf"), QStringLiteral("Probe \u00d6lmono")},
};

constexpr int kLoadedAt = 18;
// Faces loaded from their files load at a size nothing else here loads at,
// so Qt holds no face for them from drawText.
constexpr int kFileLoadedAt = 17;

enum Style { Plain = 0, Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

QFont fontOf(const QString &family, int pixelSize, int style)
{
    QFont f(family);
    f.setFamilies({family});
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setPixelSize(pixelSize);
    f.setBold(style & Bold);
    f.setItalic(style & Italic);
    f.setUnderline(style & Underline);
    f.setStrikeOut(style & StrikeOut);
    return f;
}

// What a line looks like: where ink is, and how much of it.
struct Ink {
    QRect box;
    int pixels = 0;
};

Ink inkOf(const QImage &img)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if (qGray(line[x]) < 160) {
                ink.box |= QRect(x, y, 1, 1);
                ++ink.pixels;
            }
    }
    return ink;
}

// Pixels that are clearly darker in one image than in the other.
int mismatches(const QImage &a, const QImage &b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(la[x]) - qGray(lb[x])) > 96)
                ++n;
    }
    return n;
}

template <typename Paint>
QImage render(QSize size, qreal scale, Paint &&paint)
{
    QImage img(size * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(scale, scale);
    p.setPen(Qt::black);
    paint(p);
    return img;
}

} // namespace

class TestSizedText : public QObject
{
    Q_OBJECT
public:
    explicit TestSizedText(const FontFixture &fx) : m_fx(fx) {}

private slots:
    void initTestCase();
    void drawsAsIfLoadedAtThatSize_data();
    void drawsAsIfLoadedAtThatSize();
    void linesAcrossFacesStayInOneRow();
    void emptyAndHugeLines();
    void facesListedAsFontconfigListsThem_data();
    void facesListedAsFontconfigListsThem();

private:
    const FontFixture &m_fx;
    FaceFiles m_files;
};

void TestSizedText::initTestCase()
{
    if (!m_fx.ok())
        QFAIL(qPrintable(m_fx.error()));
    QCOMPARE(QFontInfo(fontOf(QStringLiteral("Probe Serif"), 12, Plain)).family(),
             QStringLiteral("Probe Serif"));
}

void TestSizedText::drawsAsIfLoadedAtThatSize_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("style");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fromFile");
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Pairs the face kerns, and a mark placed on its letter.
    const QString kerned = QStringLiteral("AVATAR To Wa y\u0302 LT");
    const struct {
        const char *family;
        QList<int> sizes;
        int style;
        const QString &text;
    } rows[] = {
        {"Probe Sans", {1, 3, 5, 9, 13, 24, 48, 96}, Plain, sample},
        {"Probe Sans", {2, 11, 30, 72}, Plain, kerned},
        {"Probe Serif", {4, 16, 40}, Bold, sample},
        {"Probe Serif", {7, 20, 64}, Bold | Italic, kerned},
        {"Probe Sans", {3, 12, 27, 60}, Underline | StrikeOut, sample},
        {"Probe Mono", {6, 18, 36}, Italic | Underline, sample},
    };
    for (const auto &r : rows)
        for (int px : r.sizes)
            for (qreal scale : {1.0, 2.0})
                QTest::addRow("%s %d px style %d x%g %s", r.family, px, r.style, scale,
                              r.text == sample ? "sample" : "kerned")
                    << QString::fromLatin1(r.family) << px << r.style << scale << r.text << false;
    // From the file: Probe Serif has a bold file, the others only their
    // regular one, so Qt synthesises the rest.
    const struct {
        const char *family;
        QList<int> sizes;
        int style;
        const QString &text;
    } fileRows[] = {
        {"Probe Sans", {3, 9, 13, 24, 48}, Plain, sample},
        {"Probe Sans", {11, 30}, Plain, kerned},
        {"Probe Sans", {5, 16, 40}, Bold, sample},
        {"Probe Sans", {12, 27}, Italic | Underline | StrikeOut, sample},
        {"Probe Serif", {4, 16, 40}, Bold, kerned},
        {"Probe Serif", {7, 20}, Bold | Italic, sample},
        {"Probe Mono", {6, 18, 36}, Italic, sample},
    };
    for (const auto &r : fileRows)
        for (int px : r.sizes)
            for (qreal scale : {1.0, 2.0})
                QTest::addRow("from file: %s %d px style %d x%g %s", r.family, px, r.style, scale,
                              r.text == sample ? "sample" : "kerned")
                    << QString::fromLatin1(r.family) << px << r.style << scale << r.text << true;
}

void TestSizedText::drawsAsIfLoadedAtThatSize()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(int, style);
    QFETCH(qreal, scale);
    QFETCH(QString, text);
    QFETCH(bool, fromFile);

    const QSize size(pixelSize * int(text.size()) + 40, 2 * pixelSize + 20);
    const QPointF origin(5, pixelSize + 8);
    const QImage direct = render(size, scale, [&](QPainter &p) {
        p.setFont(fontOf(family, pixelSize, style));
        p.drawText(origin, text);
    });
    SizedText sized;
    const QFont loaded = fontOf(
        family, SizedText::LoadPixelSize(pixelSize, fromFile ? kFileLoadedAt : kLoadedAt), style);
    if (fromFile) {
        QCOMPARE(loaded.pixelSize(), kFileLoadedAt);
        const auto [file, index] = m_files.fileFor(loaded);
        QVERIFY2(file.startsWith(m_fx.fontDir().toUtf8()), file.constData());
        QCOMPARE(index, 0);
        FcConfig *const installed = FcConfigGetCurrent();
        bool loadedInOther = false;
        m_files.load(loaded, [&] {
            loadedInOther = FcConfigGetCurrent() != installed;
            (void)QFontMetricsF(loaded).ascent();
        });
        QVERIFY(loadedInOther);
        QCOMPARE(FcConfigGetCurrent(), installed);
        QCOMPARE(QFontInfo(loaded).family(), family);
    }
    const auto runs = sized.runs(loaded, text, pixelSize);
    QVERIFY(runs);
    QVERIFY(!runs->isEmpty());
    for (const QGlyphRun &run : *runs)
        QCOMPARE(run.rawFont().pixelSize(), qreal(pixelSize));
    const QImage drawn = render(size, scale, [&](QPainter &p) { SizedText::Draw(p, origin, *runs); });

    const Ink want = inkOf(direct), got = inkOf(drawn);
    QVERIFY2(want.pixels > 0, "drawText left no ink");
    const int slack = int(std::ceil(scale));
    const auto near = [&](int a, int b) { return std::abs(a - b) <= slack; };
    QVERIFY2(near(got.box.left(), want.box.left()) && near(got.box.right(), want.box.right())
                 && near(got.box.top(), want.box.top())
                 && near(got.box.bottom(), want.box.bottom()),
             qPrintable(QStringLiteral("ink at %1,%2 %3x%4, drawText's at %5,%6 %7x%8")
                            .arg(got.box.x()).arg(got.box.y()).arg(got.box.width())
                            .arg(got.box.height()).arg(want.box.x()).arg(want.box.y())
                            .arg(want.box.width()).arg(want.box.height())));
    // Kerning rounds a little differently; whole glyphs out of place do not.
    const int off = mismatches(direct, drawn);
    QVERIFY2(off <= want.pixels / 25 + 2,
             qPrintable(QStringLiteral("%1 of %2 ink pixels differ").arg(off).arg(want.pixels)));
}

// A name in a face without some of its characters borrows them from others:
// the runs of the other faces continue where the first leaves off.
void TestSizedText::linesAcrossFacesStayInOneRow()
{
    QFont merging(QStringLiteral("Probe Mono"));
    merging.setFamilies({QStringLiteral("Probe Mono")});
    merging.setPixelSize(kLoadedAt);
    const QString text = QStringLiteral("Mono \u2200x \u03a9\u2207 Mono");
    for (int px : {5, 14, 40}) {
        SizedText sized;
        const auto runs = sized.runs(merging, text, px);
        QVERIFY(runs);
        const QPointF origin(4, px + 6);
        const QSize size(px * int(text.size()) + 30, 2 * px + 16);
        QFont direct = merging;
        direct.setPixelSize(px);
        const QImage want = render(size, 1, [&](QPainter &p) {
            p.setFont(direct);
            p.drawText(origin, text);
        });
        const QImage got = render(size, 1, [&](QPainter &p) { SizedText::Draw(p, origin, *runs); });
        const Ink a = inkOf(want), b = inkOf(got);
        QVERIFY(a.pixels > 0);
        QVERIFY2(std::abs(a.box.right() - b.box.right()) <= 1,
                 qPrintable(QStringLiteral("%1 px: line ends at %2, drawText's at %3")
                                .arg(px).arg(b.box.right()).arg(a.box.right())));
        QVERIFY2(mismatches(want, got) <= a.pixels / 25 + 2, qPrintable(QString::number(px)));
    }
}

void TestSizedText::emptyAndHugeLines()
{
    SizedText sized;
    const QFont loaded = fontOf(QStringLiteral("Probe Sans"), kLoadedAt, Underline);
    const auto empty = sized.runs(loaded, QString(), 9);
    QVERIFY(empty);
    QVERIFY(empty->isEmpty());
    // As large as the list draws: the glyphs fall outside a small image and
    // the underline crosses it.
    const auto huge = sized.runs(loaded, QStringLiteral("Ag"), 12000);
    QVERIFY(huge);
    QCOMPARE(huge->size(), 1);
    QCOMPARE(huge->front().rawFont().pixelSize(), 12000.0);
    const QImage img = render(QSize(200, 200), 1, [&](QPainter &p) {
        SizedText::Draw(p, QPointF(0, 100), *huge);
    });
    QVERIFY(inkOf(img).pixels > 0);
    // The same request again is the cached one.
    const auto again = sized.runs(loaded, QStringLiteral("Ag"), 12000);
    QVERIFY(again);
    QCOMPARE(again->front().positions(), huge->front().positions());
}

void TestSizedText::facesListedAsFontconfigListsThem_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("faces");
    QTest::newRow("two files") << QStringLiteral("Probe Serif") << 2;
    QTest::newRow("case and blanks") << QStringLiteral("pRoBe  sErIf") << 2;
    QTest::newRow("no blanks") << QStringLiteral("probesans") << 1;
    QTest::newRow("letters beyond ASCII, folded") << QStringLiteral("PROBE \u00f6LMONO") << 1;
    QTest::newRow("a prefix only") << QStringLiteral("Probe") << 0;
    QTest::newRow("empty") << QString() << 0;
}

// The faces looked up in the index are those FcFontList gives for the name.
void TestSizedText::facesListedAsFontconfigListsThem()
{
    QFETCH(QString, family);
    QFETCH(int, faces);
    const QByteArray name = family.toUtf8();
    const auto fileOf = [](const FcPattern *p) {
        FcChar8 *file = nullptr;
        int index = -1;
        FcPatternGetString(p, FC_FILE, 0, &file);
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        return QString::fromUtf8(reinterpret_cast<const char *>(file)) + u'#' + QString::number(index);
    };
    QStringList want, got;
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
    FcObjectSet *os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet *set = FcFontList(nullptr, pat, os);
    for (int i = 0; set && i < set->nfont; ++i)
        want << fileOf(set->fonts[i]);
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    for (const FcPattern *p : m_files.listed(name))
        got << fileOf(p);
    want.sort();
    got.sort();
    QCOMPARE(want.size(), faces);
    QCOMPARE(got, want);
}

// Slight hinting, as Debian's desktops have it (10-hinting-slight.conf).
GLYPHORA_TEST_MAIN_WITH_FONTS_AND_RULES(
    TestSizedText, kFonts,
    "<match target=\"pattern\"><edit name=\"hintstyle\" mode=\"append\">"
    "<const>hintslight</const></edit></match>\n")
#include "tst_sizedtext.moc"
