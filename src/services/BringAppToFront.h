#pragma once

namespace zenspan {

// Brings this application and its windows to the front, after the caller's current work (at
// the next pass of the event loop, so that a window shown just now is included): every visible
// window that can be a main window, in the application's window order, is raised, and the
// first of them is activated. With no such window nothing is raised.
void bringAppToFront();

// Whether this application is the active one: one of its windows that can be a main window is
// shown and has the keyboard focus. A popup (the tray's window) or a window closed to the tray
// does not count, whatever the GUI application's own state still says.
bool isAppInFront();

} // namespace zenspan
