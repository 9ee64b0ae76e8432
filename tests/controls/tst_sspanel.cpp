// The raised panel's click: the left button reports it, the others do not.

#include "controls/sspanel.h"

#include <QSignalSpy>
#include <QTest>

using namespace glyphora;

// Sends one synthetic click per row to a shown panel and counts the clicked signals that result.
class TestSSPanel : public QObject
{
    Q_OBJECT
private slots:
    void clicked_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("clicks");
        QTest::newRow("left") << Qt::LeftButton << 1;
        QTest::newRow("right") << Qt::RightButton << 0;
        QTest::newRow("middle") << Qt::MiddleButton << 0;
    }
    void clicked()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, clicks);
        SSPanel panel;
        panel.resize(200, 60);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The spy counts only from here on, so nothing emitted while the panel was being shown
        // enters the result.
        QSignalSpy spy(&panel, &SSPanel::clicked);
        // The point is the middle of the 200 x 60 panel. The event is delivered before mouseClick
        // returns, so the count can be compared at once.
        QTest::mouseClick(&panel, button, {}, QPoint(100, 30));
        QCOMPARE(spy.size(), clicks);
    }
};

QTEST_MAIN(TestSSPanel)
#include "tst_sspanel.moc"
