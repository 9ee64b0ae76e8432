#pragma once
// Which face a family's row is drawn in: the renderer that drew it says so
// with the row's picture, so that whatever hands the face on (the character
// map, the built-in character table) names exactly that face and the
// window's own Qt never has to choose one.

#include <QByteArray>
#include <QString>

namespace glyphora {

struct DrawnFace {
    QString psName;    // from its 'name' table; empty when it has none
    QString styleName; // Qt's
    QString file;      // the face Qt loaded: its file and index there
    int index = 0;
    int style = 0;     // the row's: 1 bold, 2 italic
    bool operator==(const DrawnFace &) const = default;
};

// The PostScript name (name ID 6) in an sfnt 'name' table.
QString PostScriptName(const QByteArray &nameTable);

} // namespace glyphora
