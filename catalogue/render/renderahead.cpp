#include "catalogue/render/renderahead.h"

#include "catalogue/render/renderprotocol.h"

#include <QCoreApplication>

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace glyphora {

namespace {

std::vector<RendererProcess> &startedAhead()
{
    static std::vector<RendererProcess> spawned;
    return spawned;
}

} // namespace

bool SpawnRenderer(RendererProcess &s, QObject *parent, const QString &program, const QStringList &arguments)
{
    if (s.memfd < 0) {
        s.memfd = memfd_create("glyphora-row", MFD_CLOEXEC);
        if (s.memfd < 0 || ftruncate(s.memfd, kRenderImageBytes) != 0)
            return false;
        void *map = mmap(nullptr, size_t(kRenderImageBytes), PROT_READ, MAP_SHARED, s.memfd, 0);
        if (map == MAP_FAILED)
            return false;
        s.pixels = static_cast<const uchar *>(map);
    }
    s.proc = new QProcess(parent);
    s.proc->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const int fd = s.memfd;
    s.proc->setChildProcessModifier([fd] {
        // The picture memory at the descriptor the renderer expects, and the
        // renderer gone with the window, however the window ends.
        if (fd == kRenderImageFd)
            fcntl(fd, F_SETFD, 0);
        else
            dup2(fd, kRenderImageFd);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    s.proc->start(program, arguments);
    return true;
}

void StartRenderersAhead(int count, const QString &program)
{
    auto &spawned = startedAhead();
    if (!spawned.empty() || !QCoreApplication::instance())
        return;
    // Those no list took (a second start hands over and ends) end with the
    // application, before Qt would find them still running.
    auto *holder = new QObject(QCoreApplication::instance());
    QObject::connect(holder, &QObject::destroyed, [] {
        for (RendererProcess &s : startedAhead())
            if (s.proc) {
                s.proc->kill();
                s.proc->waitForFinished(1000);
            }
        startedAhead().clear();
    });
    spawned.resize(size_t(count));
    for (RendererProcess &s : spawned)
        SpawnRenderer(s, holder, program, {});
}

RendererProcess TakeRendererStartedAhead()
{
    auto &spawned = startedAhead();
    if (spawned.empty())
        return {};
    RendererProcess s = spawned.back();
    spawned.pop_back();
    return s;
}

} // namespace glyphora
