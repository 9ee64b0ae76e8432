// The main window over a hostile font set written by the test: broken files,
// odd family names, two hundred randomly damaged fonts and two thousand tiny
// families, on the real fontconfig and a private cupsd. Every handler must
// return, every readable family must be listed exactly once, and every step
// must paint.

#include "child.h"
#include "reliability.h"

#include "catalogue/fontlist.h"
#include "catalogue/itemtext.h"
#include "catalogue/render/facevetter.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace glyphora;
using glyphora::test::child;
using namespace reliability;

namespace {

QTemporaryDir *g_tmp;
Corpus *g_corpus;

const QStringList kResident = {
    QStringLiteral("AvantGarde-Book"), QStringLiteral("Courier"), QStringLiteral("Courier-Bold"),
    QStringLiteral("Helvetica"), QStringLiteral("Symbol"), QStringLiteral("Times-Roman"),
    QStringLiteral("ZapfDingbats")};

// How many items carry each text.
QHash<QString, int> itemCounts(const FontList &list)
{
    QHash<QString, int> counts;
    for (int i = 0; i < list.ListCount(); ++i)
        ++counts[list.List(i).value_or(QStringLiteral("<unreadable item>"))];
    return counts;
}

QString shown(const QString &s)
{
    QString out = s.left(60);
    for (QChar &c : out)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = u'?';
    return s.size() > 60 ? out + QStringLiteral("…") : out;
}

} // namespace

class TestHostileFonts : public QObject
{
    Q_OBJECT

    glyphora::test::CupsServer cups;
    Watchdog watchdog{120};
    // Declared first: it outlives the window.
    std::unique_ptr<FontLayer> fontLayer;
    std::unique_ptr<Hauptform> form;
    QSet<QString> screenFamilies, scalableFamilies;
    qint64 longestHandler = 0, longestPaint = 0;
    QString longestHandlerName;
    int steps = 0;
    int sampleSize = 13; // the list's own size until the field is used
    QStringList slow;    // steps of a second or more, for the figures

    FontList &list() { return *form->Schriften(); }

    // One user action, timed and guarded, then the list is painted.
    template <class F> void act(const QString &name, F &&f)
    {
        const qint64 ms = watchdog.step(name, std::forward<F>(f));
        ++steps;
        if (ms >= 1000)
            slow << QStringLiteral("%1: %2 ms").arg(shown(name)).arg(ms);
        if (ms > longestHandler) {
            longestHandler = ms;
            longestHandlerName = name;
        }
        paint(name);
    }
    void paint(const QString &after)
    {
        if (!form)
            return;
        // Painted rows ask for their faces' verdicts; painted again once those
        // are in, the faces that passed are drawn through Qt.
        form->grab();
        FaceVetter *vetter = list().vetter();
        QVERIFY2(QTest::qWaitFor([&] { return vetter->idle(); }, 60000),
                 qPrintable(QStringLiteral("faces still being checked after ") + after));
        bool painted = false;
        const qint64 ms = watchdog.step(QStringLiteral("paint after ") + after, [&] {
            painted = PaintsSomething(form.get(), list().view()->viewport());
        });
        longestPaint = std::max(longestPaint, ms);
        if (ms >= 1000)
            slow << QStringLiteral("paint after %1: %2 ms").arg(shown(after)).arg(ms);
        // At the largest sizes one row is taller than the view, and the part
        // in sight may be plain background.
        if (sampleSize <= 200)
            QVERIFY2(painted, qPrintable(QStringLiteral("list blank after ") + after));
    }

    void verifyListedOnce(const QSet<QString> &families, const QString &source)
    {
        const QHash<QString, int> counts = itemCounts(list());
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(source + QStringLiteral(": listed %1 times: ").arg(it.value())
                                                  + shown(it.key())));
        }
        for (const QString &f : families)
            QVERIFY2(counts.contains(MakeItemText(f)), qPrintable(source + QStringLiteral(": missing ") + shown(f)));
        QCOMPARE(list().ListCount(), int(families.size()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(g_corpus);
        // fontconfig's own verdict on every corpus file, from a separate instance.
        QHash<QString, QString> familyOfFile;
        for (const FcFace &f : FontconfigFaces()) {
            familyOfFile.insert(f.file, f.family);
            screenFamilies.insert(f.family);
            if (f.scalable)
                scalableFamilies.insert(f.family);
        }
        int good = 0;
        QStringList brokenRead;
        for (const CorpusEntry &e : g_corpus->entries) {
            if (e.kind == u"good") {
                ++good;
                QVERIFY2(familyOfFile.contains(e.file), qPrintable(QStringLiteral("fontconfig skipped ") + e.file));
            } else if (familyOfFile.contains(e.file)) {
                brokenRead << e.file.section(u'/', -1) + QStringLiteral(" as ") + shown(familyOfFile[e.file]);
            }
        }
        qInfo("corpus: %lld entries (%d well-formed, %lld hostile), %lld families as fontconfig lists them",
              qlonglong(g_corpus->entries.size()), good, qlonglong(g_corpus->entries.size() - good),
              qlonglong(screenFamilies.size()));
        // Root reads a file of mode 000 all the same, so there unreadable.ttf is listed.
        qInfo("hostile files fontconfig still reads%s: %s", geteuid() == 0 ? " (running as root)" : "",
              qPrintable(brokenRead.join(QStringLiteral(", "))));

        QVERIFY2(cups.start(), qPrintable(cups.error()));
        QVERIFY(AddQueue(cups, QStringLiteral("hostile"), MakePpd(kResident), true));
        glyphora::test::useCupsServer(cups.socketPath());

        act(QStringLiteral("start-up"), [&] {
            form.reset();
            fontLayer = std::make_unique<FontLayer>();
            form = std::make_unique<Hauptform>(*fontLayer);
            form->load();
            form->show();
        });
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void screenFamiliesListedOnce()
    {
        verifyListedOnce(screenFamilies, QStringLiteral("screen"));
        QCOMPARE(list().ListIndex(), 0);
    }

    void printerFamiliesListedOnce()
    {
        act(QStringLiteral("Drucker"), [&] { child<QRadioButton>(*form, "PrinterFonts")->click(); });
        QSet<QString> expected = scalableFamilies;
        for (const QString &r : kResident)
            expected.insert(r);
        verifyListedOnce(expected, QStringLiteral("printer"));
        act(QStringLiteral("Bildschirm"), [&] { child<QRadioButton>(*form, "ScreenFonts")->click(); });
        verifyListedOnce(screenFamilies, QStringLiteral("screen again"));
    }

    void stylesAndSizes_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("screen") << QStringLiteral("ScreenFonts");
        QTest::newRow("printer") << QStringLiteral("PrinterFonts");
    }
    // Every style box on, the extreme sizes, every box off again, with the
    // oddly named items scrolled into view and selected at each size.
    void stylesAndSizes()
    {
        QFETCH(QString, source);
        const QByteArray src = source.toLatin1();
        act(source, [&] { child<QRadioButton>(*form, src.constData())->click(); });
        const int count = list().ListCount();
        QVERIFY(count > 2000);
        for (int box = 1; box <= 4; ++box) {
            const QByteArray name = "prop" + QByteArray::number(box);
            act(QString::fromLatin1(name) + QStringLiteral(" an"),
                [&] { child<QCheckBox>(*form, name.constData())->click(); });
            QVERIFY(child<QCheckBox>(*form, name.constData())->isChecked());
        }
        const std::optional<QFont> styled = list().ItemFont(count - 1);
        QVERIFY(styled && styled->italic() && styled->bold() && styled->underline() && styled->strikeOut());

        // The items whose names are not plain "Klein nnnn".
        QList<int> odd;
        for (int i = 0; i < count; ++i) {
            if (!list().List(i).value_or(QString()).startsWith(QStringLiteral("Klein ")))
                odd.append(i);
        }
        QVERIFY(odd.size() > 10);
        QListView *view = list().view();
        for (const char *size : {"1", "200", "32767"}) {
            sampleSize = QByteArray(size).toInt();
            act(QStringLiteral("Schriftgröße ") + QLatin1String(size),
                [&] { child<QLineEdit>(*form, "SchriftGröße")->setText(QLatin1String(size)); });
            QCOMPARE(list().ItemFont(count - 1)->pointSizeF(), QByteArray(size).toDouble());
            for (int row : odd) {
                act(QStringLiteral("select %1 at %2").arg(shown(*list().List(row)), QLatin1String(size)), [&] {
                    view->setCurrentIndex(view->model()->index(row, 0));
                    view->scrollTo(view->currentIndex());
                });
                QCOMPARE(child<QLineEdit>(*form, "SchriftName")->text(), FontNameOf(*list().List(row)).name);
            }
            act(QStringLiteral("End at ") + QLatin1String(size), [&] { QTest::keyClick(view, Qt::Key_End); });
            QCOMPARE(list().ListIndex(), count - 1);
            act(QStringLiteral("Home at ") + QLatin1String(size), [&] { QTest::keyClick(view, Qt::Key_Home); });
            QCOMPARE(list().ListIndex(), 0);
        }
        for (int box = 1; box <= 4; ++box) {
            const QByteArray name = "prop" + QByteArray::number(box);
            act(QString::fromLatin1(name) + QStringLiteral(" aus"),
                [&] { child<QCheckBox>(*form, name.constData())->click(); });
        }
        const std::optional<QFont> plain = list().ItemFont(0);
        QVERIFY(plain && !plain->italic() && !plain->bold() && !plain->underline() && !plain->strikeOut());
        // A refill at size 32767 brings back the list's own size for every item.
        sampleSize = 13;
        act(QStringLiteral("refill ") + source, [&] { child<QRadioButton>(*form, src.constData())->click(); });
        QCOMPARE(list().ListCount(), count);
        QCOMPARE(list().ItemFont(count - 1)->pointSizeF(), list().listFont().pointSizeF());
    }

    void cleanupTestCase()
    {
        qInfo("%d handler steps; longest handler %lld ms (%s); longest paint %lld ms", steps,
              qlonglong(longestHandler), qPrintable(shown(longestHandlerName)), qlonglong(longestPaint));
        for (const QString &s : std::as_const(slow))
            qInfo("slow: %s", qPrintable(s));
        if (form) {
            act(QStringLiteral("Beenden"), [&] { form->Exit(); });
            form.reset();
        }
    }
};

int main(int argc, char **argv)
{
    return RunWithCorpus(argc, argv, 2000, [&](QTemporaryDir &tmp, Corpus &corpus) {
        g_tmp = &tmp;
        g_corpus = &corpus;
        TestHostileFonts t;
        return QTest::qExec(&t, argc, argv);
    }, 200);
}

#include "tst_hostilefonts.moc"
