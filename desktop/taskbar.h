#pragma once
// Whether a top-level window shows a taskbar button.

class QWidget;

namespace glyphora {

void SetSkipTaskbar(QWidget &window, bool skip);

} // namespace glyphora
