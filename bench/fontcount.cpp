// Prints how many entries the screen font table has with the fontconfig set
// in effect: the catalogue's length for a start-up benchmark row.

#include "catalogue/fonttable.h"

#include <QGuiApplication>

#include <cstdio>

#include <fontconfig/fontconfig.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    std::printf("%lld\n", static_cast<long long>(glyphora::ScreenFontNames(FcConfigGetCurrent()).size()));
    return 0;
}
