// Where CenterForm puts a window: centred on the screen, except that a tall
// window on a low screen goes to the top. All lengths in twips.

#include "controls/centerform.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

using namespace glyphora;

// Checks the placement arithmetic with plain numbers, then its effect on a real widget, then the
// conversion from twips to whole pixels. Qt Test runs each _data slot before the slot it is named
// after and calls that slot once per row, so the rows hold the cases and the test bodies only
// fetch and compare.
class TestCenterForm : public QObject
{
    Q_OBJECT
private slots:
    void position_data();
    void position();
    void placesAWidgetOnItsScreen();
    void twipsToPixels_data();
    void twipsToPixels();
};

void TestCenterForm::position_data()
{
    // Column names and types must match the QFETCH lines in position(), which looks them up by
    // name at run time.
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<QSizeF>("window");
    QTest::addColumn<QPointF>("topLeft");

    QTest::newRow("half the screen: a quarter in") << QSizeF(19200, 14400) << QSizeF(9600, 7200)
                                                   << QPointF(4800, 3600);
    // This row and the next two pin both limits: the top rule needs a window at least 8000 high
    // and a screen at most 9500 high. One twip off either limit centres again, (9501 - 8000) / 2 =
    // 750.5.
    QTest::newRow("8000 high on 9500: top 20") << QSizeF(12000, 9500) << QSizeF(6000, 8000)
                                               << QPointF(3000, 20);
    QTest::newRow("8000 high on 9501: centred") << QSizeF(12000, 9501) << QSizeF(6000, 8000)
                                                << QPointF(3000, 750.5);
    QTest::newRow("7999 high on 9500: centred") << QSizeF(12000, 9500) << QSizeF(6000, 7999)
                                                << QPointF(3000, 750.5);
    QTest::newRow("7999 high on a low screen: centred") << QSizeF(9600, 7200) << QSizeF(4800, 7999)
                                                        << QPointF(2400, -399.5);
    QTest::newRow("larger than the screen: negative") << QSizeF(19200, 14400) << QSizeF(30000, 20000)
                                                      << QPointF(-5400, -2800);
    // The top rule changes only the vertical place; across, the window stays centred, (12000 -
    // 15000) / 2 = -1500.
    QTest::newRow("larger than a low screen: top 20, left negative")
        << QSizeF(12000, 9000) << QSizeF(15000, 10000) << QPointF(-1500, 20);
    QTest::newRow("the main window on 1024 x 768") << QSizeF(15360, 11520) << QSizeF(8265, 7095)
                                                   << QPointF(3547.5, 2212.5);
    QTest::newRow("the main window on 640 x 480") << QSizeF(9600, 7200) << QSizeF(8265, 8100)
                                                  << QPointF(667.5, 20);
}

void TestCenterForm::position()
{
    QFETCH(QSizeF, screen);
    QFETCH(QSizeF, window);
    QFETCH(QPointF, topLeft);
    QCOMPARE(CenterPosition(screen, window), topLeft);
}

// Offscreen windows have no frame, so the outer size is the widget's own.
void TestCenterForm::placesAWidgetOnItsScreen()
{
    QWidget w;
    w.resize(300, 200);
    CenterForm(w);
    const QRect screen = w.screen()->geometry();
    // The screen's own corner is added because a screen need not begin at 0,0. At 200 pixels, or
    // 3000 twips, the widget is too low for the top rule.
    QCOMPARE(w.pos(), screen.topLeft() + QPoint((screen.width() - 300) / 2, (screen.height() - 200) / 2));
}

// Both windows are laid out with this rounding: half a pixel goes away from zero.
void TestCenterForm::twipsToPixels_data()
{
    QTest::addColumn<double>("twips");
    QTest::addColumn<int>("pixels");
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("under half a pixel") << 7.0 << 0;
    QTest::newRow("half a pixel") << 7.5 << 1;
    QTest::newRow("the main window's width") << 8175.0 << 545;
    // At 15 twips to the pixel this is 236.5, which rounds up to 237.
    QTest::newRow("centred on 1024 x 768") << 3547.5 << 237;
    QTest::newRow("negative half") << -7.5 << -1;
    QTest::newRow("negative") << -5400.0 << -360;
}

void TestCenterForm::twipsToPixels()
{
    QFETCH(double, twips);
    QFETCH(int, pixels);
    QCOMPARE(TwipsToPixels(twips), pixels);
}

QTEST_MAIN(TestCenterForm)

#include "tst_centerform.moc"
