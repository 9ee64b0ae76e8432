// A row's picture as a renderer draws it, here in this process. The face
// checked is the one Qt loads for the row's style, with the glyphs Qt shaped:
// a family whose style Qt draws from a broken face, or whose letters reach
// broken glyphs only through substitution, is answered as failed before
// anything is drawn. A sound face looks exactly as QPainter::drawText draws
// the lines, on plain and scaled pictures, underline and strike-out included,
// with the settings a per-face fontconfig rule gives it.

#include "fontfixture.h"
#include "hostilefixture.h"

#include "catalogue/render/rowpicture.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <private/qfont_p.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace glyphora;
using namespace glyphora::test;

namespace {

const QStringList kHostile = {QStringLiteral("badwidth"), QStringLiteral("badbold"), QStringLiteral("ccmp"),
                              QStringLiteral("blank")};

// Renamed copies; DejaVu itself is there too, for a family of several styles.
const QList<FontSpec> kFonts = {
    {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Probe Sans")},
    {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Probe Mono")},
    // Listed by fontconfig as "Probe Neu" (a scan rule): Qt, given the file,
    // reads the name in it.
    {QStringLiteral("DejaVuSerifCondensed.ttf"), QStringLiteral("Probe Alt")},
};

enum Style { Plain = 0, Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

const QString kSample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

QFont fontOf(const QString &family, int px, int style)
{
    QFont f(family);
    f.setFamilies({family});
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setPixelSize(px);
    f.setBold(style & Bold);
    f.setItalic(style & Italic);
    f.setUnderline(style & Underline);
    f.setStrikeOut(style & StrikeOut);
    return f;
}

// A request as the list sends it for an item of pixel size px.
RenderRequest requestOf(const QString &family, int px, int style, qreal dpr, const QString &name)
{
    RenderRequest r;
    r.id = 7;
    r.font = fontOf(family, px, style);
    r.style = style & 3;
    r.name = name;
    r.sample = kSample;
    r.devicePixelRatio = dpr;
    r.lineHeight = std::ceil(px * 1.25);
    r.left = 14;
    r.baseline = 2 + std::round(0.8 * r.lineHeight);
    r.slice = QRectF(0, 0, 28 + px * 0.9 * kSample.size(), 2 * r.lineHeight + 4);
    r.renderSizes = {18, 64};
    r.outlineSizes = {12000};
    return r;
}

struct Picture {
    RenderAnswer answer;
    QImage image; // the white ink as drawn
    bool untouched = false;
};

// What the picture memory holds before a request: not what any drawing leaves.
constexpr uchar kUnwritten = 0x5a;

} // namespace

class TestRowPicture : public QObject
{
    Q_OBJECT
public:
    TestRowPicture(const HostileFonts &hostile, const FontFixture &fx, ProcessFonts &qt)
        : m_hostile(hostile), m_fx(fx), m_qt(qt), m_picture(qt)
    {
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_hostile.ok(), qPrintable(m_hostile.error()));
        QVERIFY2(m_fx.ok(), qPrintable(m_fx.error()));
        m_picture.prepare();
    }

    void facesQtDrawsAreChecked_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("nameDrawn");
        QTest::addColumn<bool>("inked");
        QTest::newRow("sound") << QStringLiteral("Probe Sans") << int(Plain) << true << true << true;
        QTest::newRow("sound bold") << QStringLiteral("DejaVu Serif") << int(Bold) << true << true << true;
        // Qt takes the broken Bold Condensed for bold, weight before width.
        // (Every letter of these is one glyph: symbols, not a name.)
        QTest::newRow("regular beside a broken bold condensed")
            << QStringLiteral("Schmal Kaputt") << int(Plain) << true << false << true;
        QTest::newRow("broken bold condensed, bold")
            << QStringLiteral("Schmal Kaputt") << int(Bold) << false << false << false;
        QTest::newRow("broken bold condensed, bold italic")
            << QStringLiteral("Schmal Kaputt") << int(Bold | Italic) << false << false << false;
        QTest::newRow("regular beside a broken bold")
            << QStringLiteral("Fett Kaputt") << int(Italic) << true << false << true;
        QTest::newRow("broken bold") << QStringLiteral("Fett Kaputt") << int(Bold) << false << false << false;
        QTest::newRow("broken glyphs reached by ccmp")
            << QStringLiteral("Ersetzt") << int(Plain) << false << false << false;
        QTest::newRow("letters substituted by spaces")
            << QStringLiteral("Leer") << int(Plain) << true << false << false;
    }
    void facesQtDrawsAreChecked()
    {
        QFETCH(QString, family);
        QFETCH(int, style);
        QFETCH(bool, drawn);
        QFETCH(bool, nameDrawn);
        QFETCH(bool, inked);
        const Picture pic = draw(requestOf(family, 27, style, 1.0, family));
        QCOMPARE(pic.answer.id, quint64(7));
        if (!drawn) {
            QVERIFY2(!pic.answer.failure.isEmpty(), "drawn from a broken face");
            QVERIFY2(pic.untouched, "the picture was written to");
            return;
        }
        QVERIFY2(pic.answer.failure.isEmpty(), qPrintable(pic.answer.failure));
        QCOMPARE(pic.answer.nameDrawn, nameDrawn);
        QVERIFY(!pic.answer.colour);
        QVERIFY(pic.answer.sampleWidth > 27 * 10);
        QVERIFY(!pic.untouched);
        // The sample's half of the picture has ink, unless its letters have none.
        QCOMPARE(inkIn(pic.image, pic.image.height() / 2) > 100, inked);
    }

    void drawnAsDrawTextDraws_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("px");
        QTest::addColumn<int>("style");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QString>("name");
        // Pairs the face kerns, and a mark placed on its letter.
        const QString kerned = QStringLiteral("AVATAR To Wa y\u0302 LT");
        const struct {
            const char *family;
            QList<int> sizes;
            int style;
        } rows[] = {
            {"Probe Sans", {3, 9, 17, 40, 70}, Plain},
            {"DejaVu Serif", {15, 24}, Plain},
            {"DejaVu Serif", {11, 30}, Bold},
            {"DejaVu Serif", {13, 20}, Bold | Italic},
            {"Probe Sans", {12, 33}, Underline | StrikeOut},
            {"Probe Mono", {14, 19}, Italic | Underline},
        };
        for (const auto &r : rows)
            for (int px : r.sizes)
                for (qreal dpr : {1.0, 2.0})
                    QTest::addRow("%s %d px style %d x%g", r.family, px, r.style, dpr)
                        << QString::fromLatin1(r.family) << px << r.style << dpr << kerned;
        // Right to left within a line that runs left to right, as drawText
        // orders it.
        const QString mixed = QStringLiteral("\u05e9\u05dc\u05d5\u05dd Probe 12 \u0627\u0628\u062c Sans");
        for (qreal dpr : {1.0, 2.0})
            QTest::addRow("mixed directions x%g", dpr) << QStringLiteral("Probe Sans") << 16 << int(Underline) << dpr
                                                         << mixed;
    }
    void drawnAsDrawTextDraws()
    {
        QFETCH(QString, family);
        QFETCH(int, px);
        QFETCH(int, style);
        QFETCH(qreal, dpr);
        QFETCH(QString, name);
        const RenderRequest r = requestOf(family, px, style, dpr, name);
        // Given only the families drawn, Qt knows this one once a picture
        // of it gave Qt its files.
        if (m_qt.lean()) {
            (void)draw(r);
            QFontCache::instance()->clear();
        }
        // Qt loads its own face first, with every font of the set current;
        // then the picture loads it anew.
        QImage want(int(std::ceil(r.slice.width() * dpr)), int(std::ceil(r.slice.height() * dpr)),
                    QImage::Format_ARGB32_Premultiplied);
        double nameWidth = 0;
        {
            const QFont own = fontOf(family, px, style);
            want.fill(Qt::transparent);
            want.setDevicePixelRatio(dpr);
            QPainter p(&want);
            p.translate(-r.slice.topLeft());
            p.setClipRect(r.slice);
            p.setPen(Qt::white);
            p.setFont(own);
            p.drawText(QPointF(r.left, r.baseline), name);
            p.drawText(QPointF(r.left, r.baseline + r.lineHeight), kSample);
            nameWidth = QFontMetricsF(own).horizontalAdvance(name);
        }
        QFontCache::instance()->clear();
        const Picture pic = draw(r);
        QFontCache::instance()->clear();
        QVERIFY2(pic.answer.failure.isEmpty(), qPrintable(pic.answer.failure));
        QVERIFY(pic.answer.nameDrawn);
        QCOMPARE(pic.image.size(), want.size());
        QVERIFY(inkIn(want, 0) > 0);
        int differ = 0, most = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x) {
                const int d = std::abs(qAlpha(want.pixel(x, y)) - qAlpha(pic.image.pixel(x, y)));
                differ += d > 0;
                most = std::max(most, d);
            }
        QVERIFY2(differ == 0, qPrintable(QStringLiteral("%1 of %2 pixels differ, by up to %3")
                                             .arg(differ).arg(want.width() * want.height()).arg(most)));
        QVERIFY2(std::abs(pic.answer.nameWidth - nameWidth) < 0.5,
                 qPrintable(QStringLiteral("name ends at %1, drawText's at %2").arg(pic.answer.nameWidth).arg(nameWidth)));
    }

    // A family whose files carry another name than fontconfig lists it by:
    // Qt given only its files does not find it, and the row fails rather
    // than being drawn in a face Qt holds for another family.
    void renamedByARule()
    {
        QVERIFY(draw(requestOf(QStringLiteral("Probe Sans"), 20, Plain, 1.0, QStringLiteral("Probe"))).answer.failure.isEmpty());
        const Picture pic = draw(requestOf(QStringLiteral("Probe Neu"), 20, Plain, 1.0, QStringLiteral("Probe Neu")));
        if (!m_qt.lean()) {
            QVERIFY2(pic.answer.failure.isEmpty(), qPrintable(pic.answer.failure));
            QVERIFY(pic.answer.nameDrawn);
            return;
        }
        QVERIFY(!pic.answer.failure.isEmpty());
        QVERIFY2(pic.untouched, "the picture was written to");
    }

    // A colour bitmap face beyond its largest strike (109 pixels per em for
    // Noto Color Emoji) is scaled up by Qt itself, as drawText draws it.
    void colourBeyondItsStrike()
    {
        if (!QFile::exists(kNotoColorEmoji))
            QFAIL("needs fonts-noto-color-emoji");
        const QString emoji = QStringLiteral("\U0001F600");
        RenderRequest r = requestOf(QStringLiteral("Noto Color Emoji"), 300, Plain, 1.0, emoji);
        r.sample = emoji;
        r.slice.setWidth(400);
        const Picture pic = draw(r);
        QVERIFY2(pic.answer.failure.isEmpty(), qPrintable(pic.answer.failure));
        QVERIFY(pic.answer.colour);
        QRect colour;
        for (int y = 0; y < pic.image.height(); ++y)
            for (int x = 0; x < pic.image.width(); ++x)
                if (qAlpha(pic.image.pixel(x, y)) > 128)
                    colour |= QRect(x, y, 1, 1);
        // Two faces, one above the other, each nearly as wide as the size.
        QVERIFY2(colour.width() > 250 && colour.height() > 500,
                 qPrintable(QStringLiteral("colour over %1x%2").arg(colour.width()).arg(colour.height())));
    }

    // Text as rows may hold it: nothing, nothing but spaces, a name of a
    // thousand characters at a size where most of it lies outside the picture.
    void linesOfAnyLength()
    {
        for (const QString &name : {QString(), QStringLiteral("   "), QString(1000, u'W')}) {
            RenderRequest r = requestOf(QStringLiteral("Probe Sans"), 300, Plain, 1.0, name);
            r.slice = QRectF(0, 0, 400, 2 * r.lineHeight);
            const Picture pic = draw(r);
            QVERIFY2(pic.answer.failure.isEmpty(), qPrintable(pic.answer.failure));
            QCOMPARE(pic.answer.nameDrawn, name.trimmed().size() > 0);
        }
    }

private:
    Picture draw(const RenderRequest &r)
    {
        const qint64 capacity = qint64(8) << 20;
        auto pixels = std::make_unique<uchar[]>(size_t(capacity));
        std::memset(pixels.get(), kUnwritten, size_t(capacity));
        Picture pic;
        pic.answer = m_picture.draw(r, pixels.get(), capacity);
        pic.untouched = std::all_of(pixels.get(), pixels.get() + capacity, [](uchar b) { return b == kUnwritten; });
        if (pic.answer.width > 0 && pic.answer.height > 0)
            pic.image = QImage(pixels.get(), pic.answer.width, pic.answer.height, pic.answer.width * 4,
                               QImage::Format_ARGB32_Premultiplied)
                            .copy();
        return pic;
    }

    // Pixels with ink from line y down.
    static int inkIn(const QImage &img, int from)
    {
        int n = 0;
        for (int y = from; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qAlpha(img.pixel(x, y)) > 128;
        return n;
    }

    const HostileFonts &m_hostile;
    const FontFixture &m_fx;
    const ProcessFonts &m_qt;
    RowPicture m_picture;
};

int main(int argc, char **argv)
{
    const HostileFonts hostile(kHostile);
    // Slight hinting, as Debian's desktops have it, and full hinting for one
    // face only: a face loaded with another face's settings shows.
    QByteArray rules = "<match target=\"pattern\"><edit name=\"hintstyle\" mode=\"append\">"
                       "<const>hintslight</const></edit></match>\n"
                       "<match target=\"font\"><test name=\"family\"><string>DejaVu Serif</string></test>"
                       "<test name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
                       "<edit name=\"hintstyle\" mode=\"assign\"><const>hintfull</const></edit></match>\n";
    rules += "<match target=\"scan\"><test name=\"family\"><string>Probe Alt</string></test>"
             "<edit name=\"family\" mode=\"assign\" binding=\"same\"><string>Probe Neu</string></edit></match>\n";
    rules += "<dir>" + DejaVuDir.toUtf8() + "</dir>\n";
    // Of its folder, only the colour emoji.
    const QByteArray emoji = QFile::encodeName(kNotoColorEmoji);
    const QByteArray noto = QFile::encodeName(QFileInfo(kNotoColorEmoji).path());
    rules += "<dir>" + noto + "</dir><selectfont><rejectfont><glob>" + noto + "/*</glob></rejectfont>"
             "<acceptfont><glob>" + emoji + "</glob></acceptfont></selectfont>\n";
    for (const QString &kind : kHostile)
        rules += "<dir>" + QDir(hostile.dir()).filePath(kind + QStringLiteral("/fonts")).toUtf8() + "</dir>\n";
    const FontFixture fixture(kFonts, rules);
    // As the renderer process starts: Qt given only the families drawn.
    ProcessFonts qt;
    if (qEnvironmentVariableIsSet("GLYPHORA_TEST_WITHOUT_FONTS") && !qt.startWithoutFonts())
        qFatal("no configuration without fonts");
    QGuiApplication app(argc, argv);
    TestRowPicture tc(hostile, fixture, qt);
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_rowpicture.moc"
