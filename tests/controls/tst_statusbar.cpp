// The status bar's date panel across midnight: a stale date is replaced by
// today's when the rollover timer fires, and the timer is armed again.

#include "controls/statusbar.h"

#include <QDateTime>
#include <QLocale>
#include <QTest>
#include <QTimer>

using namespace glyphora;

class TestStatusBar : public QObject
{
    Q_OBJECT

    // How long the date panel may stay unchanged from now on.
    static qint64 untilRollover()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 ms = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 1)));
        return std::max<qint64>(std::min<qint64>(ms, 3600 * 1000), 1000);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }

    void dateRollsOverAtMidnight()
    {
        const qint64 before = untilRollover();
        StatusBar bar;
        const qint64 after = untilRollover();
        const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
        QCOMPARE(bar.panelText(3), today);
        auto *timer = bar.findChild<QTimer *>();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(timer->isSingleShot());
        // Armed for a second past midnight, or an hour at most.
        QVERIFY2(timer->interval() >= after && timer->interval() <= before,
                 qPrintable(QStringLiteral("%1 not in %2 … %3")
                                .arg(timer->interval()).arg(after).arg(before)));

        // The night passes: yesterday's date is showing when the timer fires.
        bar.showDate(QDate::currentDate().addDays(-1));
        QVERIFY(bar.panelText(3) != today);
        timer->start(0);
        QTRY_COMPARE(bar.panelText(3),
                     QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        // And it keeps watching for the next midnight.
        QVERIFY(timer->isActive());
        QVERIFY(timer->interval() >= 1000);
    }

    void panelsNumberedFromOne()
    {
        StatusBar bar;
        QCOMPARE(bar.panelText(1), QStringLiteral("xx. von xx"));
        bar.setPanelText(1, QStringLiteral("3. von 4"));
        bar.setPanelText(2, QStringLiteral("zwei"));
        QCOMPARE(bar.panelText(1), QStringLiteral("3. von 4"));
        QCOMPARE(bar.panelText(2), QStringLiteral("zwei"));
        // Out of range: ignored, never another panel.
        bar.setPanelText(0, QStringLiteral("x"));
        bar.setPanelText(4, QStringLiteral("x"));
        QCOMPARE(bar.panel(0), nullptr);
        QCOMPARE(bar.panel(4), nullptr);
        QCOMPARE(bar.panelText(4), QString());
        QCOMPARE(bar.panelText(1), QStringLiteral("3. von 4"));
        QCOMPARE(bar.panelText(2), QStringLiteral("zwei"));
    }
};

QTEST_MAIN(TestStatusBar)
#include "tst_statusbar.moc"
