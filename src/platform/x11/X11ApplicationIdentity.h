#pragma once

#include "platform/linux/ApplicationIdentity.h"
#include "platform/x11/X11Connection.h"

#include <optional>
#include <span>
#include <vector>

namespace zenspan {

// The application identity of X11 client windows (see ApplicationIdentityResolver for the
// rules). Use this wherever windows are grouped into applications, so that every backing
// agrees on which application a window belongs to.
//
//   auto windows = conn.listClientsFrontToBack(myFields | X11ApplicationIdentity::kFields);
//   auto ids = X11ApplicationIdentity::forWindows(windows);   // same order as `windows`
//   if (ids[i] && ids[i]->hasDesktopEntry()) ... ids[i]->bundleIdentifier ...
//
// A window without a desktop entry still gets a (fallback) identity to group by; its
// bundleIdentifier is then not an installed application (hasDesktopEntry() is false).
class X11ApplicationIdentity {
public:
    // The fields forWindows() needs in each X11ClientWindow.
    static constexpr X11Fields kFields = X11Fields(X11Field::Class) | X11Field::GtkAppId | X11Field::Pid;

    static WindowIdentityHints hintsOf(const X11ClientWindow& window);

    // The identities of the windows of one listing, in order (none for a window that tells
    // nothing). Pass the whole client list when you have it: whose windows are listed decides
    // whether a process's launch environment was inherited, and with `wholeListing` the
    // identities kept for windows that are gone are dropped. No X requests; reads /proc.
    static std::vector<std::optional<ApplicationIdentity>> forWindows(std::span<const X11ClientWindow> windows,
                                                                      bool wholeListing = false);

    // One window, read from the server (a batch for the window, and one for the client list
    // when the window was not seen before).
    static std::optional<ApplicationIdentity> forWindow(X11Connection& connection, xcb_window_t window);
};

} // namespace zenspan
