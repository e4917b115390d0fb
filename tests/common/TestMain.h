#pragma once
#include <QString>

namespace testing_support {
// A folder under the build tree (or a temporary folder) that the current test may write to.
// The test main points every XDG variable at a fresh temporary folder, so nothing touches the
// user's real configuration, data or autostart folders.
QString scratchRoot();
}
