#pragma once
// Return and the keypad's Enter click a focused push button as Space does;
// Qt leaves them to a dialog's default button, and these windows have none.

class QAbstractButton;

namespace glyphora {

void ClickOnReturn(QAbstractButton &button);

} // namespace glyphora
