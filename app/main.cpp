// Glyphora: a font browser. Takes no arguments of its own; Qt's standard ones work.

#include "catalogue/fontsahead.h"
#include "catalogue/installedfamily.h"
#include "catalogue/render/rowrenderer.h"
#include "desktop/busprobe.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>

#include <csignal>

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
    glyphora::FontsAhead fonts;
    QApplication app(argc, argv);
    display.release();
    if (!glyphora::AwaitFontconfig())
        return 0;
    glyphora::RowRenderer::StartAhead();
    const glyphora::FontsAhead::Filling filling;
    glyphora::UseInstalledDefaultFont();
    return glyphora::Run(app);
}
