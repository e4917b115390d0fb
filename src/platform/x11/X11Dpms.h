#pragma once

#include <optional>

namespace zenspan {

class X11Connection;

// The displays' power state through the X server's DPMS extension.
namespace X11Dpms {

// True while DPMS is enabled and the displays are in standby, suspend or off; false while they
// are on. None when there is no connection, the server lacks the extension (Xvfb, for one) or
// the request fails.
std::optional<bool> displaysAsleep(X11Connection* connection);

} // namespace X11Dpms

} // namespace zenspan
