/*
 * Draws the frame from an event filter, after the control has painted itself. Focus changes and
 * window activation only ask for a repaint through watch(), which also puts the filter on the
 * widget; the paint event then decides from the current focus whether a frame is due. A control
 * may name another widget as its host, and the filter, the repaint and the frame then all go to
 * that one.
 */
#include "controls/focusframe.h"

#include "controls/contrast.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace glyphora {

namespace {

const char kHost[] = "glyphoraFocusFrameHost";
const char kWatched[] = "glyphoraFocusFrameWatched";

// Without a host property the control is its own host.
QWidget *hostOf(QWidget *focused)
{
    if (!focused)
        return nullptr;
    const QVariant v = focused->property(kHost);
    QWidget *host = v.isValid() ? qvariant_cast<QWidget *>(v) : nullptr;
    return host ? host : focused;
}

// What the frame stands against: the container round the control.
const QWidget &containerOf(const QWidget &w)
{
    return w.parentWidget() ? *w.parentWidget() : w;
}

class FocusFrames : public QObject
{
public:
    explicit FocusFrames(QWidget &window) : QObject(&window), m_window(&window)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            // Both ends of the change repaint: the old host to lose its frame, the new one to gain
            // it.
            for (QWidget *w : {old, now})
                if (QWidget *host = hostOf(w); host && host->window() == m_window)
                    watch(host)->update();
        });
        window.installEventFilter(this);
        // Focus set before this object existed sends no signal, so its host is watched here.
        if (QWidget *f = window.focusWidget())
            watch(hostOf(f));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_window) {
            if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate)
                if (QWidget *host = hostOf(m_window->focusWidget()))
                    watch(host)->update();
            return false;
        }
        if (e->type() != QEvent::Paint || m_painting)
            return false;
        auto *w = static_cast<QWidget *>(watched);
        QWidget *focused = QApplication::focusWidget();
        // Hosts stay watched after the focus has left them, so each paint checks that the focus is
        // still theirs and the window active.
        if (!focused || hostOf(focused) != w || !w->window()->isActiveWindow())
            return false;
        // The control paints itself first; the frame goes on top.
        m_painting = true;
        // Sending the event again brings it back through this filter; m_painting lets that second
        // pass reach the widget. Returning true afterwards keeps the control from painting again
        // over the frame.
        QCoreApplication::sendEvent(w, e);
        m_painting = false;
        paintFrame(*w, *focused);
        return true;
    }

private:
    QWidget *watch(QWidget *w)
    {
        // The mark on the widget keeps repeated focus changes from installing the filter anew.
        if (!w->property(kWatched).toBool()) {
            w->setProperty(kWatched, true);
            w->installEventFilter(this);
        }
        return w;
    }

    static void paintFrame(QWidget &w, const QWidget &focused)
    {
        const QWidget &around = containerOf(w);
        const QColor color = FocusFrameColor(focused.palette().color(QPalette::Highlight),
                                             around.palette().color(around.foregroundRole()),
                                             around.palette().color(around.backgroundRole()));
        // Two pixels: the tabled places let some controls overlap by one,
        // and the one above would hide a single line there.
        const int width = 2;
        QPainter p(&w);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        const QRect r = w.rect();
        p.drawRect(QRect(r.left(), r.top(), r.width(), width));
        // bottom() is the last row inside the rectangle, hence the + 1: at height 20 it is 19, and
        // the strip covers rows 18 and 19.
        p.drawRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width));
        p.drawRect(QRect(r.left(), r.top() + width, width, r.height() - 2 * width));
        p.drawRect(QRect(r.right() - width + 1, r.top() + width, width, r.height() - 2 * width));
    }

    QPointer<QWidget> m_window;
    bool m_painting = false;
};

} // namespace

QColor FocusFrameColor(const QColor &highlight, const QColor &text, const QColor &ground)
{
    for (const QColor &c : {highlight, text})
        if (c.isValid() && ContrastRatio(c, ground) >= FocusFrameContrast)
            return c;
    // The better of black and white reaches at least 4.58 on any opaque ground, above the 3
    // needed.
    return IsDarkGround(ground) ? QColor(Qt::white) : QColor(Qt::black);
}

void ShowFocusFrames(QWidget &window)
{
    new FocusFrames(window);
}

void SetFocusFrameHost(QWidget &focused, QWidget &host)
{
    // Kept as a plain pointer, so the host must exist for as long as focused can have the focus.
    focused.setProperty(kHost, QVariant::fromValue(&host));
}

} // namespace glyphora
