// Glyphora: a font browser. Takes no arguments of its own; Qt's standard ones work.

#include "catalogue/fontlayer/fontlayer.h"
#include "desktop/busprobe.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <malloc.h>

int main(int argc, char **argv)
{
    // A peer that went away (the X server, the face-check helper, a print
    // server) shows as a failed write, which each of them handles, not as a
    // signal that ends the program. Qt ignores it too once it starts a
    // process, and gives the process it starts the default back.
    std::signal(SIGPIPE, SIG_IGN);
    glyphora::DisplayCheck display(argc, argv);
    if (!display.reachable())
        return 1;
    // The threads that read fonts at start-up would each take a heap of their
    // own, and what Qt's font database keeps would stay spread over them.
    mallopt(M_ARENA_MAX, 1);
    glyphora::DropSilentSessionBus();
    // Made first and gone last: what needs the application (the renderers,
    // Qt's own configuration) ends with Run's FontLayer::InApplication, before
    // the application; the threads and configurations go with fonts after it.
    glyphora::FontLayer fonts;
    QApplication app(argc, argv);
    display.release();
    if (!glyphora::AwaitFontconfig(fonts)) {
        // Closed before there was more than the stand-in, while fontconfig may
        // build its caches for minutes yet: nothing of the program's is left
        // to end in order, and its thread is not waited for.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return glyphora::Run(app, fonts);
}
