// Glyphora: a font browser. Takes no arguments of its own; Qt's standard ones work.

#include "catalogue/installedfamily.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (!glyphora::DisplayReachable(argc, argv))
        return 1;
    QApplication app(argc, argv);
    glyphora::UseInstalledDefaultFont();
    return glyphora::Run(app);
}
