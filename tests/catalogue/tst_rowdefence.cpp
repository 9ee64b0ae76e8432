// What no font may do to the list: make rows vanish or grow past the view
// through the list's own font, get its glyphs drawn before FreeType has passed
// them, or have a name shaped further than a row can show.

#include "hostilefixture.h"

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/facevetter.h"
#include "catalogue/render/fontitemdelegate.h"
#include "catalogue/render/rowrenderer.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QTest>

#include <cmath>

using namespace glyphora;
using glyphora::test::HostileFonts;

namespace {

HostileFonts *g_fonts;

QStringList kinds()
{
    QStringList k = {QStringLiteral("tall"), QStringLiteral("flat"), QStringLiteral("absurd"),
                     QStringLiteral("nested20"), QStringLiteral("blank")};
    if (QFile::exists(glyphora::test::kNotoColorEmoji))
        k << QStringLiteral("colour");
    return k;
}

QStyleOptionViewItem optionFor(const FontList &list, int row, int width)
{
    const QListView *view = list.view();
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.widget = view;
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
    opt.palette.setColor(QPalette::Text, Qt::black);
    const QSize hint = view->itemDelegate()->sizeHint(opt, view->model()->index(row, 0));
    opt.rect = QRect(0, 0, width, hint.height());
    return opt;
}

// Pixels far from white in the rows of image from top to bottom.
int ink(const QImage &image, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            n += qRed(c) + qGreen(c) + qBlue(c) < 3 * 160;
        }
    return n;
}

// On the list's own font.
bool waitForVerdict(FontList &list, const QString &family)
{
    return QTest::qWaitFor([&] { return list.vetter()->verdict(family) != nullptr; }, 20000);
}

// On an item's face.
bool waitForPicture(FontList &list, const QString &family)
{
    return QTest::qWaitFor([&] { return list.renderer()->shown(family).has_value(); }, 20000);
}

} // namespace

class TestRowDefence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(g_fonts && g_fonts->ok(), g_fonts ? qPrintable(g_fonts->error()) : "no fonts"); }

    void rowHeights_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        for (const char *family : {"Hohe Zeile", "Flache Zeile", "MS Sans Serif", "DejaVu Sans"})
            for (int pt : {1, 20, 200, 32767})
                QTest::addRow("%s at %d pt", family, pt) << QString::fromLatin1(family) << pt;
    }
    // Whatever line the list's font claims, two lines take between two and
    // four times the size (plus the padding).
    void rowHeights()
    {
        QFETCH(QString, family);
        QFETCH(int, points);
        FontLayer fontLayer;
        FontList list(fontLayer);
        QFont own(family);
        own.setFamilies({family, QStringLiteral("Sans Serif")});
        own.setPointSizeF(13.5);
        list.setListFont(own);
        QVERIFY(waitForVerdict(list, family));
        list.AddItem(MakeItemText(QStringLiteral("DejaVu Sans")));
        list.setItemFontName(0, QStringLiteral("DejaVu Sans"));
        list.setItemFontSize(0, points);
        const int height = optionFor(list, 0, 400).rect.height();
        const double px = std::clamp(points * 96.0 / 72.0, 1.0, 12000.0);
        const int whole = std::max(1, int(std::lround(px)));
        QVERIFY2(height >= 2 * whole + 4 && height <= int(std::ceil(4.0 * whole)) + 4,
                 qPrintable(QStringLiteral("%1 px rows at %2 px").arg(height).arg(whole)));
    }

    void faceDrawnOnlyOncePassed_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("sample");
        // What a screen reader hears of the row beside the name.
        QTest::addColumn<QString>("description");
        QTest::newRow("passed") << "DejaVu Sans" << 20 << true << QString();
        QTest::newRow("fails: render error") << "Verschachtelt 20" << 20 << false
                                             << QStringLiteral("Kann nicht gezeigt werden");
        // Shaped, its letters are all spaces: the name shows in the list's font.
        QTest::newRow("no ink once shaped") << "Leer" << 20 << false << QStringLiteral("Symbolschrift");
        // The digits' pictures (after 26 letters it lacks), scaled up from the
        // 109-pixel strike; pictures for letters, so its name is not drawn in it.
        QTest::newRow("colour bitmaps beyond their strike") << "Farbbild" << 90 << true
                                                            << QStringLiteral("Symbolschrift");
    }
    // Before its verdict a row shows its name in the list's font and no
    // sample; after it, the sample only if the face passed.
    void faceDrawnOnlyOncePassed()
    {
        QFETCH(QString, face);
        QFETCH(int, points);
        QFETCH(bool, sample);
        if (face == u"Farbbild" && !QFile::exists(glyphora::test::kNotoColorEmoji))
            QFAIL("needs fonts-noto-color-emoji");
        FontLayer fontLayer;
        FontList list(fontLayer);
        // Rows are measured in the list's own font once it has passed: its
        // verdicts first, so that both paints lay the row out alike.
        QVERIFY(QTest::qWaitFor([&] { return list.vetter()->idle(); }, 20000));
        list.AddItem(MakeItemText(face));
        list.setItemFontName(0, face);
        list.setItemFontSize(0, points);
        const auto paint = [&] {
            const int width = points * 100;
            QStyleOptionViewItem opt = optionFor(list, 0, width);
            QImage image(width, opt.rect.height(), QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            list.view()->itemDelegate()->paint(&p, opt, list.view()->model()->index(0, 0));
            return image;
        };
        const QImage before = paint();
        QVERIFY(!list.renderer()->shown(face)); // asked now, answered later
        const int half = before.height() / 2;
        QVERIFY(ink(before, 0, half) > 20);
        QCOMPARE(ink(before, half, before.height()), 0);
        QVERIFY(waitForPicture(list, face));
        const QImage after = paint();
        QVERIFY(ink(after, 0, half) > 20);
        QCOMPARE(ink(after, half, after.height()) > 20, sample);
        QFETCH(QString, description);
        QCOMPARE(list.view()->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 description);
    }

    // A row in sight is painted again when its face's verdict comes in.
    void verdictRepaintsRow()
    {
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } paints;
        FontLayer fontLayer;
        FontList list(fontLayer);
        // The list's own font first, so that its verdicts repaint nothing later.
        QVERIFY(QTest::qWaitFor([&] { return list.vetter()->idle(); }, 20000));
        const QString face = QStringLiteral("Hohe Zeile");
        list.AddItem(MakeItemText(face));
        list.setItemFontName(0, face);
        list.resize(500, 300);
        list.view()->viewport()->installEventFilter(&paints);
        int atVerdict = -1;
        connect(list.renderer(), &RowRenderer::drawn, this, [&](const QString &family) {
            if (family == face)
                atVerdict = paints.count;
        });
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(waitForPicture(list, face));
        QVERIFY(atVerdict > 0);
        QVERIFY(QTest::qWaitFor([&] { return paints.count > atVerdict; }, 5000));
    }

    void visibleName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("kept");
        const QString huge(1000000, u'x');
        QTest::newRow("short name") << QStringLiteral("DejaVu Sans") << 27.0 << 600 << 11;
        // What a tenth of the size per character fills, and 32 more.
        QTest::newRow("million at 20 pt") << huge << 27.0 << 810 << 332;
        QTest::newRow("million at 32767 pt") << huge << 12000.0 << 810 << 32;
        QTest::newRow("million in no width") << huge << 27.0 << 0 << 32;
        QTest::newRow("million at 1 px: the ceiling") << huge << 1.0 << 810 << 1024;
        // A character outside the BMP is never split.
        QTest::newRow("pair at the cut") << (QString(31, u'a') + QStringLiteral("\U0001F600") + QString(9, u'b'))
                                         << 12000.0 << 810 << 31;
    }
    void visibleName()
    {
        QFETCH(QString, name);
        QFETCH(double, pixelSize);
        QFETCH(int, width);
        QFETCH(int, kept);
        const QString shown = FontItemDelegate::VisibleName(name, pixelSize, width);
        QCOMPARE(shown.size(), kept);
        QVERIFY(name.startsWith(shown));
    }
};

int main(int argc, char **argv)
{
    const QStringList kKinds = kinds();
    HostileFonts fonts(kKinds);
    g_fonts = &fonts;
    if (fonts.ok()) {
        // One set with all of them: their families differ.
        QByteArray conf = "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>/usr/share/fonts/truetype/dejavu</dir>\n";
        for (const QString &k : kKinds)
            conf += "  <dir>" + QFile::encodeName(fonts[k].file.section(u'/', 0, -2)) + "</dir>\n";
        conf += "  <cachedir>" + QFile::encodeName(fonts.dir()) + "/cache</cachedir>\n</fontconfig>\n";
        QFile f(fonts.dir() + QStringLiteral("/all.conf"));
        if (f.open(QIODevice::WriteOnly) && f.write(conf) == conf.size()) {
            f.close();
            qputenv("FONTCONFIG_FILE", QFile::encodeName(f.fileName()));
        }
    }
    QApplication app(argc, argv);
    TestRowDefence t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_rowdefence.moc"
