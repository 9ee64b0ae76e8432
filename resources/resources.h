#pragma once
// The program's pictures: its icon and the About box's banner.

#include <QIcon>
#include <QPixmap>

namespace glyphora {

// The program icon: a 32 x 32, 16-colour folder with a red A, a blue A and a
// small dark-yellow a; further hicolor sizes are added for the desktop.
QIcon ProgramIcon();
// The About box's banner, 536 x 110 pixels in 24-bit colour. Where a logical
// pixel has more than one device pixel, the banner drawn at twice that size,
// so that it is not a blurred upscale.
QPixmap AboutBanner(qreal devicePixelRatio = 1.0);

} // namespace glyphora
