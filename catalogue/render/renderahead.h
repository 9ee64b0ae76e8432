#pragma once
// A renderer process (glyphora-render) with the shared memory it draws into,
// and those started before the list that takes them exists, so that they read
// the installed fonts while the window builds itself.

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

// Starts count renderers as program once, for TakeRendererStartedAhead; those
// never taken are ended with the QCoreApplication.
void StartRenderersAhead(int count, const QString &program);
// One of them, as it is now (running, ready or gone); none when all are taken.
RendererProcess TakeRendererStartedAhead();

} // namespace glyphora
