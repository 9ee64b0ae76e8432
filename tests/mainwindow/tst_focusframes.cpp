// The keyboard focus can be seen on every control: each control in turn gets
// the focus by Tab (and the find box by Ctrl+F), the screen is grabbed from
// the X server, and the line the focus adds round the control is measured
// against the ground it stands on: 3:1 at least (WCAG 2's non-text
// contrast), on all four sides, in a light, a dark and a high-contrast
// palette. No control moves or changes size for it.

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "controls/contrast.h"
#include "controls/focusframe.h"
#include "desktop/launcher.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"
#include "palettes.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <algorithm>

using namespace glyphora;

namespace {

class NoLaunch : public Launcher
{
public:
    bool startDetached(const QString &, const QStringList &) override { return true; }
};

using glyphora::test::DarkPalette;
using glyphora::test::HighContrastPalette;

void xkey(const QString &keys)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    QTest::qWait(150);
    QCoreApplication::processEvents();
}

// The screen as the X server shows it.
QImage screenShot()
{
    QCoreApplication::processEvents();
    QTest::qWait(100);
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// Where the focus line goes: the control, or the frame that holds the list.
QWidget *frameTarget(QWidget *focused, Hauptform &form)
{
    if (focused == form.Schriften()->view())
        return form.findChild<QWidget *>(QStringLiteral("Picture1"));
    return focused;
}

QRect onScreen(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// The colour most pixels just outside rect have: the ground round the control.
QColor groundRound(const QImage &img, const QRect &rect)
{
    QHash<QRgb, int> count;
    const QRect out = rect.adjusted(-1, -1, 1, 1);
    for (int x = out.left(); x <= out.right(); ++x) {
        ++count[img.pixel(x, out.top())];
        ++count[img.pixel(x, out.bottom())];
    }
    for (int y = out.top(); y <= out.bottom(); ++y) {
        ++count[img.pixel(out.left(), y)];
        ++count[img.pixel(out.right(), y)];
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor::fromRgb(best);
}

struct Measure {
    double coverage = 0; // of the side least covered by the focus line
    double contrast = 0; // the line's lowest contrast where it covers
};

// Along each side of rect, a position counts as framed when one of the two
// pixels next to the edge, inside, stands out from the ground by 3:1 and
// (with a picture without the focus to compare) changed with the focus.
Measure measure(const QImage &focused, const QImage *unfocused, const QRect &rect, const QColor &ground)
{
    Measure m{1, 21};
    // contrast 0: some side has no line at all
    const auto framed = [&](int x, int y, double &low) {
        const QColor c = QColor::fromRgb(focused.pixel(x, y));
        const double r = ContrastRatio(c, ground);
        if (r < FocusFrameContrast || (unfocused && unfocused->pixel(x, y) == focused.pixel(x, y)))
            return false;
        low = std::min(low, r);
        return true;
    };
    for (int side = 0; side < 4; ++side) {
        const bool horizontal = side < 2;
        const int length = horizontal ? rect.width() : rect.height();
        int hits = 0;
        double low = 21;
        for (int i = 0; i < length; ++i) {
            bool any = false;
            for (int d = 0; d < 2 && !any; ++d) {
                const int x = horizontal ? rect.left() + i : (side == 2 ? rect.left() + d : rect.right() - d);
                const int y = horizontal ? (side == 0 ? rect.top() + d : rect.bottom() - d) : rect.top() + i;
                any = framed(x, y, low);
            }
            hits += any;
        }
        m.coverage = std::min(m.coverage, double(hits) / std::max(1, length));
        m.contrast = hits ? std::min(m.contrast, low) : 0;
    }
    return m;
}

} // namespace

class TestFocusFrames : public QObject
{
    Q_OBJECT
    NoLaunch launcher;

private slots:
    void colourChoice_data()
    {
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<QColor>("expected");
        const QColor fusionBlue(48, 140, 198), grey(192, 192, 192);
        QTest::newRow("highlight on a light window") << fusionBlue << QColor(Qt::black) << QColor(239, 239, 239) << fusionBlue;
        QTest::newRow("highlight too faint on the grey panel: its text") << fusionBlue << QColor(Qt::black) << grey
                                                                          << QColor(Qt::black);
        QTest::newRow("neither: black on light") << QColor(200, 200, 200) << QColor(180, 180, 180) << grey
                                                 << QColor(Qt::black);
        QTest::newRow("neither: white on dark") << QColor(60, 60, 60) << QColor(70, 70, 70) << QColor(53, 53, 53)
                                                << QColor(Qt::white);
    }
    void colourChoice()
    {
        QFETCH(QColor, highlight);
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        QFETCH(QColor, expected);
        QCOMPARE(FocusFrameColor(highlight, text, ground), expected);
    }

    void everyControlShowsItsFocus_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << QApplication::style()->standardPalette();
        QTest::newRow("dark") << DarkPalette();
        QTest::newRow("high contrast") << HighContrastPalette();
    }
    void everyControlShowsItsFocus()
    {
        QFETCH(QPalette, palette);
        QApplication::setPalette(palette);
        const QStringList names = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono"),
                                   QStringLiteral("DejaVu Serif")};
        FontLayer fontLayer;
        Hauptform form(fontLayer, Hauptform::Sources{[names] { return std::make_unique<NamedFontTable>(names); },
                                          [] { return std::make_unique<NamedFontTable>(); }},
                       &launcher);
        form.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form, 20000));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form, 20000));
        QTRY_VERIFY(form.Schriften()->view()->hasFocus());
        QHash<QWidget *, QRect> geometry;
        for (QWidget *w : form.findChildren<QWidget *>())
            geometry.insert(w, w->geometry());

        // Each control without the focus first: the list's own with the
        // focus one step on.
        const QImage atStart = screenShot();
        xkey(QStringLiteral("Tab"));
        const QImage listAway = screenShot();
        xkey(QStringLiteral("shift+Tab"));

        QStringList failures, figures;
        const int controls = 13; // the Tab chain, back to the list
        for (int step = 0; step <= controls; ++step) {
            if (step < controls)
                xkey(QStringLiteral("Tab"));
            else
                xkey(QStringLiteral("ctrl+f"));
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            QWidget *target = frameTarget(focused, form);
            const QImage shot = screenShot();
            const bool isList = focused == form.Schriften()->view();
            const bool isBox = qobject_cast<QLineEdit *>(focused) && focused->objectName() == u"FindBox";
            // The find box exists only while it has the focus: against the ground alone.
            const QImage *before = isBox ? nullptr : isList ? &listAway : &atStart;
            const QRect rect = onScreen(target);
            const QColor ground = groundRound(before ? *before : shot, rect);
            const Measure m = measure(shot, before, rect, ground);
            figures << QStringLiteral("%1 %2:1 (%3 %)")
                           .arg(focused->objectName())
                           .arg(m.contrast, 0, 'f', 2)
                           .arg(int(m.coverage * 100));
            if (m.coverage < 0.9)
                failures << QStringLiteral("%1: the focus line covers %2 % of a side at 3:1 to %3")
                                .arg(focused->objectName())
                                .arg(int(m.coverage * 100))
                                .arg(ground.name());
            for (auto it = geometry.cbegin(); it != geometry.cend(); ++it)
                if (it.key()->geometry() != it.value())
                    failures << QStringLiteral("%1 moved with %2 focused").arg(it.key()->objectName(), focused->objectName());
        }
        qInfo("%s", qPrintable(figures.join(QStringLiteral(", "))));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestFocusFrames)
#include "tst_focusframes.moc"
