// Long use of one main window: 200 switches between screen and printer, 500
// size changes, 200 style clicks and 50 About boxes, in ten equal rounds,
// painted after every step. Memory after the last round must stay within a
// tenth of what it was after the first, and nothing may pile up.

#include "child.h"
#include "reliability.h"

#include "catalogue/render/rowrenderer.h"

#include "about/infoform.h"
#include "catalogue/fontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace glyphora;
using glyphora::test::child;
using namespace reliability;

namespace {
QTemporaryDir *g_tmp;
constexpr int kRounds = 10;
} // namespace

class TestLongUse : public QObject
{
    Q_OBJECT

    glyphora::test::CupsServer cups;
    Watchdog watchdog{60};
    // Declared first: it outlives the window.
    std::unique_ptr<FontLayer> fontLayer;
    std::unique_ptr<Hauptform> form;

    void paint()
    {
        watchdog.step(QStringLiteral("paint"), [&] { form->Schriften()->view()->viewport()->grab(); });
    }

    // One round: 20 source switches, 50 sizes, 20 style clicks, 5 About boxes.
    void round(int r)
    {
        for (int i = 0; i < 20; ++i) {
            const char *source = i % 2 ? "ScreenFonts" : "PrinterFonts";
            watchdog.step(QStringLiteral("round %1 switch %2").arg(r).arg(i),
                          [&] { child<QRadioButton>(*form, source)->click(); });
            paint();
        }
        QLineEdit *size = child<QLineEdit>(*form, "SchriftGröße");
        for (int i = 0; i < 50; ++i) {
            // Every step of the slider's range, the empty field and the limits.
            const QString text = i == 0 ? QString()
                : i == 1                ? QStringLiteral("32767")
                : i == 2                ? QStringLiteral("99999")
                                        : QString::number(1 + (i * 37) % 200);
            watchdog.step(QStringLiteral("round %1 size %2").arg(r).arg(text), [&] { size->setText(text); });
            paint();
        }
        for (int i = 0; i < 20; ++i) {
            const QByteArray box = "prop" + QByteArray::number(1 + i % 4);
            watchdog.step(QStringLiteral("round %1 style %2").arg(r).arg(i),
                          [&] { child<QCheckBox>(*form, box.constData())->click(); });
            paint();
        }
        for (int i = 0; i < 5; ++i) {
            QPointer<InfoForm> about;
            watchdog.step(QStringLiteral("round %1 About %2").arg(r).arg(i), [&] {
                about = InfoForm::Open();
                QApplication::processEvents();
            });
            QVERIFY(about);
            about->grab();
            about->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY2(!about, "a closed About box is still there");
        }
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QStringList resident;
        for (int i = 1; i <= 35; ++i)
            resident << QStringLiteral("Resident%1").arg(i);
        QVERIFY(AddQueue(cups, QStringLiteral("long"), MakePpd(resident), true));
        glyphora::test::useCupsServer(cups.socketPath());
        form.reset();
        fontLayer = std::make_unique<FontLayer>();
        form = std::make_unique<Hauptform>(*fontLayer);
        form->load();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // The renderers start with the window: the first page is drawn in
        // its faces before the rounds begin, as a user would first see it.
        QVERIFY(QTest::qWaitFor([&] { return form->Schriften()->renderer()->idle(); }, 30000));
    }

    void manyRounds()
    {
        const int screenCount = form->Schriften()->ListCount();
        QVERIFY(screenCount > 30);
        QList<long> rss;
        qsizetype objects = 0, windows = 0;
        for (int r = 1; r <= kRounds; ++r) {
            round(r);
            if (QTest::currentTestFailed())
                return;
            rss.append(ResidentKiB());
            const qsizetype nowObjects = form->findChildren<QObject *>().size();
            const qsizetype nowWindows = QApplication::topLevelWidgets().size();
            if (r == 1) {
                objects = nowObjects;
                windows = nowWindows;
            } else {
                QCOMPARE(nowObjects, objects);
                QCOMPARE(nowWindows, windows);
            }
        }
        // Ten rounds end on the screen table and the last state of the boxes.
        QCOMPARE(form->Schriften()->ListCount(), screenCount);
        QStringList figures;
        for (long kib : rss)
            figures << QString::number(kib);
        qInfo("resident KiB after each round: %s", qPrintable(figures.join(u' ')));
        qInfo("after round 1: %ld KiB, after round %d: %ld KiB (%+.1f %%); longest step %lld ms (%s)",
              rss.first(), kRounds, rss.last(), 100.0 * (rss.last() - rss.first()) / rss.first(),
              qlonglong(watchdog.longestMs()), qPrintable(watchdog.longestStep()));
        // AddressSanitizer keeps freed memory in quarantine; there LeakSanitizer
        // checks at exit instead.
        if (!UnderAddressSanitizer())
            QVERIFY2(rss.last() <= rss.first() * 11 / 10,
                     qPrintable(QStringLiteral("resident memory grew from %1 to %2 KiB").arg(rss.first()).arg(rss.last())));
    }

    void cleanupTestCase()
    {
        form.reset();
    }
};

int main(int argc, char **argv)
{
    return RunWithCorpus(argc, argv, 30, [&](QTemporaryDir &tmp, Corpus &) {
        g_tmp = &tmp;
        TestLongUse t;
        return QTest::qExec(&t, argc, argv);
    });
}

#include "tst_longuse.moc"
