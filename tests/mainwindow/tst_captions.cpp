// Every caption of the main window fits its control at the desktop fonts of
// Debian's and Ubuntu's desktops, and at a condensed-less humanist one
// (Cantarell): real font files in a private fontconfig set, each in turn the
// application's font as a desktop's platform theme would set it.

#include "catalogue/fonttable.h"
#include "desktop/launcher.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

using namespace glyphora;

namespace {

// family is the name Qt must report once the font is in use, file is what gets linked into the
// private set, and package is what the failure message tells the user to install.
struct DesktopFont {
    const char *family, *file, *package;
};
const DesktopFont kFonts[] = {
    {"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"},
    {"Noto Sans", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", "fonts-noto-core"},
    {"Liberation Sans", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "fonts-liberation2"},
    {"Cantarell", "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", "fonts-cantarell"},
};

// The real files, linked into a folder of their own: nothing else installed
// can stand in for a missing one.
class DesktopFontSet
{
public:
    // Has to run before the QApplication exists, since fontconfig reads FONTCONFIG_FILE when it is
    // first set up. No test is running yet, so absent files are only noted in missing, for
    // initTestCase to report.
    DesktopFontSet()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("fonts")));
        for (const DesktopFont &f : kFonts) {
            const QString file = QString::fromLatin1(f.file);
            if (QFile::exists(file))
                QFile::link(file, m_dir.filePath(QStringLiteral("fonts/") + QFileInfo(file).fileName()));
            else
                missing << QString::fromLatin1(f.package);
        }
        QFile conf(m_dir.filePath(QStringLiteral("fonts.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        conf.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n");
        conf.write("  <dir>" + m_dir.filePath(QStringLiteral("fonts")).toUtf8() + "</dir>\n");
        conf.write("  <cachedir>" + m_dir.filePath(QStringLiteral("cache")).toUtf8() + "</cachedir>\n");
        conf.write("</fontconfig>\n");
        // Closing writes out what is still buffered, so fontconfig finds the complete file.
        conf.close();
        qputenv("FONTCONFIG_FILE", conf.fileName().toLocal8Bit());
    }
    QStringList missing;

private:
    // Deletes the links, the configuration and the cache when the set is destroyed, so the set
    // must outlive the application that uses them.
    QTemporaryDir m_dir;
};

// The width the style gives the caption: what the control draws its text in.
int textArea(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->contentsRect().width();
    // Whatever is not a label must be a button of some kind: the cast is used unchecked here and
    // in captionOf.
    auto *b = qobject_cast<const QAbstractButton *>(w);
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    // For check boxes and radio buttons the contents leave out the indicator, for push buttons the
    // frame. Measuring the whole widget would allow captions that are cut off.
    const QStyle::SubElement e = qobject_cast<const QCheckBox *>(w)      ? QStyle::SE_CheckBoxContents
                                 : qobject_cast<const QRadioButton *>(w) ? QStyle::SE_RadioButtonContents
                                                                         : QStyle::SE_PushButtonContents;
    return w->style()->subElementRect(e, &opt, w).width();
}

QString captionOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    return qobject_cast<const QAbstractButton *>(w)->text();
}

class NoLaunch : public Launcher
{
public:
    // Reports success without starting anything, so the form gets a working launcher and no
    // program opens during the test.
    bool startDetached(const QString &, const QStringList &) override { return true; }
};

} // namespace

class TestCaptions : public QObject
{
    Q_OBJECT
    const DesktopFontSet &m_set;
    NoLaunch m_launcher;

public:
    explicit TestCaptions(const DesktopFontSet &set) : m_set(set) {}

private slots:
    // Qt Test runs this first and skips the other tests if it fails, so a missing font is reported
    // by its package and not as a caption that does not fit.
    void initTestCase()
    {
        if (!m_set.missing.isEmpty())
            QFAIL(qPrintable(QStringLiteral("fonts missing (Debian: %1)").arg(m_set.missing.join(u' '))));
    }

    void captionsFit_data()
    {
        QTest::addColumn<QString>("family");
        for (const DesktopFont &f : kFonts)
            QTest::newRow(f.family) << QString::fromLatin1(f.family);
    }
    void captionsFit()
    {
        QFETCH(QString, family);
        // Set before the form is built, so that the form is constructed with this font already the
        // application's.
        QApplication::setFont(QFont(family, 10));
        FontLayer fontLayer;
        Hauptform form(fontLayer, {[] { return std::make_unique<NamedFontTable>(); },
                        [] { return std::make_unique<NamedFontTable>(); }},
                       &m_launcher);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // QFontInfo names the font actually matched, not the one asked for. Without this check a
        // substituted font could be measured and pass under the wrong name.
        QCOMPARE(QFontInfo(form.font()).family(), family); // the set really is the desktop's font

        // name and field are object names. field is given for labels that sit to the left of an
        // input, and is null where only the control's own width counts.
        struct Caption { const char *name, *field; };
        const Caption captions[] = {
            {"Label2", "SchriftName"}, {"Label1", "SchriftGröße"}, {"prop1", nullptr},
            {"prop2", nullptr},        {"prop3", nullptr},         {"prop4", nullptr},
            {"Command5", nullptr},     {"Command2", nullptr},      {"PrinterFonts", nullptr},
            {"ScreenFonts", nullptr},  {"Command3", nullptr},      {"Command4", nullptr},
            {"Command1", nullptr},
        };
        QStringList report;
        for (const Caption &c : captions) {
            auto *w = form.findChild<QWidget *>(QString::fromUtf8(c.name));
            QVERIFY2(w, c.name);
            const QFontMetrics fm(w->font());
            // With TextShowMnemonic the ampersand marking a shortcut is not counted as a character
            // of its own.
            const int width = fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, captionOf(w)).width();
            int room = textArea(w);
            // A label must end where the field it names begins.
            if (c.field) {
                const QWidget *field = form.findChild<QWidget *>(QString::fromUtf8(c.field));
                // Distance from where the label's text starts to the field's left edge. With the
                // label at 10, no margin and the field at 90, the room is 80, even if the label
                // itself is 100 wide.
                room = std::min(room, field->x() - w->x() - w->contentsRect().left());
            }
            // Noted before the check, but printed only after every caption has passed, because a
            // failing QVERIFY2 leaves the function.
            report << QStringLiteral("%1 %2/%3 px at %4 pt").arg(QString::fromUtf8(c.name)).arg(width).arg(room)
                          .arg(w->font().pointSizeF());
            QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                                   .arg(QString::fromUtf8(c.name), captionOf(w)).arg(width).arg(room)));
            // A caption must not fit merely by changing to another family or by shrinking below 6
            // pt.
            QCOMPARE(QFontInfo(w->font()).family(), family);
            QVERIFY(w->font().pointSizeF() >= 6);
        }
        qInfo("%s: %s", qPrintable(family), qPrintable(report.join(QStringLiteral("; "))));
    }
};

// Written out instead of using QTEST_MAIN because the font set has to come before the
// QApplication. Destruction runs in reverse, so the font files stay until the application is gone.
int main(int argc, char **argv)
{
    DesktopFontSet set;
    QApplication app(argc, argv);
    TestCaptions t(set);
    return QTest::qExec(&t, argc, argv);
}
#include "tst_captions.moc"
