#include "about/infoform.h"

#include "controls/accessibility.h"
#include "controls/centerform.h"
#include "controls/sspanel.h"
#include "resources/resources.h"
#include "version.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>

namespace glyphora {

namespace {

QPointer<InfoForm> g_current;

// Client-area geometry in twips, 15 to the logical pixel.
QRect Twips(int left, int top, int width, int height)
{
    return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

QFont Arial(qreal points, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// A picture box: its picture unscaled from the top-left corner of the
// interior, whatever does not fit cut off by the sunken border.
class PictureBox : public QFrame
{
public:
    explicit PictureBox(QWidget *parent) : QFrame(parent), m_picture(AboutBanner())
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QFrame::paintEvent(e);
        QPainter p(this);
        p.setClipRect(contentsRect());
        // Chosen by the pixels of what is painted on (the engine's device: the
        // window's backing store, or a picture it is rendered into), which may
        // be another screen than the one the box was made on.
        const qreal ratio = p.paintEngine()->paintDevice()->devicePixelRatioF();
        const bool sharp = ratio > 1.0;
        if (sharp && m_sharpPicture.isNull())
            m_sharpPicture = AboutBanner(ratio);
        p.drawPixmap(contentsRect().topLeft(), sharp ? m_sharpPicture : m_picture);
    }

private:
    QPixmap m_picture, m_sharpPicture;
};

QLabel *MakeLabel(const QString &name, const QString &text, const QRect &geometry,
                  const QFont &font, Qt::Alignment alignment, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

InfoForm::InfoForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    InstallAccessibility();
    setObjectName(QStringLiteral("InfoForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The About box never keeps the program running once the main window is gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("Info"));
    setWindowIcon(ProgramIcon());
    setFixedSize(Twips(0, 0, 8295, 3855).size());
    // With no control that takes the focus, the window itself holds it.
    setFocusPolicy(Qt::StrongFocus);

    auto *panel = new SSPanel(this);
    panel->setObjectName(QStringLiteral("SSPanel1"));
    panel->setGeometry(Twips(120, 120, 8055, 855));
    panel->setCaption(QStringLiteral("Glyphora32 - Schriftartenübersicht"));
    panel->setFont(Arial(18));
    QPalette panelColours = panel->palette();
    panelColours.setColor(QPalette::WindowText, QColor(255, 0, 0));
    panelColours.setColor(QPalette::Window, QColor(192, 192, 192));
    panel->setPalette(panelColours);

    // What the box says first, for a screen reader: the painted caption.
    setAccessibleDescription(panel->caption());

    const QRect label4 = Twips(120, 480, 7815, 285);
    panel->setCaptionBand(panel->frameWidth(), label4.top() - panel->frameWidth());
    auto *version = MakeLabel(
        QStringLiteral("Label4"),
        QStringLiteral("Version %1 - © 2026 Das Glyphora-Team. Alle Rechte vorbehalten.")
            .arg(QStringLiteral(GLYPHORA_VERSION)),
        label4, Arial(9), Qt::AlignCenter, panel);
    QPalette black = version->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    version->setPalette(black);

    auto *picture = new PictureBox(this);
    picture->setObjectName(QStringLiteral("Picture1"));
    picture->setGeometry(Twips(120, 1080, 8055, 1710));

    // The yellow box first, so that the two lines above it are drawn on top.
    auto *freeware = MakeLabel(QStringLiteral("Label1"), QStringLiteral(" FREEWARE"),
                               Twips(120, 2880, 8055, 870), Arial(12, true),
                               Qt::AlignLeft | Qt::AlignTop, this);
    QPalette yellow = freeware->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    yellow.setColor(QPalette::WindowText, Qt::black);
    freeware->setPalette(yellow);
    freeware->setAutoFillBackground(true);

    auto *copying = MakeLabel(QStringLiteral("Label3"),
                              QStringLiteral("Kopieren und Weitergeben ausdrücklich erlaubt!"),
                              Twips(2400, 2910, 5655, 300), Arial(10),
                              Qt::AlignRight | Qt::AlignVCenter, this);
    copying->setPalette(black);

    auto *contact = MakeLabel(QStringLiteral("Label2"),
                              QStringLiteral("Internet : www.example.org") + QString(11, u' ')
                                  + QStringLiteral("eMail : info@example.org"),
                              Twips(240, 3360, 7815, 375), Arial(14.25), Qt::AlignCenter, this);
    QPalette blue = contact->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    contact->setPalette(blue);

    const QList<QWidget *> controls{panel, version, picture, freeware, copying, contact};
    for (QWidget *control : controls)
        control->installEventFilter(this);
}

InfoForm *InfoForm::current()
{
    return g_current;
}

InfoForm *InfoForm::Open(QWidget *opener)
{
    if (g_current)
        g_current->Unload();
    if (!opener)
        opener = QApplication::activeWindow();
    auto *form = new InfoForm;
    if (opener && opener->windowType() != Qt::Popup)
        form->m_opener = opener;
    g_current = form;
    CenterForm(*form);
    form->show();
    form->activateWindow();
    return form;
}

void InfoForm::Unload()
{
    close();
}

bool InfoForm::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        if (!m_wasActive) {
            m_wasActive = true;
            // It was placed before the window manager framed it, with the frame
            // only guessed; now the outer size is known.
            CenterForm(*this);
        }
        break;
    case QEvent::Close:
        if (g_current == this)
            g_current = nullptr;
        // Closed by the user on it (a click, Escape, the close button), the
        // box hands the focus back: a window manager may pass it to none of
        // the windows without a taskbar button, and a keyboard user would
        // be left nowhere.
        if (isActiveWindow() && m_opener && m_opener->isVisible())
            m_opener->activateWindow();
        break;
    case QEvent::WindowDeactivate:
        if (m_wasActive)
            Unload();
        break;
    case QEvent::FocusOut:
        if (m_wasActive)
            Unload();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void InfoForm::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the box as a click on it does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Unload();
        return;
    }
    QWidget::keyPressEvent(e);
}

void InfoForm::mouseReleaseEvent(QMouseEvent *e)
{
    QWidget::mouseReleaseEvent(e);
    Unload();
}

bool InfoForm::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        Unload();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace glyphora
