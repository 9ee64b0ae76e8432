#include "catalogue/render/processfonts.h"

#include <QFontDatabase>
#include <QString>

#include <fontconfig/fontconfig.h>

namespace glyphora {

ProcessFonts::~ProcessFonts()
{
    if (m_listed)
        FcConfigDestroy(m_listed);
}

bool ProcessFonts::startWithoutFonts()
{
    if (m_listed)
        return true;
    FcConfig *real = FcConfigReference(nullptr);
    FcConfig *empty = FcConfigCreate();
    if (!real || !empty || !FcConfigParseAndLoad(empty, nullptr, FcFalse) || !FcConfigBuildFonts(empty)) {
        if (empty)
            FcConfigDestroy(empty);
        if (real)
            FcConfigDestroy(real);
        return false;
    }
    FcFontSet *fonts = FcConfigGetFonts(empty, FcSetSystem);
    for (int i = 0; fonts && i < fonts->nfont; ++i)
        FcPatternDestroy(fonts->fonts[i]);
    if (fonts)
        fonts->nfont = 0;
    // Makes its (empty) application set, where Qt adds the files it is given.
    FcConfigAppFontAddFile(empty, reinterpret_cast<const FcChar8 *>("/nonexistent/.glyphora"));
    if (!FcConfigSetCurrent(empty)) {
        FcConfigDestroy(empty);
        FcConfigDestroy(real);
        return false;
    }
    FcConfigDestroy(empty); // the current one is held by fontconfig
    m_listed = real;
    return true;
}

void ProcessFonts::give(const QList<QByteArray> &files)
{
    bool given = false;
    for (const QByteArray &path : files) {
        if (m_given.contains(path))
            continue;
        m_given.insert(path);
        QFontDatabase::addApplicationFont(QString::fromUtf8(path));
        given = true;
    }
    // Qt reads its database again after a file is added; here, while the
    // configuration current is the one it adds to.
    if (given)
        (void)QFontDatabase::families();
}

} // namespace glyphora
