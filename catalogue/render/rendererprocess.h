#pragma once
// A renderer process (glyphora-render) with the shared memory it draws into.

#include <QPointer>
#include <QProcess>
#include <QStringList>

namespace glyphora {

struct RendererProcess {
    QPointer<QProcess> proc;
    int memfd = -1;
    const uchar *pixels = nullptr;
};

// Starts program as a renderer owned by parent, with the memory for its
// pictures made first if s has none; false when that memory cannot be had.
bool SpawnRenderer(RendererProcess &s, QObject *parent, const QString &program,
                   const QStringList &arguments);

} // namespace glyphora
