// Dark themes: text on the top panel's fixed grey stays dark, and the list's
// red band stays readable on a dark list, red still, while a light list keeps
// the pure red. Measured as WCAG 2 contrast, on what is drawn.

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "controls/contrast.h"
#include "desktop/launcher.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"
#include "palettes.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QListView>
#include <QTest>

using namespace glyphora;

namespace {

// Stands for the ground of the whole top panel: the role colours and the drawn pixels below are
// both measured against it, so it has to equal what the panel really paints.
const QColor kGrey(192, 192, 192);

using glyphora::test::DarkPalette;

// The pixel of rect that stands out most from ground: the text's own colour.
QColor ink(const QImage &img, const QRect &rect, const QColor &ground)
{
    // Starts from the ground itself at 1:1, the lowest ratio there is. A rectangle with nothing
    // drawn in it therefore returns ground, and the caller measures 1:1 and fails instead of
    // passing by accident.
    QColor best = ground;
    double most = 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const double r = ContrastRatio(c, ground);
            if (r > most) {
                most = r;
                best = c;
            }
        }
    return best;
}

// Where a control draws its caption, in its parent's coordinates: not its
// frame or its box, which the style draws in colours of its own.
QRect captionArea(QWidget *w)
{
    // Enough for a label, which has no box or push-button frame; the branch below replaces it for
    // buttons.
    QRect r = w->contentsRect();
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        QStyleOptionButton opt;
        // initFrom() takes over state, palette and rectangle but not the caption, which has to be
        // set by hand before the style is asked.
        opt.initFrom(b);
        opt.text = b->text();
        const QStyle::SubElement e = qobject_cast<QCheckBox *>(w)      ? QStyle::SE_CheckBoxContents
                                     : qobject_cast<QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                                       : QStyle::SE_PushButtonContents;
        // Two pixels less on each side keep frame lines that touch the contents out of the
        // measurement.
        r = w->style()->subElementRect(e, &opt, w).adjusted(2, 2, -2, -2);
    }
    // pos() counts from the direct parent, so the result fits a picture of the panel only for
    // controls that sit directly on it.
    return r.translated(w->pos());
}

// Reports success without starting a process, so the window can be given a launcher at no risk to
// the test machine.
class NoLaunch : public Launcher
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
};

} // namespace

class TestDarkTheme : public QObject
{
    Q_OBJECT
    NoLaunch launcher;
    // Outlives every window the test opens.
    FontLayer fontLayer;

    // The caller owns the window. It is not waited for here: a test that needs it exposed has to
    // wait itself, as band() does.
    std::unique_ptr<Hauptform> openWith(const QPalette &palette)
    {
        // Set before the window is built, and for the whole application: it stays in force after
        // the test, so each test that opens a window chooses its palette anew.
        QApplication::setPalette(palette);
        const QStringList names = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("DejaVu Serif"), QStringLiteral("DejaVu Sans Condensed")};
        // names is captured by value because the window may call the source after this function
        // has returned.
        auto form = std::make_unique<Hauptform>(
            fontLayer, Hauptform::Sources{[names] { return std::make_unique<NamedFontTable>(names); },
                               [] { return std::make_unique<NamedFontTable>(); }},
            &launcher);
        form->load();
        form->show();
        return form;
    }

private slots:
    void ratios_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // WCAG divides the lighter luminance plus 0.05 by the darker plus 0.05: 1.05 / 0.05 = 21.
        // For red on white it is 1.05 / (0.2126 + 0.05), just under 4.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same") << QColor(10, 200, 30) << QColor(10, 200, 30) << 1.0;
        QTest::newRow("white on the panel's grey") << QColor(Qt::white) << kGrey << 1.82;
        QTest::newRow("red on white") << QColor(255, 0, 0) << QColor(Qt::white) << 4.0;
    }
    void ratios()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to two places, hence the tolerance.
        QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(ContrastRatio(a, b))));
        QCOMPARE(ContrastRatio(a, b), ContrastRatio(b, a));
    }

    void panelTextStaysDark()
    {
        const auto form = openWith(DarkPalette());
        QWidget *panel = form->findChild<QWidget *>(QStringLiteral("SSPanel1"));
        QVERIFY(panel);
        const QImage shot = panel->grab().toImage();
        for (const char *name : {"Label1", "Label2", "prop1", "prop2", "prop3", "prop4", "ScreenFonts",
                                 "PrinterFonts", "Command5", "Command2"}) {
            QWidget *w = panel->findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(w, name);
            // Both are measured, since a style may draw in another colour than the palette role
            // names, and then the role alone would prove nothing.
            const QColor role = w->palette().color(w->foregroundRole());
            const QColor drawn = ink(shot, captionArea(w), kGrey);
            qInfo("%s: text %s, %.2f:1 on the grey; drawn %s, %.2f:1", name, qPrintable(role.name()),
                  ContrastRatio(role, kGrey), qPrintable(drawn.name()), ContrastRatio(drawn, kGrey));
            QVERIFY2(ContrastRatio(role, kGrey) >= ReadableContrast, name);
            QVERIFY2(ContrastRatio(drawn, kGrey) >= ReadableContrast, name);
        }
    }

    void band_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark list") << true;
        QTest::newRow("light list") << false;
    }
    void band()
    {
        QFETCH(bool, dark);
        QPalette light;
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Text, Qt::black);
        const auto form = openWith(dark ? DarkPalette() : light);
        QListView *v = form->Schriften()->view();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QImage shot = v->viewport()->grab().toImage();
        const QColor ground = v->palette().color(QPalette::Base);
        const QRect row2 = v->visualRect(v->model()->index(2, 0)); // even index, not selected
        // Smoothed glyph edges lie between text and ground, so the pixel furthest from the ground
        // is the text colour proper.
        const QColor drawn = ink(shot, row2, ground);
        qInfo("band drawn %s on %s: %.2f:1", qPrintable(drawn.name()), qPrintable(ground.name()),
              ContrastRatio(drawn, ground));
        // The stored colour stays pure red under both palettes; what is adapted for a dark list is
        // only the drawing.
        QCOMPARE(*form->Schriften()->ItemForeColor(2), QColor(255, 0, 0)); // as written
        if (dark) {
            QVERIFY(ContrastRatio(drawn, ground) >= ReadableContrast);
            // The margin of 60 tells a lightened red from a grey or white that would pass the
            // contrast check too: (255, 120, 120) leads by 135, white by 0.
            QVERIFY2(drawn.red() > drawn.green() + 60 && drawn.red() > drawn.blue() + 60,
                     qPrintable(drawn.name())); // still red
        } else {
            QCOMPARE(drawn, QColor(255, 0, 0));
        }
    }
};

QTEST_MAIN(TestDarkTheme)
#include "tst_darktheme.moc"
