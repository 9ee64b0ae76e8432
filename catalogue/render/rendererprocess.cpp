/*
 * Starts a renderer on memory shared with this process: an anonymous file is sized and mapped here
 * for reading, and the child gets its descriptor. A RendererProcess that already holds memory
 * keeps it, and only the process is new.
 */
#include "catalogue/render/rendererprocess.h"

#include "catalogue/render/renderprotocol.h"

#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace glyphora {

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
    // Runs in the child before exec, where MFD_CLOEXEC would close the descriptor. dup2's copy
    // lacks that flag, but dup2 onto the same number changes nothing, so there the flag is cleared
    // by hand.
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
    // start() does not wait, so true does not mean that the program runs.
    return true;
}

} // namespace glyphora
