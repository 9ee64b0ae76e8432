// The window's Qt reads only the window's faces and those fontconfig falls
// back on for them. On the machine's own fonts, every character of the
// window's texts must be drawn in the same face as Qt draws it with every
// installed font read, in each family the window draws in. Each
// configuration is read in a process of its own, as Qt reads its fonts once.

#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fontlayer/installedfamily.h"
#include "catalogue/fontlayer/windowfaces.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

#include <cstdio>

using namespace glyphora;

namespace {

// The characters of the window's texts: the Latin-1 range and German
// typography, and whatever else the program's sources spell out.
QString windowCharacters()
{
    QSet<char32_t> all;
    for (char32_t c = 0x20; c < 0x7f; ++c)
        all.insert(c);
    for (char32_t c = 0xa0; c <= 0xff; ++c)
        all.insert(c);
    for (char32_t c : U"\u1e9e\u2013\u2014\u2018\u2019\u201a\u201c\u201d\u201e\u2022\u2026\u20ac\u2190\u2191\u2192\u2193")
        all.insert(c);
    const QString sources = QStringLiteral(GLYPHORA_TEST_SUPPORT "/../..");
    for (const char *dir : {"app", "mainwindow", "controls", "about", "catalogue", "desktop", "styling", "system"}) {
        QDirIterator it(sources + u'/' + QLatin1StringView(dir), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                for (char32_t c : QString::fromUtf8(f.readAll()).toUcs4())
                    if (c >= 0xa0)
                        all.insert(c);
        }
    }
    QList<char32_t> sorted(all.begin(), all.end());
    std::sort(sorted.begin(), sorted.end());
    QString out;
    for (char32_t c : sorted)
        out += QString::fromUcs4(&c, 1);
    return out;
}

// In the child: for each family and character, the face Qt draws it in.
int drawInThisProcess(int argc, char **argv)
{
    FontLayer fonts;
    QGuiApplication app(argc, argv);
    const bool window = qEnvironmentVariable("GLYPHORA_DRAW_FACES") == QLatin1StringView("window");
    std::optional<FontLayer::InApplication> inApplication;
    if (window)
        inApplication.emplace(fonts);
    fonts.useInstalledDefaultFont();
    const QStringList families = WindowFamilies(fonts.families());
    const QString text = windowCharacters();
    std::printf("%lld families read\n", qlonglong(QFontDatabase::families().size()));
    for (const QString &family : families) {
        QFont font(family);
        font.setFamilies({family});
        font.setPixelSize(16);
        for (char32_t c : text.toUcs4()) {
            QTextLayout layout(QString::fromUcs4(&c, 1), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            QStringList faces;
            for (const QGlyphRun &run : layout.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                const bool drawn = !run.glyphIndexes().isEmpty() && run.glyphIndexes().front() != 0;
                faces << (drawn ? raw.familyName() + u'/' + raw.styleName() : QStringLiteral("(nothing)"));
            }
            std::printf("%s U+%04X %s\n", qPrintable(family), unsigned(c), qPrintable(faces.join(u'+')));
        }
    }
    return 0;
}

QStringList drawnWith(const char *configuration, QString &error)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLYPHORA_DRAW_FACES"), QString::fromLatin1(configuration));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("FONTCONFIG_FILE"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        error = QString::fromLatin1(configuration) + QStringLiteral(": the child failed");
    return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestWindowFallbacks : public QObject
{
    Q_OBJECT

private slots:
    void drawnAsWithEveryFont()
    {
        QString error;
        const QStringList full = drawnWith("full", error), window = drawnWith("window", error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY2(full.size() > 2 * 200, qPrintable(QString::number(full.size())));
        // The window read fewer families than there are, or this proves nothing.
        QVERIFY2(window.value(0).split(u' ').value(0).toInt() < full.value(0).split(u' ').value(0).toInt(),
                 qPrintable(window.value(0) + QStringLiteral(", with all fonts ") + full.value(0)));
        QStringList differ;
        for (qsizetype i = 1; i < std::max(full.size(), window.size()); ++i)
            if (full.value(i) != window.value(i))
                differ << QStringLiteral("all fonts: %1; the window's: %2").arg(full.value(i), window.value(i));
        qInfo("%s, in the window %s; %lld characters in their families, %lld drawn otherwise in the window",
              qPrintable(full.value(0)), qPrintable(window.value(0)), qlonglong(full.size() - 1),
              qlonglong(differ.size()));
        for (const QString &d : std::as_const(differ).mid(0, 40))
            qInfo("%s", qPrintable(d));
        QVERIFY2(differ.isEmpty(), qPrintable(differ.value(0)));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("GLYPHORA_DRAW_FACES"))
        return drawInThisProcess(argc, argv);
    QCoreApplication app(argc, argv);
    TestWindowFallbacks tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_windowfallbacks.moc"
