#include "desktop/taskbar.h"

#include <QWidget>

namespace glyphora {

// TODO(desktop): set _NET_WM_STATE_SKIP_TASKBAR on X11.
void SetSkipTaskbar(QWidget &window, bool skip)
{
    window.setProperty("glyphoraSkipTaskbar", skip);
}

} // namespace glyphora
