#pragma once

#include <functional>

namespace zenspan::testkit {

// Serves the event loop in steps of `stepMs` until `done` holds or `timeoutMs` has passed;
// whether it holds in the end.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000, int stepMs = 5);

} // namespace zenspan::testkit
