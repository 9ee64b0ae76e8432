#include "resources/resources.h"

#include <QGuiApplication>

// Q_INIT_RESOURCE may not sit inside a namespace.
static void initGlyphoraResources()
{
    Q_INIT_RESOURCE(glyphora);
}

namespace glyphora {

QIcon ProgramIcon()
{
    // Made once: each icon holds all its pictures, a third of a megabyte,
    // and the window, its tray icon and the About box all show it. It is the
    // application's own icon, which the application lets go as it ends.
    QIcon icon = QGuiApplication::windowIcon();
    if (!icon.isNull())
        return icon;
    initGlyphoraResources();
    // The 32 x 32 picture is the program icon proper; the others let a desktop
    // pick its own size without scaling that one.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/glyphora/icons/%1x%1.png").arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
    return icon;
}

QPixmap AboutBanner(qreal devicePixelRatio)
{
    initGlyphoraResources();
    if (devicePixelRatio <= 1.0)
        return QPixmap(QStringLiteral(":/glyphora/banner.png"));
    QPixmap sharp(QStringLiteral(":/glyphora/banner@2x.png"));
    sharp.setDevicePixelRatio(2.0);
    return sharp;
}

} // namespace glyphora
