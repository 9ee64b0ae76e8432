#include "controls/centerform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace glyphora {

int TwipsToPixels(double twips)
{
    return int(std::lround(twips / TwipsPerPixel));
}

QPointF CenterPosition(QSizeF screen, QSizeF window)
{
    float top = float(screen.height()) / 2 - float(window.height()) / 2;
    const float left = float(screen.width()) / 2 - float(window.width()) / 2;
    if (screen.height() <= 9500 && window.height() >= 8000)
        top = 20;
    return {left, top};
}

void CenterForm(QWidget &w)
{
    // Before the window manager has framed a window its frame is unknown; the
    // frame of a window shown earlier is the best guess.
    static QMargins lastFrame;
    const QRect frame = w.frameGeometry(), client = w.geometry();
    QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                     frame.right() - client.right(), frame.bottom() - client.bottom());
    if (margins.isNull())
        margins = lastFrame;
    else
        lastFrame = margins;
    CenterForm(w, margins);
}

void CenterForm(QWidget &w, const QMargins &frame)
{
    // A Wayland client cannot place its windows; the compositor does.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    QScreen *screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize outer = w.size().grownBy(frame);
    const QRect avail = screen->geometry();
    const QPointF twips = CenterPosition(QSizeF(avail.size()) * TwipsPerPixel,
                                         QSizeF(outer) * TwipsPerPixel);
    const QPoint outerTopLeft =
        avail.topLeft() + QPoint(TwipsToPixels(twips.x()), TwipsToPixels(twips.y()));
    // The client rectangle is given, not the frame's top-left: move() would
    // turn that into a client position with Qt's own idea of the frame, which
    // lags behind the window manager's (a border without its title bar, until
    // the manager's ConfigureNotify reaches Qt).
    w.setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), w.size()));
}

} // namespace glyphora
