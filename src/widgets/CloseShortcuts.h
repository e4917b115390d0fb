#pragma once

class QAction;
class QWidget;

namespace zenspan {

// Ctrl+W, Escape and the desktop's own close keys close the window that `content` is in, as they
// do a desktop's own settings and information windows. Controls that take Escape themselves (an
// open list, a key recorder) get it first. The keys belong to one action, "Close Window", added
// to `content`; a menu that lists it shows Ctrl+W.
QAction* installCloseShortcuts(QWidget* content);

} // namespace zenspan
