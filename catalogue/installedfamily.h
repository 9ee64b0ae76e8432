#pragma once
// Qt finds a font by walking every installed family, and for a name that is
// not installed (a generic alias such as "Sans Serif", or a family the
// machine lacks) it walks them again for each substitute fontconfig offers:
// with 10,000 fonts the desktop's "Sans Serif" took half a second to resolve.
// Fonts named by their installed family resolve in one walk.

#include <QFont>
#include <QString>
#include <QStringList>

struct _FcConfig;

namespace glyphora {

// The fontconfig configuration that holds every installed font. Normally
// fontconfig's current one; at start-up Qt reads a smaller one for a moment
// (catalogue/fontsahead.h), and the catalogue keeps to this one meanwhile.
_FcConfig *InstalledFonts();
// Makes config (referenced here) the one InstalledFonts() gives, or with
// nullptr fontconfig's current one again.
void SetInstalledFonts(_FcConfig *config);

// The installed family Qt would draw families (in order of preference) with:
// the first that is installed, otherwise the family fontconfig chooses for the
// first. Empty when fontconfig offers none at all.
QString InstalledFamily(const QStringList &families, QFont::Style style = QFont::StyleNormal);

// font with its families replaced by the one installed family it resolves to.
QFont WithInstalledFamily(QFont font);

// Makes the application's default font name an installed family. Call once,
// before any widget or metrics object uses that font.
void UseInstalledDefaultFont();

} // namespace glyphora
