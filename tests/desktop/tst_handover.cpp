// The hand-over to the character map and the fonts folder through stand-ins
// on PATH, the built-in character table, and what the tray icon's events mean.

#include "catalogue/fontlist.h"
#include "catalogue/fonttable.h"
#include "desktop/chartable.h"
#include "desktop/handover.h"
#include "desktop/launcher.h"
#include "desktop/sessionend.h"
#include "desktop/tray.h"
#include "drawnrow.h"
#include "fontfixture.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"
#include "standins.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <fontconfig/fontconfig.h>

using namespace glyphora;
using glyphora::test::DrawnFaceOf;
using glyphora::test::FontFixture;
using glyphora::test::FontSpec;
using glyphora::test::StandIns;

namespace {

const QString kSans = QStringLiteral("Glyph Sans");
const QString kComma = QStringLiteral("Komma, Test");

// Installed families whose names a shell or a careless parser would break.
const QStringList kOddNames = {
    QStringLiteral("Fett & Kursiv"),
    QStringLiteral("Say \"Hi\" 'there'"),
    QStringLiteral("a;b ; rm -rf x"),
    QStringLiteral("$(touch CANARY) `touch CANARY`"),
    QStringLiteral("Schrift Größe Ä"),
    QStringLiteral("日本語 ゴシック"),
    QStringLiteral("אבג Sans"),
    QStringLiteral("-x \\n\\"),
    QStringLiteral("Font 12"),
    QStringLiteral("Bold Italic"),
};

QList<FontSpec> fonts()
{
    QList<FontSpec> out{{QStringLiteral("DejaVuSans.ttf"), kSans}, {QStringLiteral("DejaVuSerif.ttf"), kComma}};
    for (const QString &name : kOddNames)
        out.append({QStringLiteral("DejaVuSans.ttf"), name});
    return out;
}

// gucharmap's argument for one of the fixture's regular faces, at its own size.
QStringList charmapArguments(const QString &family)
{
    return {QStringLiteral("--font=") + family + QStringLiteral(", 20")};
}

// The code points fontconfig finds in a font file: an oracle of its own.
std::vector<char32_t> fontconfigCharset(const QString &file)
{
    QProcess q;
    q.start(QStringLiteral("/usr/bin/fc-query"), {QStringLiteral("--format=%{charset}"), file});
    std::vector<char32_t> out;
    if (!q.waitForFinished(20000))
        return out;
    for (const QString &range : QString::fromLatin1(q.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts)) {
        const QStringList ends = range.split(u'-');
        const uint from = ends[0].toUInt(nullptr, 16), to = ends.value(1, ends[0]).toUInt(nullptr, 16);
        for (uint c = from; c <= to; ++c)
            if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F))
                out.push_back(char32_t(c));
    }
    return out;
}

void closeTables()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CharTable *>(w))
            delete w;
}

} // namespace

class TestHandover : public QObject
{
    Q_OBJECT
    const FontFixture &fixture;
    StandIns both{{QStringLiteral("gucharmap"), QStringLiteral("xdg-open")}};
    StandIns folderOnly{{QStringLiteral("xdg-open")}};
    Launcher launcher;

public:
    explicit TestHandover(const FontFixture &f) : fixture(f) {}

private:
    // The main window on these screen fonts, loaded and on screen; none if it
    // was not shown.
    std::unique_ptr<Hauptform> shownForm(FontLayer &fontLayer, const QStringList &names)
    {
        auto form = std::make_unique<Hauptform>(
            fontLayer,
            Hauptform::Sources{[names] { return std::make_unique<NamedFontTable>(names); },
                               [] { return std::make_unique<NamedFontTable>(); }},
            &launcher);
        form->load();
        form->show();
        return QTest::qWaitForWindowExposed(form.get()) ? std::move(form) : nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!fixture.ok())
            QFAIL(qPrintable(fixture.error()));
        QVERIFY(both.ok() && folderOnly.ok());
        qputenv("GLYPHORA_RECORD", both.recordDir().toLocal8Bit());
    }
    void init()
    {
        both.clear();
        qputenv("PATH", both.path());
    }
    void cleanup() { closeTables(); }

    void nameArrivesIntact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << kSans;
        for (const QString &name : kOddNames)
            QTest::newRow(qPrintable(name)) << name;
    }
    // One argument, the family and the size: no shell could have seen it, and
    // the comma keeps a name ending in a number or a style word whole.
    void nameArrivesIntact()
    {
        QFETCH(QString, name);
        QDir::setCurrent(both.recordDir());
        QCOMPARE(OpenCharacterMap(name, DrawnFaceOf(name), launcher, FcConfigGetCurrent()), nullptr);
        QTRY_COMPARE(both.calls(QStringLiteral("gucharmap")).size(), 1);
        QCOMPARE(both.calls(QStringLiteral("gucharmap")).first(), charmapArguments(name));
        QVERIFY(!QFileInfo::exists(both.recordDir() + QStringLiteral("/CANARY")));
    }

    // Pango cannot carry a comma inside a family; the built-in table can.
    void commaNameOpensBuiltInTable()
    {
        CharTable *table = OpenCharacterMap(kComma, DrawnFaceOf(kComma), launcher, FcConfigGetCurrent());
        QVERIFY(table);
        QVERIFY(table->windowTitle().contains(kComma));
        QTRY_VERIFY(!table->grid()->searching());
        QVERIFY(!table->grid()->characters().empty());
        QTest::qWait(300);
        QVERIFY(both.calls(QStringLiteral("gucharmap")).isEmpty());
    }

    void withoutCharmapTheTableOpensOnThatFont()
    {
        qputenv("PATH", folderOnly.path());
        CharTable *table = OpenCharacterMap(kSans, DrawnFaceOf(kSans), launcher, FcConfigGetCurrent());
        QVERIFY(table);
        QVERIFY(table->isVisible());
        QVERIFY(table->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(table->windowTitle(), kSans + QStringLiteral(" - Zeichentabelle"));
        QTRY_VERIFY_WITH_TIMEOUT(!table->grid()->searching(), 20000);
        // Exactly the face's own characters, as fontconfig sees the file.
        const std::vector<char32_t> expected =
            fontconfigCharset(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        QVERIFY(expected.size() > 3000);
        QVERIFY(table->grid()->characters() == expected);
        QCOMPARE(table->statusText(),
                 QLocale(QLocale::German).toString(qlonglong(expected.size())) + QStringLiteral(" Zeichen"));
    }

    void tableShowsCodePointUnderMouse()
    {
        qputenv("PATH", folderOnly.path());
        CharTable *table = OpenCharacterMap(kSans, DrawnFaceOf(kSans), launcher, FcConfigGetCurrent());
        QVERIFY(QTest::qWaitForWindowExposed(table));
        CharGrid *grid = table->grid();
        QTRY_VERIFY_WITH_TIMEOUT(!grid->searching(), 20000);
        const auto &chars = grid->characters();
        const int a = int(std::find(chars.begin(), chars.end(), U'A') - chars.begin());

        // The glyph is drawn in its cell, dark on the light ground.
        const QImage shot = grid->viewport()->grab(grid->cellRect(a).adjusted(2, 2, -2, -2)).toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                dark += qGray(shot.pixel(x, y)) < 96;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));

        QTest::mouseMove(grid->viewport(), grid->cellRect(a).center());
        QTRY_COMPARE(table->statusText(), QStringLiteral("U+0041  A"));

        // Thousands of characters: the last one is reachable by scrolling.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        const int last = int(chars.size()) - 1;
        QVERIFY(grid->viewport()->rect().contains(grid->cellRect(last).center()));
        QTest::mouseMove(grid->viewport(), grid->cellRect(last).center());
        QTRY_COMPARE(table->statusText(), CharTable::Describe(chars.back()));
        // Past the last character nothing is described.
        QCOMPARE(grid->indexAt(grid->cellRect(last + 1).center()), -1);
    }

    void describe_data()
    {
        QTest::addColumn<uint>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("A") << 0x41u << QStringLiteral("U+0041  A");
        QTest::newRow("umlaut") << 0xE4u << QStringLiteral("U+00E4  ä");
        QTest::newRow("hex letters stay upper") << 0x1EBFu << QStringLiteral("U+1EBF  ế");
        QTest::newRow("beyond the BMP") << 0x1D400u << QStringLiteral("U+1D400  𝐀");
    }
    void describe()
    {
        QFETCH(uint, code);
        QFETCH(QString, text);
        QCOMPARE(CharTable::Describe(char32_t(code)), text);
    }

    void uninstalledFontShowsNoStandIn()
    {
        qputenv("PATH", folderOnly.path());
        CharTable *table = OpenCharacterMap(QStringLiteral("Keine Solche Schrift"), DrawnFaceOf(QStringLiteral("Keine Solche Schrift")), launcher, FcConfigGetCurrent());
        QVERIFY(table);
        QTest::qWait(100);
        QVERIFY(table->grid()->characters().empty());
        QCOMPARE(table->statusText(),
                 QStringLiteral("Die Schrift „Keine Solche Schrift“ ist nicht installiert."));
    }

    void noNameNoPreset()
    {
        QCOMPARE(OpenCharacterMap(QString(), std::nullopt, launcher, FcConfigGetCurrent()), nullptr);
        QTRY_COMPARE(both.calls(QStringLiteral("gucharmap")).size(), 1);
        QCOMPARE(both.calls(QStringLiteral("gucharmap")).first(), QStringList());
        qputenv("PATH", folderOnly.path());
        QCOMPARE(OpenCharacterMap(QString(), std::nullopt, launcher, FcConfigGetCurrent()), nullptr);
    }

    // The button and a double-click on an item hand over what SchriftName shows.
    void buttonAndDoubleClickPassTheSameName()
    {
        const QStringList names = {kSans, kOddNames[0], kOddNames[8]};
        FontLayer fontLayer;
        const std::unique_ptr<Hauptform> shown = shownForm(fontLayer, names);
        QVERIFY(shown);
        Hauptform &form = *shown;
        auto *schriftName = form.findChild<QLineEdit *>(QStringLiteral("SchriftName"));
        auto *command5 = form.findChild<QPushButton *>(QStringLiteral("Command5"));
        QVERIFY(schriftName && command5);

        QListView *view = form.Schriften()->view();
        for (int row : {2, 0}) {
            both.clear();
            const QRect r = view->visualRect(view->model()->index(row, 0));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            const QString shown = schriftName->text();
            QVERIFY(!shown.isEmpty());
            command5->click();
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
            QTRY_COMPARE(both.calls(QStringLiteral("gucharmap")).size(), 2);
            const QStringList expected = charmapArguments(shown);
            QCOMPARE(both.calls(QStringLiteral("gucharmap"))[0], expected);
            QCOMPARE(both.calls(QStringLiteral("gucharmap"))[1], expected);
        }
        QCOMPARE(schriftName->text(), kOddNames[0]);
    }

    // A style ticked while the current row is scrolled out of view: its row
    // is not painted in that style, and the character map still gets the face
    // it is drawn in, not the table's "cannot be shown" once the wait for its
    // picture runs out.
    void currentRowOutOfViewIsHandedOver()
    {
        // Rows of one family ahead of it: whatever the list draws ahead of the
        // rows in view is that family.
        const QString last = kOddNames[4]; // "Schrift Größe Ä" sorts after "Glyph Sans"
        QStringList names(150, kSans);
        names << last;
        FontLayer fontLayer;
        const std::unique_ptr<Hauptform> shown = shownForm(fontLayer, names);
        QVERIFY(shown);
        Hauptform &form = *shown;
        FontList *list = form.Schriften();
        QListView *view = list->view();
        const int row = list->ListCount() - 1;
        QCOMPARE(list->List(row), std::optional<QString>(MakeItemText(last)));
        QVERIFY(list->setListIndex(row));
        view->scrollToTop();
        const auto outOfView = [&] {
            return !view->viewport()->rect().intersects(view->visualRect(view->model()->index(row, 0)));
        };
        QTRY_VERIFY(outOfView());
        auto *bold = form.findChild<QCheckBox *>(QStringLiteral("prop2"));
        QVERIFY(bold);
        bold->click();
        QVERIFY(!list->renderer()->shown(last, 1));

        OpenCharacterMap(*list, last, launcher, fontLayer.installed());
        QTRY_COMPARE_WITH_TIMEOUT(both.calls(QStringLiteral("gucharmap")).size(), 1, 20000);
        QVERIFY(outOfView());
        QVERIFY(list->renderer()->shown(last, 1));
        QVERIFY(both.calls(QStringLiteral("gucharmap")).first().value(0).contains(last));
    }

    void fontsFolder_data()
    {
        QTest::addColumn<bool>("userFolder");
        QTest::newRow("per-user folder exists") << true;
        QTest::newRow("only the system one") << false;
    }
    void fontsFolder()
    {
        QFETCH(bool, userFolder);
        QTemporaryDir home;
        const QString user = home.filePath(QStringLiteral("data/fonts"));
        if (userFolder)
            QVERIFY(QDir().mkpath(user));
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
        OpenFontsFolder(launcher);
        QTRY_COMPARE(both.calls(QStringLiteral("xdg-open")).size(), 1);
        QCOMPARE(both.calls(QStringLiteral("xdg-open")).first(),
                 QStringList{userFolder ? user : QStringLiteral("/usr/share/fonts")});
        // Looking is all: nothing was made.
        QCOMPARE(QFileInfo::exists(home.filePath(QStringLiteral("data"))), userFolder);
        qunsetenv("XDG_DATA_HOME");
    }

    // Neither program anywhere: the table stands in for the character map,
    // and no window but that one comes up.
    void missingProgramsAreSilent()
    {
        qputenv("PATH", QByteArray("/nonexistent"));
        OpenFontsFolder(launcher);
        CharTable *table = OpenCharacterMap(kSans, DrawnFaceOf(kSans), launcher, FcConfigGetCurrent());
        QVERIFY(table);
        QVERIFY(QTest::qWaitForWindowExposed(table));
        QCOMPARE(table->windowTitle(), kSans + QStringLiteral(" - Zeichentabelle"));
        QTRY_VERIFY_WITH_TIMEOUT(!table->grid()->searching(), 20000);
        QVERIFY(!table->grid()->characters().empty());
        QTest::qWait(200);
        QWidgetList shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << w;
        QCOMPARE(shown, QWidgetList{table});
    }

    void trayEvents_data()
    {
        QTest::addColumn<TrayKind>("kind");
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<TrayAction>("action");
        const auto row = [](const char *name, TrayKind k, QSystemTrayIcon::ActivationReason r,
                            bool wayland, TrayAction a) {
            QTest::newRow(name) << k << r << wayland << a;
        };
        using R = QSystemTrayIcon;
        // XEmbed: Qt opens the menu at the right press; only a double-click restores.
        row("xembed right press", TrayKind::XEmbed, R::Context, false, TrayAction::Nothing);
        row("xembed double-click", TrayKind::XEmbed, R::DoubleClick, false, TrayAction::Restore);
        row("xembed single click", TrayKind::XEmbed, R::Trigger, false, TrayAction::Nothing);
        row("xembed middle click", TrayKind::XEmbed, R::MiddleClick, false, TrayAction::Nothing);
        row("xembed unknown", TrayKind::XEmbed, R::Unknown, false, TrayAction::Nothing);
        // StatusNotifier: Activate is the way back; a host without menus asks for one.
        row("sni activate", TrayKind::StatusNotifier, R::Trigger, false, TrayAction::Restore);
        row("sni activate, wayland", TrayKind::StatusNotifier, R::Trigger, true, TrayAction::Restore);
        row("sni context menu, x11", TrayKind::StatusNotifier, R::Context, false, TrayAction::OpenMenu);
        row("sni context menu, wayland", TrayKind::StatusNotifier, R::Context, true, TrayAction::Nothing);
        row("sni secondary activate", TrayKind::StatusNotifier, R::MiddleClick, false, TrayAction::Nothing);
    }
    void trayEvents()
    {
        QFETCH(TrayKind, kind);
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, wayland);
        QFETCH(TrayAction, action);
        QCOMPARE(ActionFor(kind, reason, wayland), action);
    }

    // Without a tray no icon is made: Qt settles the kind of tray for the
    // whole run when the first one is, and a tray that comes later must
    // still be of use.
    void noIconWithoutATray()
    {
        FontLayer fontLayer;
        Hauptform form(fontLayer, {[] { return std::make_unique<NamedFontTable>(); },
                        [] { return std::make_unique<NamedFontTable>(); }},
                       &launcher);
        form.load();
        QCOMPARE(form.findChild<QSystemTrayIcon *>(), nullptr);
        QVERIFY(!form.tray()->isShown());
        QCOMPARE(form.tray()->kind(), TrayKind::None);
    }

    // The session manager ending the session quits the application: the
    // window unloads on the way out as with "Beenden". Last: it ends the loop.
    void sessionQuitUnloads()
    {
        FontLayer fontLayer;
        Hauptform form(fontLayer, {[] { return std::make_unique<NamedFontTable>(); },
                        [] { return std::make_unique<NamedFontTable>(); }},
                       &launcher);
        UnloadOnSessionEnd(form);
        form.load();
        form.show();
        QSignalSpy unloaded(&form, &Hauptform::unloaded);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(unloaded.size(), 1);
        QVERIFY(!form.tray()->isShown());
    }
};

GLYPHORA_TEST_MAIN_WITH_FONTS(TestHandover, fonts())
#include "tst_handover.moc"
