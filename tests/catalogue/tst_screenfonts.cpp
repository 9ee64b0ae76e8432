// The catalogue's screen families are read from fontconfig without Qt's font
// database; they must be exactly the families that database lists. Each font
// set is compared in a process of its own, as Qt reads its fonts only once.

#include "catalogue/fonttable.h"
#include "fontfixture.h"
#include "hostilefixture.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cstdio>

#include <fontconfig/fontconfig.h>

using namespace glyphora;

namespace {

// What Qt's font database lists, as the catalogue once took it from there.
QStringList namesFromQt()
{
    static const QSet<QString> generic = {
        QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace"),
        QStringLiteral("Sans"), QStringLiteral("Mono"), QStringLiteral("System-ui"),
        QStringLiteral("Cursive"), QStringLiteral("Fantasy"),
    };
    QStringList out;
    QSet<QString> seen;
    for (const QString &f : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(f))
            continue;
        const QString name = WithoutFoundry(f);
        if (name.isEmpty() || generic.contains(name) || seen.contains(name))
            continue;
        seen.insert(name);
        out.append(name);
    }
    return out;
}

// In the child: prints the count, or the first difference, and says by its
// exit code whether the two lists are the same.
int compareInThisProcess(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList ours = ScreenFontNames(FcConfigGetCurrent());
    const QStringList qt = namesFromQt();
    if (ours == qt) {
        std::printf("%lld\n", static_cast<long long>(ours.size()));
        return 0;
    }
    const qsizetype n = std::min(ours.size(), qt.size());
    qsizetype i = 0;
    while (i < n && ours[i] == qt[i])
        ++i;
    std::printf("%lld ours, %lld Qt's; first difference at %lld: ours \"%s\", Qt's \"%s\"\n",
                static_cast<long long>(ours.size()), static_cast<long long>(qt.size()),
                static_cast<long long>(i), qPrintable(ours.value(i).left(80)), qPrintable(qt.value(i).left(80)));
    return 1;
}

} // namespace

class TestScreenFonts : public QObject
{
    Q_OBJECT
private slots:
    void sameAsQtsDatabase_data();
    void sameAsQtsDatabase();

private:
    // Names that Qt files in ways of its own: twins differing in case (which
    // spelling stays depends on the order fontconfig lists the files in, so
    // there are four pairs), leading and trailing spaces, line breaks,
    // access-key ampersands, other scripts.
    test::FontFixture m_odd{{
        {QStringLiteral("DejaVuSans.ttf"), QStringLiteral("Glyph Twin")},
        {QStringLiteral("DejaVuSans-Bold.ttf"), QStringLiteral("GLYPH TWIN")},
        {QStringLiteral("DejaVuSansCondensed.ttf"), QStringLiteral("Zwilling")},
        {QStringLiteral("DejaVuSansCondensed-Bold.ttf"), QStringLiteral("ZWILLING")},
        {QStringLiteral("DejaVuSerifCondensed.ttf"), QStringLiteral("Paar")},
        {QStringLiteral("DejaVuSerifCondensed-Bold.ttf"), QStringLiteral("pAAR")},
        {QStringLiteral("DejaVuSerif-Italic.ttf"), QStringLiteral("Doppel Gänger")},
        {QStringLiteral("DejaVuSerifCondensed-Italic.ttf"), QStringLiteral("DOPPEL GÄNGER")},
        {QStringLiteral("DejaVuSerif.ttf"), QStringLiteral("  Leading Space")},
        {QStringLiteral("DejaVuSansMono.ttf"), QStringLiteral("Trailing Space  ")},
        {QStringLiteral("DejaVuSans-Oblique.ttf"), QStringLiteral("Zeilen\r\nUmbruch")},
        {QStringLiteral("DejaVuSerif-Bold.ttf"), QStringLiteral("Fett & Kursiv")},
        {QStringLiteral("DejaVuSans-BoldOblique.ttf"), QStringLiteral("Шрифт Кириллица")},
        {QStringLiteral("DejaVuSansMono-Bold.ttf"), QStringLiteral("日本語フォント")},
    }};
    test::HostileFonts m_hostile{{QStringLiteral("hugename"), QStringLiteral("good")}};
};

void TestScreenFonts::sameAsQtsDatabase_data()
{
    QTest::addColumn<QString>("fontsConf"); // empty: the machine's own fonts
    QTest::addColumn<int>("atLeast");
    const QString oddConf = qEnvironmentVariable("FONTCONFIG_FILE"); // the fixture set it
    qunsetenv("FONTCONFIG_FILE");
    QTest::newRow("this machine's fonts") << QString() << 10;
    if (m_odd.ok())
        QTest::newRow("odd names") << oddConf << 10; // each pair of twins is one
    if (m_hostile.ok()) {
        QTest::newRow("million-character name") << m_hostile[QStringLiteral("hugename")].fontsConf << 2;
        QTest::newRow("good beside DejaVu") << m_hostile[QStringLiteral("good")].fontsConf << 2;
    }
}

void TestScreenFonts::sameAsQtsDatabase()
{
    QFETCH(QString, fontsConf);
    QFETCH(int, atLeast);
    if (!m_odd.ok())
        QFAIL(qPrintable(m_odd.error()));
    if (!m_hostile.ok())
        QFAIL(qPrintable(m_hostile.error()));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLYPHORA_COMPARE_NAMES"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (fontsConf.isEmpty())
        env.remove(QStringLiteral("FONTCONFIG_FILE"));
    else
        env.insert(QStringLiteral("FONTCONFIG_FILE"), fontsConf);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120000));
    const QString said = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.toInt() >= atLeast, qPrintable(said));
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("GLYPHORA_COMPARE_NAMES"))
        return compareInThisProcess(argc, argv);
    QCoreApplication app(argc, argv);
    TestScreenFonts tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_screenfonts.moc"
