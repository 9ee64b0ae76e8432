#pragma once
// Starts other programs detached, by argument list and never through a shell.
// Replaceable so a test can see what would be started.

#include <QStringList>

namespace glyphora {

class Launcher
{
public:
    virtual ~Launcher() = default;
    // program: a name looked up on PATH, or a path. False when it cannot start.
    virtual bool startDetached(const QString &program, const QStringList &arguments);
    // The full path of program on PATH; empty when it is not installed.
    virtual QString findExecutable(const QString &program);
};

} // namespace glyphora
