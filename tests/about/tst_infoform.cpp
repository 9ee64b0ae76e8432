// The About box under a real X server and window manager: its window, its
// controls, the clicks and activations that close it, and what it shows.

#include "about/infoform.h"
#include "controls/centerform.h"
#include "controls/sspanel.h"
#include "resources/resources.h"
#include "version.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QtTest>

using glyphora::InfoForm;

namespace {

const QString kSource = QStringLiteral(GLYPHORA_TEST_SUPPORT "/../..");

// Waits until the About box is active and framed by the window manager.
bool Settled(const QPointer<InfoForm> &form)
{
    return QTest::qWaitFor([&] {
        return form && form->isActiveWindow() && form->frameGeometry() != form->geometry();
    });
}

QPoint CentredTopLeft(const QWidget &w)
{
    const QRect screen = w.screen()->geometry();
    const QPointF twips = glyphora::CenterPosition(QSizeF(screen.size()) * glyphora::TwipsPerPixel,
                                                   QSizeF(w.frameGeometry().size())
                                                       * glyphora::TwipsPerPixel);
    return screen.topLeft()
           + QPoint(glyphora::TwipsToPixels(twips.x()), glyphora::TwipsToPixels(twips.y()));
}

// A real click through the X server, as a user's mouse makes it.
bool ClickAt(QPoint global)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                              QString::number(global.x()), QString::number(global.y()),
                              QStringLiteral("click"), QStringLiteral("1")})
           == 0;
}

// A point of `target` that no other control covers, in window coordinates.
std::optional<QPoint> UncoveredPoint(QWidget &window, QWidget *target)
{
    const QRect area = target ? QRect(target->mapTo(&window, QPoint(0, 0)), target->size())
                              : window.rect();
    for (int y = area.top() + 2; y < area.bottom() - 1; ++y)
        for (int x = area.left() + 2; x < area.right() - 1; ++x)
            if (window.childAt(x, y) == target)
                return QPoint(x, y);
    return std::nullopt;
}

QString Xprop(const QWidget &w, const QString &property)
{
    QProcess p;
    p.start(QStringLiteral("xprop"),
            {QStringLiteral("-id"), QString::number(w.winId()), property});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int OpenAboutBoxes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<InfoForm *>(w))
            ++n;
    return n;
}

} // namespace

class TestInfoForm : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void picturesAsTheDesktopGetsThem();
    void opensCentredAsAFixedWindowWithItsOwnTaskbarButton();
    void controlGeometry_data();
    void controlGeometry();
    void textsAndLook();
    void closesOnAClick_data();
    void closesOnAClick();
    void closesWithTheCloseButton();
    void escapeClosesItOtherKeysDoNot();
    void aScreenReaderReadsThePaintedCaption();
    void closesWhenAnotherWindowBecomesActive_data();
    void closesWhenAnotherWindowBecomesActive();
    void opensFromAPopupMenuWithNoOtherWindow();
    void opensAfreshAndOnlyOnce_data();
    void opensAfreshAndOnlyOnce();
    void screenshot();
    void sharpBannerWhereAPixelIsTwo();
};

void TestInfoForm::cleanup()
{
    if (InfoForm *f = InfoForm::current())
        f->close();
    QTRY_COMPARE(OpenAboutBoxes(), 0);
}

void TestInfoForm::picturesAsTheDesktopGetsThem()
{
    const QIcon icon = glyphora::ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = kSource + QStringLiteral("/resources/icons/%1x%1/glyphora.png").arg(size);
        QCOMPARE(QImageReader(file).size(), QSize(size, size));
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)), qPrintable(file));
    }
    QFile svg(kSource + QStringLiteral("/resources/icons/scalable/glyphora.svg"));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));

    // The icon proper: 32 x 32 in 16 colours, the folder and its three letters.
    const QImage icon32 = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon32.size(), QSize(32, 32));
    QSet<QRgb> colours;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (qAlpha(icon32.pixel(x, y)) == 255)
                colours.insert(icon32.pixel(x, y) & 0xffffff);
    QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
    for (QRgb c : {0xffff00u, 0xff0000u, 0x0000ffu, 0x808000u})
        QVERIFY2(colours.contains(c), qPrintable(QString::number(c, 16)));

    const QPixmap banner = glyphora::AboutBanner();
    QCOMPARE(banner.size(), QSize(536, 110));
    QVERIFY(!banner.hasAlphaChannel());
    // Drawn anew at twice the size, for 1.5 as for 2 device pixels to the pixel.
    for (qreal ratio : {1.5, 2.0}) {
        const QPixmap sharp = glyphora::AboutBanner(ratio);
        QCOMPARE(sharp.size(), QSize(1072, 220));
        QCOMPARE(sharp.devicePixelRatio(), 2.0);
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(536, 110));
        QVERIFY(!sharp.hasAlphaChannel());
    }
}

void TestInfoForm::opensCentredAsAFixedWindowWithItsOwnTaskbarButton()
{
    // First opening in this process: nothing has been framed before, so the
    // frame size is learnt only after the window is shown.
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    QTRY_COMPARE(form->frameGeometry().topLeft(), CentredTopLeft(*form));
    QCOMPARE(InfoForm::current(), form.data());

    QCOMPARE(form->windowTitle(), QStringLiteral("Info"));
    QCOMPARE(form->size(), QSize(553, 257));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->windowIcon().pixmap(32, 32).toImage(),
             glyphora::ProgramIcon().pixmap(32, 32).toImage());

    // What the window manager makes of it: a title bar without minimise and
    // maximise buttons, a close action, no resizing, and no opting out of the taskbar.
    const QStringList motif = Xprop(*form, QStringLiteral("_MOTIF_WM_HINTS"))
                                  .section(QLatin1Char('='), 1)
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    QCOMPARE(motif.size(), 5);
    bool parsed = false;
    const uint decorations = motif.at(2).trimmed().toUInt(&parsed, 16);
    QVERIFY(parsed);
    enum { All = 0x1, Title = 0x8, Minimise = 0x20, Maximise = 0x40 };
    QCOMPARE(decorations & (All | Title | Minimise | Maximise), uint(Title));
    const QString actions = Xprop(*form, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
    QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_CLOSE")), qPrintable(actions));
    for (const char *absent : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_MAXIMIZE_VERT"})
        QVERIFY2(!actions.contains(QLatin1String(absent)), qPrintable(actions));
    QVERIFY(!Xprop(*form, QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("SKIP_TASKBAR")));
    QVERIFY(!Xprop(*form, QStringLiteral("WM_TRANSIENT_FOR")).contains(QLatin1String("window id")));

    // The window manager has settled it; a deactivation while it did so must
    // not have closed it, and it stays.
    QTest::qWait(300);
    QVERIFY(form && form->isVisible());
}

void TestInfoForm::controlGeometry_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    // Logical pixels: twips / 15.
    QTest::newRow("SSPanel1") << "InfoForm" << QRect(8, 8, 537, 57);
    QTest::newRow("Label4") << "SSPanel1" << QRect(8, 32, 521, 19);
    QTest::newRow("Picture1") << "InfoForm" << QRect(8, 72, 537, 114);
    QTest::newRow("Label1") << "InfoForm" << QRect(8, 192, 537, 58);
    QTest::newRow("Label3") << "InfoForm" << QRect(160, 194, 377, 20);
    QTest::newRow("Label2") << "InfoForm" << QRect(16, 224, 521, 25);
}

void TestInfoForm::controlGeometry()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    auto *control = form->findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
    QVERIFY(control->isVisible());
    // Everything lies inside the window.
    QVERIFY(form->rect().contains(QRect(control->mapTo(form, QPoint(0, 0)), control->size())));
}

void TestInfoForm::textsAndLook()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    auto *panel = form->findChild<glyphora::SSPanel *>(QStringLiteral("SSPanel1"));
    QVERIFY(panel);
    QCOMPARE(panel->caption(), QStringLiteral("Glyphora32 - Schriftartenübersicht"));
    QCOMPARE(panel->font().family(), QStringLiteral("Arial"));
    QCOMPARE(panel->font().pointSizeF(), 18.0);
    QVERIFY(!panel->font().bold());
    QCOMPARE(panel->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(192, 192, 192));

    const auto label = [&](const char *name) {
        return form->findChild<QLabel *>(QString::fromLatin1(name));
    };
    QCOMPARE(label("Label1")->text(), QStringLiteral(" FREEWARE"));
    QVERIFY(label("Label1")->alignment() & Qt::AlignLeft);
    QVERIFY(label("Label1")->alignment() & Qt::AlignTop);
    QVERIFY(label("Label3")->alignment() & Qt::AlignRight);
    QVERIFY(label("Label4")->text().contains(QStringLiteral("Version " GLYPHORA_VERSION)));

    QLabel *contact = label("Label2");
    QCOMPARE(contact->text(), QStringLiteral("Internet : www.example.org           "
                                             "eMail : info@example.org"));
    QCOMPARE(contact->font().family(), QStringLiteral("Arial"));
    QCOMPARE(contact->font().pointSizeF(), 14.25);
    QCOMPARE(contact->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(contact->alignment() & Qt::AlignHCenter);
    QVERIFY(!contact->autoFillBackground());

    // No text is cut by its control, in the face that "Arial" resolves to here.
    for (QLabel *l : {label("Label2"), label("Label3"), label("Label4"), label("Label1")}) {
        const QFontMetrics fm(l->font());
        QVERIFY2(fm.horizontalAdvance(l->text()) <= l->contentsRect().width(),
                 qPrintable(l->objectName() + QLatin1Char(' ') + QFontInfo(l->font()).family()));
        QVERIFY2(fm.height() <= l->contentsRect().height(), qPrintable(l->objectName()));
    }
    QVERIFY(QFontMetrics(panel->font()).horizontalAdvance(panel->caption())
            <= panel->contentsRect().width());
}

void TestInfoForm::closesOnAClick_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("banner") << "Picture1";
    QTest::newRow("panel") << "SSPanel1";
    QTest::newRow("version line") << "Label4";
    QTest::newRow("yellow box") << "Label1";
    QTest::newRow("contact line") << "Label2";
    QTest::newRow("copying line") << "Label3";
    QTest::newRow("free area") << "";
}

void TestInfoForm::closesOnAClick()
{
    QFETCH(QString, control);
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    QWidget *target = control.isEmpty() ? nullptr : form->findChild<QWidget *>(control);
    QVERIFY(control.isEmpty() || target);
    const std::optional<QPoint> at = UncoveredPoint(*form, target);
    QVERIFY2(at, "no point of it is left uncovered");
    QVERIFY(ClickAt(form->mapToGlobal(*at)));
    QTRY_VERIFY(!form);
    QCOMPARE(InfoForm::current(), nullptr);
}

void TestInfoForm::closesWithTheCloseButton()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    // The window manager's close button sits at the right end of the title bar.
    const QRect frame = form->frameGeometry();
    const int titleHeight = form->geometry().top() - frame.top();
    QVERIFY(ClickAt(QPoint(frame.right() - titleHeight / 2, frame.top() + titleHeight / 2)));
    QTRY_VERIFY(!form);
}

// Escape closes the box as a click does; any other key leaves it open.
void TestInfoForm::escapeClosesItOtherKeysDoNot()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    for (const char *key : {"space", "Return", "a"}) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        QTest::qWait(150);
        QVERIFY2(form, key);
    }
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY(!form);
}

// The caption is painted, not a label: the window and its panel say it.
void TestInfoForm::aScreenReaderReadsThePaintedCaption()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    const QString caption = QStringLiteral("Glyphora32 - Schriftartenübersicht");
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(form.data());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Info"));
    QCOMPARE(window->text(QAccessible::Description), caption);
    auto *panel = form->findChild<glyphora::SSPanel *>(QStringLiteral("SSPanel1"));
    QVERIFY(panel);
    QAccessibleInterface *p = QAccessible::queryAccessibleInterface(panel);
    QCOMPARE(p->role(), QAccessible::Pane);
    QCOMPARE(p->text(QAccessible::Name), caption);
    QCOMPARE(QAccessible::queryAccessibleInterface(form->findChild<QWidget *>(QStringLiteral("Picture1")))->role(),
             QAccessible::Pane);
}

void TestInfoForm::closesWhenAnotherWindowBecomesActive_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::newRow("window activated") << false;
    QTest::newRow("click into it") << true;
}

void TestInfoForm::closesWhenAnotherWindowBecomesActive()
{
    QFETCH(bool, byClick);
    // A stand-in for the main window, beside the place of the About box.
    QWidget main;
    main.setWindowTitle(QStringLiteral("Hauptform"));
    main.setGeometry(40, 60, 300, 200);
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const QRect mainGeometry = main.geometry();
    const QString mainTitle = main.windowTitle();

    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    QVERIFY(!main.isActiveWindow());
    QVERIFY(!form->frameGeometry().intersects(main.frameGeometry()));

    if (byClick)
        QVERIFY(ClickAt(main.mapToGlobal(QPoint(150, 100))));
    else
        main.activateWindow();
    QTRY_VERIFY(!form);
    QTRY_VERIFY(main.isActiveWindow());

    // The About box left the main window as it was.
    QCOMPARE(main.geometry(), mainGeometry);
    QCOMPARE(main.windowTitle(), mainTitle);
    QCOMPARE(main.windowState(), Qt::WindowNoState);
    QVERIFY(main.isVisible());
}

void TestInfoForm::opensFromAPopupMenuWithNoOtherWindow()
{
    // As from the notification-area menu while the main window is hidden: the
    // menu closing must not count as the About box losing the focus.
    QMenu menu;
    QAction *info = menu.addAction(QStringLiteral("Info"));
    QPointer<InfoForm> form;
    connect(info, &QAction::triggered, this, [&] { form = InfoForm::Open(); });
    menu.popup(QPoint(900, 40));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QVERIFY(ClickAt(menu.mapToGlobal(menu.actionGeometry(info).center())));
    QTRY_VERIFY(form);
    QVERIFY(Settled(form));
    QTRY_COMPARE(form->frameGeometry().topLeft(), CentredTopLeft(*form));
    QTest::qWait(300);
    QVERIFY(form && form->isActiveWindow());
    QVERIFY(ClickAt(form->mapToGlobal(QPoint(100, 100))));
    QTRY_VERIFY(!form);
}

void TestInfoForm::opensAfreshAndOnlyOnce_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("while one is open") << false;
    QTest::newRow("after it closed") << true;
}

void TestInfoForm::opensAfreshAndOnlyOnce()
{
    QFETCH(bool, closeFirst);
    QPointer<InfoForm> first = InfoForm::Open();
    QVERIFY(Settled(first));
    // The user moves it away; a fresh one is centred again all the same.
    first->move(first->frameGeometry().topLeft() + QPoint(-200, -150));
    QTRY_VERIFY(first->frameGeometry().topLeft() != CentredTopLeft(*first));
    if (closeFirst) {
        QVERIFY(ClickAt(first->mapToGlobal(QPoint(3, 3))));
        QTRY_VERIFY(!first);
    }

    QPointer<InfoForm> second = InfoForm::Open();
    QVERIFY(second);
    QTRY_VERIFY(!first);
    QVERIFY(Settled(second));
    QTRY_COMPARE(second->frameGeometry().topLeft(), CentredTopLeft(*second));
    QCOMPARE(InfoForm::current(), second.data());
    QCOMPARE(OpenAboutBoxes(), 1);
}

void TestInfoForm::screenshot()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    QTRY_COMPARE(form->frameGeometry().topLeft(), CentredTopLeft(*form));
    QTest::qWait(100);
    // What the X server shows, not what the widgets would paint.
    const QRect client(form->mapToGlobal(QPoint(0, 0)), form->size());
    const QImage shot = form->screen()->grabWindow(0, client.x(), client.y(), client.width(),
                                                   client.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(553, 257));
    shot.save(QDir::temp().filePath(QStringLiteral("glyphora-about.png")));

    const auto count = [&](QRect r, auto match) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += match(QColor(shot.pixel(x, y)));
        return n;
    };
    // Panel: light grey, with the red caption in its upper part.
    QCOMPARE(QColor(shot.pixel(14, 14)), QColor(192, 192, 192));
    QCOMPARE(QColor(shot.pixel(540, 60)), QColor(192, 192, 192));
    const int red = count(QRect(10, 10, 533, 30), [](QColor c) {
        return c.red() > 200 && c.green() < 80 && c.blue() < 80;
    });
    QVERIFY2(red > 300, qPrintable(QString::number(red)));
    QCOMPARE(count(QRect(10, 42, 533, 20), [](QColor c) { return c == QColor(255, 0, 0); }), 0);

    // Banner: unscaled from the top-left of the sunken box, its last three columns cut.
    const QImage banner = glyphora::AboutBanner().toImage().convertToFormat(QImage::Format_RGB32);
    for (QPoint p : {QPoint(0, 0), QPoint(100, 50), QPoint(532, 109), QPoint(532, 0)})
        QCOMPARE(QColor(shot.pixel(QPoint(10, 74) + p)), QColor(banner.pixel(p)));

    // The yellow box, with blue contact text in it.
    QCOMPARE(QColor(shot.pixel(540, 246)), QColor(255, 255, 0));
    QCOMPARE(QColor(shot.pixel(10, 240)), QColor(255, 255, 0));
    const int blue = count(QRect(16, 224, 521, 25), [](QColor c) {
        return c.blue() > 200 && c.red() < 80 && c.green() < 80;
    });
    QVERIFY2(blue > 200, qPrintable(QString::number(blue)));
}

// Painted where a logical pixel is two device pixels, the box shows the
// banner drawn at that size, pixel for pixel, not the small one scaled up.
void TestInfoForm::sharpBannerWhereAPixelIsTwo()
{
    QPointer<InfoForm> form = InfoForm::Open();
    QVERIFY(Settled(form));
    auto *picture = form->findChild<QWidget *>(QStringLiteral("Picture1"));
    QVERIFY(picture);
    QPixmap target(picture->size() * 2);
    target.setDevicePixelRatio(2.0);
    picture->render(&target);
    const QImage shot = target.toImage().convertToFormat(QImage::Format_RGB32);
    const QImage sharp = glyphora::AboutBanner(2.0).toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint inside(4, 4); // the two-pixel sunken border, in device pixels
    int same = 0, checked = 0;
    for (int y = 0; y < 220; y += 3)
        for (int x = 0; x < 1060; x += 3, ++checked)
            same += shot.pixel(inside + QPoint(x, y)) == sharp.pixel(x, y);
    QVERIFY2(same == checked, qPrintable(QStringLiteral("%1 of %2").arg(same).arg(checked)));
}

QTEST_MAIN(TestInfoForm)
#include "tst_infoform.moc"
