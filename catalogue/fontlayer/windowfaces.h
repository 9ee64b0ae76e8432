#pragma once
// The configuration Qt reads in the window: only the faces the window's own
// text is drawn in, and those fontconfig falls back on for them, with all of
// the installed configuration's rules. The window draws no catalogue face
// itself (renderer processes do), and Qt's font database otherwise reads
// every installed font before the first line of text can be laid out: 120 ms
// with 10,000 families, under a lock every text layout waits on, and it keeps
// each face it knows for the whole run.

#include <QStringList>

struct _FcConfig;

namespace glyphora {

class InstalledFamilies;

// The families the window's own text is drawn in before the catalogue's
// faces: the desktop's default (Qt's "Sans Serif" where the desktop names
// none) and the list's own font.
QStringList WindowFamilies(InstalledFamilies &installed);

// A configuration with installed's rules that holds every face of families
// and of those they fall back on; nullptr if none can be made. The caller
// owns it.
_FcConfig *WindowFacesConfig(_FcConfig *installed, const QStringList &families);

} // namespace glyphora
