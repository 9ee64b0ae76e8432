// Glyphora: a font browser. Takes no arguments of its own; Qt's standard ones work.

#include "catalogue/fontsahead.h"
#include "catalogue/installedfamily.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (!glyphora::DisplayReachable(argc, argv))
        return 1;
    glyphora::FontsAhead fonts;
    QApplication app(argc, argv);
    if (!glyphora::AwaitFontconfig())
        return 0;
    const glyphora::FontsAhead::Filling filling;
    glyphora::UseInstalledDefaultFont();
    return glyphora::Run(app);
}
