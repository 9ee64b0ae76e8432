// The program's own start-up, fill and exit, ending by itself: once the main
// window is shown it is painted and closed, as "&Beenden" would. Run under
// valgrind by tst_memcheck.

#include "catalogue/fontlayer/fontlayer.h"
#include "mainwindow/hauptform.h"
#include "mainwindow/startup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    glyphora::DisplayCheck display(argc, argv);
    if (!display.reachable())
        return 1;
    // In the program's own order.
    glyphora::FontLayer fonts;
    QApplication app(argc, argv);
    display.release();
    if (!glyphora::AwaitFontconfig(fonts))
        return 1;
    QTimer::singleShot(0, &app, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<glyphora::Hauptform *>(w)) {
                form->grab();
                form->Exit();
            }
        }
    });
    return glyphora::Run(app, fonts);
}
