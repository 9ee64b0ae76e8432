#include "mainwindow/hauptform.h"

#include "about/infoform.h"
#include "catalogue/fillfontlist.h"
#include "catalogue/fontlist.h"
#include "catalogue/fontlayer/fontlayer.h"
#include "catalogue/fonttable.h"
#include "catalogue/selection.h"
#include "controls/accessibility.h"
#include "controls/centerform.h"
#include "controls/contrast.h"
#include "controls/fitcaption.h"
#include "controls/focusframe.h"
#include "controls/returnclick.h"
#include "controls/sspanel.h"
#include "controls/statusbar.h"
#include "desktop/focusreturn.h"
#include "desktop/handover.h"
#include "desktop/launcher.h"
#include "desktop/taskbar.h"
#include "desktop/tray.h"
#include "desktop/windowlist.h"
#include "system/xcb.h"
#include "resources/resources.h"
#include "styling/samplesize.h"
#include "styling/styleboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>

namespace glyphora {

namespace {

const QString kCaption = QStringLiteral("Glyphora - Schriftenübersicht");
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowCloseButtonHint;
const QString kScreenHeading = QStringLiteral("Installierte Bildschirmschriften");
const QString kPrinterHeading = QStringLiteral("Installierte Druckerschriften");

void place(QWidget *w, double left, double top, double width, double height)
{
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                   TwipsToPixels(height));
}

template <class W>
W *make(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// A captioned control at its place, in twips.
template <class W>
W *make(QWidget *parent, const char *name, const QString &text, double left, double top,
        double width, double height)
{
    W *w = make<W>(parent, name);
    w->setText(text);
    place(w, left, top, width, height);
    return w;
}

} // namespace

Hauptform::Sources Hauptform::SystemSources(FontLayer &fonts)
{
    return {
        [&fonts] { return std::make_unique<NamedFontTable>(fonts.screenFontNames()); },
        [&fonts] { return std::make_unique<NamedFontTable>(PrinterFontNames(fonts.installed())); },
    };
}

std::unique_ptr<QWidget> Hauptform::StandIn()
{
    auto w = std::make_unique<QWidget>(nullptr, kWindowFlags);
    w->setWindowTitle(kCaption);
    // Says to tools from outside that the main window is yet to come.
    w->setWindowRole(QStringLiteral("stand-in"));
    w->setWindowIcon(ProgramIcon());
    w->setFixedSize(TwipsToPixels(8175), TwipsToPixels(6600));
    return w;
}

Hauptform::Hauptform(FontLayer &fonts, Launcher *launcher, QWidget *parent)
    : Hauptform(fonts, SystemSources(fonts), launcher, parent)
{
}

Hauptform::Hauptform(FontLayer &fonts, Sources sources, Launcher *launcher, QWidget *parent)
    : QWidget(parent, kWindowFlags), m_fonts(fonts),
      m_sources(std::move(sources)), m_launcher(launcher)
{
    if (!m_launcher) {
        m_ownLauncher = std::make_unique<Launcher>();
        m_launcher = m_ownLauncher.get();
    }
    InstallAccessibility();
    setObjectName(QStringLiteral("Hauptform"));
    setWindowTitle(kCaption);
    setWindowIcon(ProgramIcon());
    setFixedSize(TwipsToPixels(8175), TwipsToPixels(6600));
    // The controls were laid out for an 8-point dialog font; the desktop's
    // larger default would clip their captions.
    QFont dialogFont = font();
    dialogFont.setPointSizeF(8);
    setFont(dialogFont);
    build();
    wire();
    // The list fills its frame to the border: its focus shows on the frame.
    SetFocusFrameHost(*m_schriften->view(), *m_listFrame);
    ShowFocusFrames(*this);
}

Hauptform::~Hauptform() = default;

void Hauptform::build()
{
    m_panel = make<SSPanel>(this, "SSPanel1");
    place(m_panel, 0, 0, 8175, 1335);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::Button, QColor(192, 192, 192));
    // The grey stays whatever the theme; a dark theme's light text would not
    // read on it.
    const QColor panelText = ReadableOn(pal.color(QPalette::ButtonText), QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, panelText);
    pal.setColor(QPalette::ButtonText, panelText);
    m_panel->setPalette(pal);

    m_schriftName = make<QLineEdit>(m_panel, "SchriftName");
    place(m_schriftName, 1080, 220, 1935, 285);
    m_schriftName->setReadOnly(true);
    // Out of the Tab chain, but a click lets the name be selected and copied.
    m_schriftName->setFocusPolicy(Qt::ClickFocus);

    // The labels name their fields for a screen reader; without an "&" in
    // their texts the buddies add no access key.
    auto *nameLabel = make<QLabel>(m_panel, "Label2", QStringLiteral("Schriftname"), 120, 260, 975, 255);
    nameLabel->setBuddy(m_schriftName);

    m_schriftGroesse = make<QLineEdit>(m_panel, "SchriftGröße", QStringLiteral("20"),
                                       4200, 225, 375, 285);
    m_schriftGroesse->installEventFilter(new DigitsOnlyFilter(m_schriftGroesse));

    auto *sizeLabel = make<QLabel>(m_panel, "Label1", QStringLiteral("Schriftgröße"), 3240, 255, 975, 255);
    sizeLabel->setBuddy(m_schriftGroesse);

    m_slider = make<QSlider>(m_panel, "Slider1");
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setRange(1, 200);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setValue(20);
    m_slider->setAccessibleName(QStringLiteral("Schriftgröße"));
    place(m_slider, 4590, 225, 735, 390);

    struct Box { const char *name, *caption; double l, t, w; };
    const Box boxes[4] = {
        {"prop1", "Kursiv", 5520, 120, 855},
        {"prop2", "Fett", 5520, 360, 615},
        {"prop3", "Unterstrichen", 6360, 120, 1335},
        {"prop4", "Durchgestrichen", 6360, 360, 1575},
    };
    for (int i = 0; i < 4; ++i) {
        m_styleBoxes[i] = make<QCheckBox>(m_panel, boxes[i].name,
                                          QString::fromUtf8(boxes[i].caption), boxes[i].l,
                                          boxes[i].t, boxes[i].w, 255);
    }

    m_charmapButton = make<QPushButton>(m_panel, "Command5",
                                        QStringLiteral("&Zeichentabelle aufrufen"), 3840, 840,
                                        2055, 375);
    m_fontsFolderButton = make<QPushButton>(m_panel, "Command2",
                                            QStringLiteral("&Schriftenordner anzeigen"), 6000,
                                            840, 2055, 375);

    m_printerFonts = make<QRadioButton>(m_panel, "PrinterFonts", QStringLiteral("Drucker"),
                                        120, 960, 975, 255);
    m_screenFonts = make<QRadioButton>(m_panel, "ScreenFonts", QStringLiteral("Bildschirm"),
                                       120, 720, 1215, 255);
    m_screenFonts->setChecked(true);

    m_listFrame = make<QFrame>(this, "Picture1");
    place(m_listFrame, 0, 1370, 8175, 4335);
    m_listFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_listFrame->setLineWidth(2);
    m_listFrame->setFocusPolicy(Qt::NoFocus);

    m_schriften = new FontList(m_fonts, m_listFrame);
    m_schriften->setObjectName(QStringLiteral("Schriften"));
    m_schriften->setGeometry(m_listFrame->contentsRect());
    m_schriften->setCaption(kScreenHeading);

    m_infoButton = make<QPushButton>(this, "Command3", QStringLiteral("&Info"),
                                     4200, 5880, 1215, 375);
    m_minimiseButton = make<QPushButton>(this, "Command4", QStringLiteral("&Minimieren"),
                                         5520, 5880, 1215, 375);
    m_exitButton = make<QPushButton>(this, "Command1", QStringLiteral("&Beenden"),
                                     6840, 5880, 1215, 375);
    for (QPushButton *b : {m_infoButton, m_minimiseButton, m_exitButton, m_charmapButton,
                           m_fontsFolderButton}) {
        b->setAutoDefault(false);
        ClickOnReturn(*b);
    }

    m_taskPic = make<QLabel>(this, "TaskPic");
    m_taskPic->setPixmap(ProgramIcon().pixmap(32, 32));
    place(m_taskPic, 8400, 600, 510, 510);
    m_taskPic->hide();

    m_statusBar = make<StatusBar>(this, "StatusBar1");
    place(m_statusBar, 0, 6330, 8175, 270);

    m_findKey = new QShortcut(QKeySequence::Find, this);
    m_findKey->setContext(Qt::WindowShortcut);
    m_copyKey = new QShortcut(QKeySequence::Copy, m_schriften->view());
    m_copyKey->setContext(Qt::WidgetShortcut);

    m_mnuShell = new QMenu(QStringLiteral("Shell_Menü"), this);
    m_mnuShell->setObjectName(QStringLiteral("mnuShell"));
    auto addItem = [this](const char *name, const QString &caption) {
        QAction *a = m_mnuShell->addAction(caption);
        a->setObjectName(QString::fromUtf8(name));
        return a;
    };
    m_anzeigen = addItem("anzeigen", QStringLiteral("Anzeigen"));
    m_mnuInfo = addItem("mnuInfo", QStringLiteral("Info"));
    m_mnuShell->addSeparator()->setObjectName(QStringLiteral("trenn1"));
    m_beenden = addItem("beenden", QStringLiteral("Beenden"));

    m_tray = new TrayIcon(m_mnuShell, ProgramIcon(), kCaption, this);
    m_windowList = new WindowList(this);
    m_focusReturn = new FocusReturn(*this, [this] {
        if (isVisible() && !m_hiddenInTray) {
            raise();
            activateWindow();
        }
    });

    // Tab reaches the option group at its selected button only; wire() keeps it so.
    for (QRadioButton *r : {m_screenFonts, m_printerFonts})
        r->setFocusPolicy(r->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);

    // Each caption fits its control at the desktop's font, whatever family it
    // is; the labels end where the fields they name begin.
    FitCaption(*nameLabel, TwipsToPixels(1080 - 120));
    FitCaption(*sizeLabel, TwipsToPixels(4200 - 3240));
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_styleBoxes[0], m_styleBoxes[1], m_styleBoxes[2], m_styleBoxes[3], m_charmapButton,
             m_fontsFolderButton, m_printerFonts, m_screenFonts, m_infoButton, m_minimiseButton,
             m_exitButton})
        FitCaption(*w);

    // The list and the button row after it keep the order they were made in:
    // setTabOrder from the list would put "Info" between the list view and its
    // viewport, and Shift+Tab from "Minimieren" would then land in the list.
    QWidget *order[] = {m_exitButton,     m_schriftGroesse, m_slider,        m_styleBoxes[3],
                        m_styleBoxes[2],  m_styleBoxes[1],  m_styleBoxes[0], m_charmapButton,
                        m_fontsFolderButton, m_printerFonts, m_screenFonts};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Every event of the window and its controls, and what handles it.
void Hauptform::wire()
{
    for (QRadioButton *r : {m_screenFonts, m_printerFonts}) {
        connect(r, &QRadioButton::toggled, r, [r](bool on) {
            r->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    // The option buttons fill when they become selected, however that
    // happens (mouse, keys, a screen reader's action, code), and on a click
    // on the one already selected; never twice for one click.
    const auto source = [this](QRadioButton *button, const QString &heading) {
        const auto fill = [this, heading] {
            m_schriften->setCaption(heading);
            fillFromChosenTable();
        };
        connect(button, &QRadioButton::toggled, this, [fill](bool on) {
            if (on)
                fill();
        });
        connect(button, &QRadioButton::pressed, this,
                [this, button] { m_selectedAtPress = button->isChecked(); });
        connect(button, &QRadioButton::clicked, this, [this, fill] {
            if (m_selectedAtPress)
                fill();
            m_selectedAtPress = false;
        });
    };
    source(m_screenFonts, kScreenHeading);
    source(m_printerFonts, kPrinterHeading);
    connect(m_schriften, &FontList::Click, this, &Hauptform::showSelection);
    connect(m_schriften, &FontList::MouseDown, this,
            [this](int button, int, double, double) { MarkItem(*m_schriften, button); });
    connect(m_schriften, &FontList::DblClick, m_charmapButton, &QPushButton::click);
    connect(m_findKey, &QShortcut::activated, m_schriften, &FontList::openFind);
    connect(m_copyKey, &QShortcut::activated, this, [this] { CopyName(*m_schriften); });
    connect(m_schriftGroesse, &QLineEdit::textChanged, this,
            [this] { ApplySampleSize(*m_schriften, *m_schriftGroesse, *m_slider); });
    connect(m_slider, &QSlider::valueChanged, this,
            [this] { SliderToField(*m_slider, *m_schriftGroesse); });
    for (QCheckBox *box : m_styleBoxes)
        connect(box, &QCheckBox::toggled, this,
                [this] { ApplyStyles(*m_schriften, m_styleBoxes); });
    // The focus comes back here when the program handed over to leaves none.
    connect(m_charmapButton, &QPushButton::clicked, this, [this] {
        m_focusReturn->arm();
        OpenCharacterMap(*m_schriften, m_schriftName->text(), *m_launcher, m_fonts.installed());
    });
    connect(m_fontsFolderButton, &QPushButton::clicked, this, [this] {
        m_focusReturn->arm();
        OpenFontsFolder(*m_launcher);
    });
    connect(m_minimiseButton, &QPushButton::clicked, this, &Hauptform::Minimise);
    connect(m_exitButton, &QPushButton::clicked, this, &Hauptform::Exit);
    connect(m_infoButton, &QPushButton::clicked, this, &Hauptform::About);
    connect(m_anzeigen, &QAction::triggered, this, &Hauptform::Restore);
    connect(m_mnuInfo, &QAction::triggered, this, &Hauptform::About);
    connect(m_beenden, &QAction::triggered, this, &Hauptform::Exit);
    connect(m_tray, &TrayIcon::restoreRequested, this, &Hauptform::Restore);
    connect(m_tray, &TrayIcon::availabilityChanged, this, [this] { applyTaskbarRule(); });
}

void Hauptform::load()
{
    CenterForm(*this);
    // Placed before the window manager framed it, with the frame only
    // guessed; centred again once the outer size is known.
    WhenFramed(*this, [this](QMargins frame) { CenterForm(*this, frame); });
    fillFromChosenTable();
    m_tray->add();
    applyTaskbarRule();
    m_schriften->setFocus();
}

void Hauptform::fillFromChosenTable()
{
    const auto &source = m_screenFonts->isChecked() ? m_sources.screen : m_sources.printer;
    FillFontList(*m_schriften, source, [this] { showSelection(); });
}

void Hauptform::showSelection()
{
    if (const std::optional<SelectionTexts> s = CurrentSelection(*m_schriften)) {
        m_schriftName->setText(s->name);
        m_statusBar->setPanelText(1, s->status);
    }
}

// Without a tray the icon cannot bring a hidden window back, so there the
// window keeps its taskbar button and minimising only minimises, where the
// desktop shows minimised windows at all. After every change the window is
// shown, or in a tray that shows its icon, or minimised with its taskbar button.
void Hauptform::applyTaskbarRule()
{
    const bool inTray = m_tray->isShown();
    SetSkipTaskbar(*this, inTray);
    if (m_unloaded)
        return;
    if (!inTray && m_hiddenInTray)
        Restore(); // the tray that held the window went: nothing else could bring it back
    else if (inTray && isVisible() && (isMinimized() || m_minimised))
        hideIntoTray(); // a tray that appears takes a minimised window as minimising now would
}

void Hauptform::hideIntoTray()
{
    m_hiddenInTray = true;
    hide();
}

void Hauptform::Minimise()
{
    if (!m_tray->isShown() && !m_windowList->showsMinimised())
        return; // nothing would bring it back
    m_minimised = true;
    setWindowState(windowState() | Qt::WindowMinimized);
}

void Hauptform::Restore()
{
    const bool wasHidden = m_hiddenInTray || isHidden();
    m_hiddenInTray = false;
    // Qt on Wayland takes a minimised window for a shown one, and showing it
    // again does nothing: only a new surface comes back un-minimised.
    if (!wasHidden && m_minimised && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        hide();
    m_minimised = false;
    // However it was hidden, it may still carry the minimised start state.
    if (wasHidden)
        ForgetMinimised(*this);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void Hauptform::Exit()
{
    close();
}

void Hauptform::About()
{
    // Opened from the tray too: closed, it gives the focus to this window.
    InfoForm::Open(isVisible() && !m_hiddenInTray ? this : nullptr);
}

void Hauptform::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange)
        return;
    if (windowState() & Qt::WindowMinimized)
        m_minimised = true;
    else if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        m_minimised = false; // X tells when the manager restores it
    if ((windowState() & Qt::WindowMinimized) && m_tray->isShown() && !m_unloaded)
        hideIntoTray();
}

void Hauptform::closeEvent(QCloseEvent *e)
{
    e->accept();
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_tray->remove();
    emit unloaded();
}

} // namespace glyphora
