// The real program under Xvfb with a dozen families installed beside the
// one its own text is drawn in. Scrolled through at three sizes with every
// style box ticked and cleared, the window's process maps no file of any of
// them: its rows are drawn by the renderers, which do map them.

#include "fontfixture.h"
#include "reliability.h"
#include "x11.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace glyphora::test;

namespace {

// Installs renamed DejaVu fonts, drives the program by mouse and keys, and compares the font files
// mapped by its window process with those mapped by its child processes. fonts() and kRules feed
// the fixture, which must exist before the program starts. The files are then sorted into own and
// catalogue by the name inside them. After the scrolling at each size the window process must map
// no catalogue file, while the children's files are collected to prove at the end that the lookup
// works.
const QString kOwn = QStringLiteral("Glyph Eigen");

QList<FontSpec> fonts()
{
    QList<FontSpec> out = {{QStringLiteral("DejaVuSans.ttf"), kOwn}, {QStringLiteral("DejaVuSans-Bold.ttf"), kOwn}};
    // Four sources in four styles give 16 catalogue files. For i = 1, DejaVuSerifCondensed with no
    // suffix, -Bold, -Italic and -BoldItalic all become "Glyph Katalog 2"; the sans faces use the
    // Oblique file names instead.
    const QStringList sources = {QStringLiteral("DejaVuSerif"), QStringLiteral("DejaVuSerifCondensed"),
                                 QStringLiteral("DejaVuSansMono"), QStringLiteral("DejaVuSansCondensed")};
    for (int i = 0; i < int(sources.size()); ++i) {
        const QString family = QStringLiteral("Glyph Katalog %1").arg(i + 1);
        const bool serif = sources[i].contains(QStringLiteral("Serif"));
        for (const QString &style : {QString(), QStringLiteral("-Bold"),
                                     serif ? QStringLiteral("-Italic") : QStringLiteral("-Oblique"),
                                     serif ? QStringLiteral("-BoldItalic") : QStringLiteral("-BoldOblique")})
            out.append({sources[i] + style + QStringLiteral(".ttf"), family});
    }
    return out;
}

// The window's own family wherever a desktop or the list asks for one.
const QByteArray kRules = [] {
    // Uses kOwn, which must stay defined above it: globals in one file are initialised in order.
    QByteArray rules;
    for (const char *generic : {"Sans Serif", "sans-serif", "MS Sans Serif", "Sans"})
        rules += QByteArray("<alias binding=\"same\"><family>") + generic + "</family><prefer><family>"
            + kOwn.toUtf8() + "</family></prefer></alias>\n";
    return rules;
}();

// The processes pid started.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> out;
    // The kernel lists a child under the thread that started it, so every thread is asked. A
    // thread that has ended meanwhile fails to open and is skipped.
    for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &child : f.readAll().split(' '))
                if (child.trimmed().toLongLong() > 0)
                    out << child.trimmed().toLongLong();
    }
    return out;
}

} // namespace

class TestOwnFaces : public QObject
{
    Q_OBJECT
private slots:
    void windowMapsOnlyItsOwnFaces()
    {
        const FontFixture fixture(fonts(), kRules);
        QVERIFY2(fixture.ok(), qPrintable(fixture.error()));
        QStringList own, catalogue;
        for (const QFileInfo &fi : QDir(fixture.fontDir()).entryInfoList(QDir::Files)) {
            QFile file(fi.absoluteFilePath());
            // Font name tables hold UTF-16 with the high byte first. The pattern starts at the low
            // byte of G: 11 characters and the 10 zero bytes between them make 21, given
            // explicitly because a C string would end at the first zero.
            QVERIFY(file.open(QIODevice::ReadOnly));
            (file.readAll().contains(QByteArray("G\0l\0y\0p\0h\0 \0E\0i\0g\0e\0n", 21)) ? own : catalogue)
                << fi.absoluteFilePath();
        }
        QCOMPARE(own.size(), 2);
        QCOMPARE(catalogue.size(), 16);

        // Declared before the process, so the folder is removed only after the process object is
        // gone, also when a check returns early.
        QTemporaryDir env;
        QProcess app;
        app.setProcessEnvironment(reliability::ProgramEnvironment(env));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(GLYPHORA_BINARY), {});
        QVERIFY(app.waitForStarted(10000));
        quint32 window = 0;
        const int startMs = reliability::UnderAddressSanitizer() ? 120000 : 30000;
        QVERIFY2(QTest::qWaitFor([&] { return (window = windowNamed(kCaption)) && viewable(window); }, startMs),
                 "no main window");
        const qint64 pid = app.processId();

        // The controls belong to another process and are reached by position alone, so these
        // numbers must follow any change of the window's layout.
        const QPoint sizeField = buttonCentre(4200, 225, 375, 285);
        const QPoint list(300, 200);
        const QList<QPoint> styleBoxes = {buttonCentre(5520, 120, 855, 240), buttonCentre(5520, 360, 615, 240),
                                          buttonCentre(6360, 120, 1335, 240), buttonCentre(6360, 360, 1575, 240)};
        QStringList drawnElsewhere;
        for (const char *size : {"20", "60", "200"}) {
            retype(window, sizeField, QLatin1String(size));
            // Each pass clicks each box once, so the second pass undoes the first and every size
            // starts from the same boxes. That gives eight style states per size, 24 in all.
            for (int pass = 0; pass < 2; ++pass) {
                for (const QPoint &box : styleBoxes) {
                    clickAt(window, box);
                    // Takes the focus off the style box, so that the keys scroll the list.
                    clickAt(window, list);
                    for (const char *key : {"End", "Home", "Next", "Next"})
                        xdo({QStringLiteral("key"), QLatin1String(key)});
                    QTest::qWait(300);
                }
            }
            QTest::qWait(1000);
            // A process that has ended maps nothing, and the check below would pass without
            // meaning.
            QVERIFY2(app.state() == QProcess::Running, size);
            const QStringList inWindow = reliability::MappedFiles(pid, catalogue);
            QVERIFY2(inWindow.isEmpty(),
                     qPrintable(QStringLiteral("at %1: the window maps %2").arg(size, inWindow.join(u' '))));
            // Read while the children are still at this size; what they map may differ at the
            // next.
            for (const qint64 child : childProcesses(pid))
                drawnElsewhere << reliability::MappedFiles(child, catalogue);
        }
        // The check sees mapped fonts where there are some.
        drawnElsewhere.removeDuplicates();
        // Repeats across sizes and children count once, so four different catalogue files must
        // have been seen. Without this, a lookup that finds nothing would pass the test.
        QVERIFY2(drawnElsewhere.size() >= 4, qPrintable(drawnElsewhere.join(u' ')));

        app.terminate();
        if (!app.waitForFinished(reliability::UnderAddressSanitizer() ? 60000 : 15000))
            app.kill();
    }
};

QTEST_GUILESS_MAIN(TestOwnFaces)
#include "tst_ownfaces.moc"
