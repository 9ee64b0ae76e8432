#pragma once
// A focus frame a sighted keyboard user can find: a solid line round the
// control that has the focus, in a colour with at least 3:1 contrast to the
// ground the control stands on (WCAG 2's non-text contrast), whatever the
// palette. Painted over the control's own picture at its edge, so no control
// moves or changes size for it. The style's own hint stays as it is.

#include <QColor>

class QWidget;

namespace glyphora {

// The contrast a focus frame keeps to its ground.
inline constexpr double FocusFrameContrast = 3.0;

// Frames the focus in window and its controls from now on.
void ShowFocusFrames(QWidget &window);

// The frame of focused is drawn on host's edge instead: a control that fills
// its host to the border (a list in its frame) would hide its own.
void SetFocusFrameHost(QWidget &focused, QWidget &host);

// The frame's colour on ground: the highlight where it stands out enough,
// else the text colour, else black or white.
QColor FocusFrameColor(const QColor &highlight, const QColor &text, const QColor &ground);

} // namespace glyphora
