#pragma once

class QWidget;

namespace zenspan {

// Escape, Ctrl+W and the desktop's own close keys close the window that `content` is in, as they
// do a desktop's own settings and information windows. Controls that take Escape themselves (an
// open list, a key recorder) get it first.
void installCloseShortcuts(QWidget* content);

} // namespace zenspan
