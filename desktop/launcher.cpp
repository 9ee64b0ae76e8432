/*
 * Resolves a program name to a path and starts it detached; a name that resolves to nothing makes
 * startDetached() return false without starting anything.
 */
#include "desktop/launcher.h"

#include <QProcess>
#include <QStandardPaths>

namespace glyphora {

bool Launcher::startDetached(const QString &program, const QStringList &arguments)
{
    const QString path = program.contains(u'/') ? program : findExecutable(program);
    if (path.isEmpty())
        return false;
    return QProcess::startDetached(path, arguments);
}

QString Launcher::findExecutable(const QString &program)
{
    return QStandardPaths::findExecutable(program);
}

} // namespace glyphora
