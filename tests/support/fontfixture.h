#pragma once
// A private fontconfig set for one test program: renamed copies of real fonts
// (tests/support/makefonts.py) in a temporary folder, and a fonts.conf that
// lists only that folder, with its own cache. Build it before the
// QApplication: Qt reads FONTCONFIG_FILE once, when it first asks for fonts.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace glyphora::test {

inline const QString DejaVuDir = QStringLiteral("/usr/share/fonts/truetype/dejavu");

struct FontSpec {
    FontSpec(QString src, QString fam, bool cut = false, QString vend = {})
        : source(std::move(src)), family(std::move(fam)), truncate(cut), vendor(std::move(vend)) {}
    QString source; // file name in DejaVuDir, or an absolute path
    QString family; // the family name the copy carries
    bool truncate;  // cut short in its outlines
    QString vendor; // OS/2 vendor id: fontconfig's foundry
};

class FontFixture
{
public:
    // rules: further fontconfig elements for fonts.conf.
    explicit FontFixture(const QList<FontSpec> &fonts, const QByteArray &rules = {})
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        QStringList args{QStringLiteral(GLYPHORA_TEST_SUPPORT "/makefonts.py"), fontDir()};
        for (const FontSpec &f : fonts) {
            const QString src = f.source.startsWith(u'/') ? f.source : DejaVuDir + u'/' + f.source;
            if (!QFileInfo::exists(src)) {
                m_error = src + QStringLiteral(" is missing (Debian: fonts-dejavu-core)");
                return;
            }
            args << src + u'=' + f.family + (f.truncate ? QStringLiteral("=truncate") : QString())
                    + (f.vendor.isEmpty() ? QString() : QStringLiteral("=vendor:") + f.vendor);
        }
        QProcess py;
        // Debian's interpreter: it is the one python3-fonttools is installed for.
        py.start(QStringLiteral("/usr/bin/python3"), args);
        if (!py.waitForFinished(60000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
            m_error = QStringLiteral("makefonts.py failed: ") + QString::fromLocal8Bit(py.readAllStandardError());
            return;
        }
        QFile conf(m_dir.filePath(QStringLiteral("fonts.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            m_error = QStringLiteral("cannot write fonts.conf");
            return;
        }
        conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n");
        conf.write("  <dir>" + fontDir().toUtf8() + "</dir>\n");
        conf.write("  <cachedir>" + m_dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n");
        conf.write(rules);
        conf.write("</fontconfig>\n");
        conf.close();
        qputenv("FONTCONFIG_FILE", conf.fileName().toLocal8Bit());
        m_ok = true;
    }

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString fontDir() const { return m_dir.filePath(QStringLiteral("fonts")); }

private:
    QTemporaryDir m_dir;
    QString m_error;
    bool m_ok = false;
};

} // namespace glyphora::test

// A test main that builds the font set first (with further fontconfig
// rules, if given). A failed set-up still runs the tests, which then fail with
// the reason.
#define GLYPHORA_TEST_MAIN_WITH_FONTS_AND_RULES(TestClass, fontList, rules)                     \
    int main(int argc, char **argv)                                                              \
    {                                                                                            \
        glyphora::test::FontFixture fixture(fontList, rules);                                    \
        QApplication app(argc, argv);                                                            \
        TestClass tc(fixture);                                                                   \
        QTEST_SET_MAIN_SOURCE_PATH                                                               \
        return QTest::qExec(&tc, argc, argv);                                                    \
    }
#define GLYPHORA_TEST_MAIN_WITH_FONTS(TestClass, fontList)                                       \
    GLYPHORA_TEST_MAIN_WITH_FONTS_AND_RULES(TestClass, fontList, QByteArray())
