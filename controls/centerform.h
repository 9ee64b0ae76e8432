#pragma once
// Places a window on its screen: centred, except that a tall window on a low
// screen goes to the top. Lengths in twips, 15 per logical pixel.

#include <QMargins>
#include <QPointF>
#include <QSizeF>

class QWidget;

namespace glyphora {

inline constexpr double TwipsPerPixel = 15.0;

// A length in twips as whole logical pixels, rounded to the nearest.
int TwipsToPixels(double twips);

// Outer top-left for a window of outer size `window` on a screen of size `screen`.
QPointF CenterPosition(QSizeF screen, QSizeF window);

// Moves w (its frame's top-left) to CenterPosition on w's screen, using w's outer
// size, frame and title bar included. Does nothing on Wayland, where the
// compositor places windows.
void CenterForm(QWidget &w);
// The same with the frame around w as the window manager reports it.
void CenterForm(QWidget &w, const QMargins &frame);

} // namespace glyphora
