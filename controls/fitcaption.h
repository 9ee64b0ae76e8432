#pragma once
// Captions that fit their controls at the desktop's font, whatever family it
// is: the controls keep their places and sizes, and a caption too wide for
// its control is drawn in a smaller size of the same family, for that
// control only.

class QFont;
class QWidget;

namespace glyphora {

// The width a label's, check box's, option button's or push button's caption
// has, as its style lays the control out (its contents rectangle).
int CaptionRoom(const QWidget &control);

// The width the control's caption takes in font, its access key's "&" unshown.
int CaptionWidth(const QWidget &control, const QFont &font);

// Shrinks the control's font until its caption fits room (the control's own
// CaptionRoom when room < 0) or reaches the smallest readable size.
void FitCaption(QWidget &control, int room = -1);

} // namespace glyphora
