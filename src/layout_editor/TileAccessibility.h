#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace zenspan {

// Makes each window tile of a screen area one accessible element: a button labelled with the
// application name and the window's position whose press brings the window to the front, with
// a "Remove from the layout" action when the tile can be removed. Installed once.
void installTileAccessibility();

} // namespace zenspan
