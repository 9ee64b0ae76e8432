#pragma once
// The program's pictures: its icon and the About box's banner.

#include <QIcon>
#include <QPixmap>

namespace glyphora {

QIcon ProgramIcon();
QPixmap AboutBanner();

} // namespace glyphora
