#pragma once

class QWidget;

namespace zenspan {

// Places a window that is about to be shown for the first time in the middle of `anchor` (a
// visible window of the application), else in the middle of the screen's usable area, kept
// whole on that screen.
void centreWindow(QWidget* window, const QWidget* anchor);

} // namespace zenspan
