// Glyphora: a font browser. Takes no arguments of its own; Qt's standard ones work.

#include "catalogue/fontsahead.h"
#include "catalogue/installedfamily.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char **argv)
{
    if (!glyphora::DisplayReachable(argc, argv))
        return 1;
    // The threads that read fonts at start-up would each take a heap of their
    // own, and what Qt's font database keeps would stay spread over them.
    mallopt(M_ARENA_MAX, 1);
    glyphora::FontsAhead fonts;
    QApplication app(argc, argv);
    if (!glyphora::AwaitFontconfig())
        return 0;
    const glyphora::FontsAhead::Filling filling;
    glyphora::UseInstalledDefaultFont();
    return glyphora::Run(app);
}
