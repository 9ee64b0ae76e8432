// The real program on a real X server with one font that took it down
// installed beside DejaVu: at sizes 20, 200 and 32767, End and Page Up
// in the list, each style box ticked and cleared. After every step the window
// answers _NET_WM_PING within 2 s, the program is still running, and with the
// colour fonts and the expanding names its resident memory stays within
// bounds; a face whose letters shape to spaces still shows its name. The window's process
// never maps the font (unless it is the list's own); one cut short on disk is
// cut while the program shows it. It ends normally when its window is closed.

#include "hostilefixture.h"
#include "netwmping.h"
#include "reliability.h"
#include "x11.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace glyphora::test;

namespace {

constexpr int kPingMs = 2000;
// Peak with the whole colour-emoji font at the largest size, and what is
// left once back at 20 pt.
constexpr long kPeakKiB = 300 * 1024;
constexpr long kBackKiB = 150 * 1024;
// The window with sixty names that shape to 64 glyphs a letter installed:
// it never shapes them itself, so it stays near its size with sound fonts.
constexpr long kExpandingKiB = 150 * 1024;

const QStringList kKinds = {QStringLiteral("nested8"),  QStringLiteral("nested20"),
                            QStringLiteral("chain5000"), QStringLiteral("absurd"),
                            QStringLiteral("upem16384"), QStringLiteral("hugename"),
                            QStringLiteral("colour"),    QStringLiteral("emoji"),
                            QStringLiteral("badbold"),   QStringLiteral("badwidth"),
                            QStringLiteral("ccmp"),      QStringLiteral("inflating"),
                            QStringLiteral("cut"),       QStringLiteral("recursing"),
                            QStringLiteral("expanding"), QStringLiteral("collection"),
                            QStringLiteral("blank")};
// Kinds that stand in for the list's own family: the window draws in those.
const QStringList kListsOwn = {QStringLiteral("absurd"), QStringLiteral("upem16384")};
// The style boxes, by their places in twips.
const QList<QPoint> kStyleBoxes = {buttonCentre(5520, 120, 855, 240), buttonCentre(5520, 360, 615, 240),
                                   buttonCentre(6360, 120, 1335, 240), buttonCentre(6360, 360, 1575, 240)};

// VmRSS or VmHWM of a process, in KiB.
long statusKiB(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The window as the X server shows it; null when it cannot be grabbed.
QImage shotOf(quint32 window)
{
    QProcess grab;
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), hex(window), QStringLiteral("png:-")});
    if (!grab.waitForFinished(20000))
        return QImage();
    return QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

// Pixels of the list's current row (found by its highlight down the
// viewport's left margin) that differ from the highlight: its ink. -1 when
// no row is highlighted.
int inkOfCurrentRow(quint32 window)
{
    const QImage shot = shotOf(window);
    // The list's viewport, inside its frame and left of the scroll bar.
    const QRect view = QRect(QPoint(2, 1370 / 15 + 2), QSize(541 - 20, 285)).adjusted(0, 16, 0, -2);
    if (shot.isNull() || !shot.rect().contains(view))
        return -1;
    const int margin = view.left() + 3;
    const QRgb plain = shot.pixel(margin, view.bottom());
    int top = -1, bottom = -1;
    for (int y = view.top(); y <= view.bottom(); ++y)
        if (shot.pixel(margin, y) != plain && shot.pixel(margin, y) == shot.pixel(margin + 1, y)) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    if (top < 0 || bottom - top < 10)
        return -1;
    const QRgb band = shot.pixel(margin, (top + bottom) / 2);
    const auto far = [&](QRgb c) {
        return qAbs(qRed(c) - qRed(band)) + qAbs(qGreen(c) - qGreen(band)) + qAbs(qBlue(c) - qBlue(band)) > 96;
    };
    int ink = 0;
    // Clear of the focus frame at the row's edges.
    for (int y = top + 3; y <= bottom - 3; ++y)
        for (int x = view.left() + 3; x < view.right() - 3; ++x)
            ink += far(shot.pixel(x, y));
    return ink;
}

// How far along the slider its filled groove reaches, 0 to 1; -1 when the
// window cannot be grabbed. The slider stands at the size typed if it lies
// within its range, so this tells which size the field took.
double sliderReach(quint32 window)
{
    const QImage shot = shotOf(window);
    // Slider1's place in twips: 4590, 225, 735 by 390.
    const QRect slider(4590 / 15, 225 / 15, 735 / 15, 390 / 15);
    if (shot.isNull() || !shot.rect().contains(slider))
        return -1;
    int reach = 0;
    for (int y = slider.top(); y <= slider.bottom(); ++y)
        for (int x = slider.left(); x <= slider.right(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (qBlue(c) - qRed(c) > 60)
                reach = std::max(reach, x - slider.left() + 1);
        }
    return double(reach) / slider.width();
}

} // namespace

class TestHostileFaces : public QObject
{
    Q_OBJECT
    NetWmPing pinger;
    bool haveEmoji = QFile::exists(kNotoColorEmoji);
    long worstPing = 0;
    QString worstStep;

private slots:
    void initTestCase()
    {
        QVERIFY2(pinger.ok(), "no X connection");
    }
    void cleanupTestCase()
    {
        qInfo("slowest answer to _NET_WM_PING: %ld ms (%s)", worstPing, qPrintable(worstStep));
    }

    void kind_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString &k : kKinds)
            QTest::newRow(qPrintable(k)) << k;
    }
    void kind()
    {
        QFETCH(QString, kind);
        if ((kind == u"colour" || kind == u"emoji") && !haveEmoji)
            QFAIL("needs fonts-noto-color-emoji");
        // Written for this row only: each row is a test of its own, and some
        // kinds take seconds to write.
        const HostileFonts fonts({kind});
        QVERIFY2(fonts.ok(), qPrintable(fonts.error()));
        const HostileFont font = fonts[kind];
        QTemporaryDir env;
        QProcessEnvironment e = reliability::ProgramEnvironment(env);
        e.insert(QStringLiteral("FONTCONFIG_FILE"), font.fontsConf);
        QProcess app;
        app.setProcessEnvironment(e);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(GLYPHORA_BINARY), {});
        QVERIFY(app.waitForStarted(10000));

        quint32 window = 0;
        const int startMs = reliability::UnderAddressSanitizer() ? 120000 : 30000;
        QVERIFY2(QTest::qWaitFor([&] { return (window = windowNamed(kCaption)) && viewable(window); }, startMs)
                     || app.state() != QProcess::Running,
                 "no main window");
        QVERIFY2(app.state() == QProcess::Running,
                 qPrintable(QStringLiteral("ended at start-up, %1 %2")
                                .arg(app.exitStatus() == QProcess::CrashExit ? "by signal" : "with code")
                                .arg(app.exitCode())));
        const qint64 pid = app.processId();
        QStringList files;
        if (!font.file.isEmpty())
            for (const QFileInfo &fi : QFileInfo(font.file).dir().entryInfoList(QDir::Files))
                files << fi.absoluteFilePath();
        else
            files << kNotoColorEmoji;

        // A failed step ends the case: the program is gone or frozen.
        // The ping goes out as soon as the key has: its answer waits for the
        // key's handling and the repaint after it.
        const auto step = [&](const QString &what) {
            const long ms = pinger.ping(window, kPingMs);
            if (ms > worstPing) {
                worstPing = ms;
                worstStep = kind + QStringLiteral(": ") + what;
            }
            QVERIFY2(app.state() == QProcess::Running,
                     qPrintable(kind + QStringLiteral(": ended after ") + what
                                + (app.exitStatus() == QProcess::CrashExit
                                       ? QStringLiteral(" by a signal")
                                       : QStringLiteral(" with code %1").arg(app.exitCode()))));
            QVERIFY2(ms >= 0, qPrintable(kind + QStringLiteral(": no answer to _NET_WM_PING within 2 s after ")
                                         + what));
        };
        step(QStringLiteral("start-up"));
        if (QTest::currentTestFailed())
            return;
        if (kind == u"cut") {
            // Shown, then cut short in place, as an upgrade may leave it.
            QTest::qWait(1000);
            QFile cut(font.file);
            QVERIFY(cut.resize(64));
        }

        // The size field, then the list, by their places in twips.
        const QPoint sizeField = buttonCentre(4200, 225, 375, 285);
        const QPoint list(300, 200);
        if (kind == u"blank") {
            // At the size it starts with, the face's row made current at the
            // end of the list: its name is drawn although its own letters
            // have no ink.
            clickAt(window, list);
            xdo({QStringLiteral("key"), QStringLiteral("End")});
            QTest::qWait(1500);
            step(QStringLiteral("End at the start"));
            if (QTest::currentTestFailed())
                return;
            const int ink = inkOfCurrentRow(window);
            qInfo("blank: %d pixels of ink in its row", ink);
            QVERIFY2(ink >= 0, "no current row found in the list");
            QVERIFY2(ink > 40, qPrintable(QStringLiteral("its row is blank (%1 pixels of ink)").arg(ink)));
        }
        long peakAtLargest = 0;
        for (const char *size : {"20", "200", "32767"}) {
            retype(window, sizeField, QLatin1String(size));
            step(QStringLiteral("size ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            // The field took the size: the slider (1 to 200) went with it.
            if (QByteArray(size) != "32767") {
                const double reach = sliderReach(window);
                QVERIFY2(QByteArray(size) == "20" ? reach > 0 && reach < 0.3 : reach > 0.6,
                         qPrintable(QStringLiteral("the slider stands %1 along after %2 was typed")
                                        .arg(reach).arg(QLatin1String(size))));
            }
            clickAt(window, list);
            step(QStringLiteral("click at ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            for (const char *key : {"End", "Prior", "Prior"}) {
                xdo({QStringLiteral("key"), QLatin1String(key)});
                step(QLatin1String(key) + QStringLiteral(" at ") + QLatin1String(size));
                if (QTest::currentTestFailed())
                    return;
            }
            // Each box ticked, then each cleared: every style a face has.
            for (int pass = 0; pass < 2; ++pass)
                for (int box = 0; box < int(kStyleBoxes.size()); ++box) {
                    clickAt(window, kStyleBoxes[box]);
                    step(QStringLiteral("style box %1 %2 at ").arg(box + 1).arg(pass ? "cleared" : "ticked")
                         + QLatin1String(size));
                    if (QTest::currentTestFailed())
                        return;
                }
            // The verdicts and what they repaint have come in.
            QTest::qWait(1000);
            step(QStringLiteral("a pause at ") + QLatin1String(size));
            if (QTest::currentTestFailed())
                return;
            if (QByteArray(size) == "32767")
                peakAtLargest = statusKiB(pid, "VmHWM:");
        }
        retype(window, sizeField, QStringLiteral("20"));
        step(QStringLiteral("back at 20"));
        if (QTest::currentTestFailed())
            return;
        clickAt(window, list);
        keys({QStringLiteral("Home")});
        QTest::qWait(1500);
        step(QStringLiteral("Home at 20"));
        if (QTest::currentTestFailed())
            return;
        const long back = statusKiB(pid, "VmRSS:");
        qInfo("%s: peak RSS %ld MiB by 32767 pt, %ld MiB back at 20 pt", qPrintable(kind), peakAtLargest / 1024,
              back / 1024);
        if ((kind == u"emoji" || kind == u"colour") && !reliability::UnderAddressSanitizer()) {
            QVERIFY2(peakAtLargest > 0 && peakAtLargest <= kPeakKiB,
                     qPrintable(QStringLiteral("peak RSS %1 MiB").arg(peakAtLargest / 1024)));
            QVERIFY2(back > 0 && back < kBackKiB, qPrintable(QStringLiteral("RSS %1 MiB at 20 pt").arg(back / 1024)));
        }
        if (kind == u"expanding" && !reliability::UnderAddressSanitizer()) {
            const long peak = statusKiB(pid, "VmHWM:");
            QVERIFY2(peak > 0 && peak < kExpandingKiB, qPrintable(QStringLiteral("peak RSS %1 MiB").arg(peak / 1024)));
        }

        if (!kListsOwn.contains(kind)) {
            const QStringList mapped = reliability::MappedFiles(pid, files);
            QVERIFY2(mapped.isEmpty(), qPrintable(QStringLiteral("the window maps ") + mapped.join(u' ')));
        }

        // Closed as the window manager closes it: the program ends by itself.
        pinger.close(window);
        const bool ended = app.waitForFinished(reliability::UnderAddressSanitizer() ? 60000 : 15000);
        if (!ended)
            app.kill();
        QVERIFY2(ended, "did not end when its window was closed");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHostileFaces)
#include "tst_hostilefaces.moc"
