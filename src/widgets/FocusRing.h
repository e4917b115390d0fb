#pragma once

class QWidget;

namespace zenspan {

// Draws a ring around `target` while it has the keyboard focus, for a focus stop that the style
// draws nothing for (a frameless scroll area, which takes the focus so that the keyboard can
// scroll it). The ring lies on top, just inside the target's edge, and never takes the pointer.
void showFocusRing(QWidget* target);

} // namespace zenspan
