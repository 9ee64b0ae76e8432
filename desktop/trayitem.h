#pragma once
// The program's StatusNotifierItem as hosts read it: Id is the stable
// application name, by which hosts that remember per-item settings know it;
// Title is the window's caption. Qt's item gives both the application name,
// so its object is answered in front of: property reads name these two,
// everything else is Qt's own.

#include <QString>

namespace glyphora {

// Puts the answering object in front of Qt's item on the bus connection whose
// unique name is owner, where that connection is one of Qt's tray icons of
// this process; again after Qt registered its item anew. False where no
// such connection or item is found, and nothing changed.
bool PresentItem(const QString &owner, const QString &title);

} // namespace glyphora
