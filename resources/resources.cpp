#include "resources/resources.h"

static void initGlyphoraResources()
{
    Q_INIT_RESOURCE(glyphora);
}

namespace glyphora {

QIcon ProgramIcon()
{
    initGlyphoraResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/glyphora/icon32.png"), QSize(32, 32));
    return icon;
}

QPixmap AboutBanner()
{
    initGlyphoraResources();
    return QPixmap(QStringLiteral(":/glyphora/banner.png"));
}

} // namespace glyphora
