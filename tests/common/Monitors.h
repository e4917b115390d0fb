#pragma once

#include "platform/x11/X11Connection.h"

namespace zenspan::testkit {

// The test session's second monitor, RIGHT (1920 x 1200 at x 1920, beside LEFT), is the
// session's second output: taking it away switches that output off, as unplugging it would, and
// bringing it back lights it again where it was. Tests do both only through these, so that how
// the session makes its monitors is known in one place.

// Whether the server lists RIGHT among its monitors now.
bool rightMonitorPresent(X11Connection* connection);
// Takes RIGHT away; false when the server refused.
bool removeRightMonitor();
// Brings RIGHT back where the session made it, when it is not there; false when the server
// refused.
bool restoreRightMonitor(X11Connection* connection);

} // namespace zenspan::testkit
