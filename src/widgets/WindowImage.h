#pragma once

class QWidget;

namespace zenspan {

// Makes the image that `window` is drawn into as the window is shown, and has the system
// provide its memory on another thread while the window system maps the window. The first
// write into each page of a new image is a page fault, which a virtual machine makes costly:
// for a large window they took most of the turn of its first paint (3.4 MB, some 830 pages, for
// the main window). The pixels are neither read nor written there. Only for a window's first
// image (nothing is done once it was drawn); an image made here that a change of size replaces
// before the first paint is only memory provided in vain.
void prepareWindowImage(QWidget* window);

} // namespace zenspan
