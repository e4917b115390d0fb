#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Keeping the displays from blanking while the user is idle. The Linux backing inhibits the
// session's screen saver (org.freedesktop.ScreenSaver), else suspends the X screen saver;
// tests use FakePowerAssertions.
class PowerAssertions {
public:
    // Identifies one held assertion; 0 is never a valid id.
    using AssertionID = quint32;

    enum class AssertionType {
        // Keep the displays on while the user is idle.
        PreventUserIdleDisplaySleep,
    };

    virtual ~PowerAssertions() = default;

    // Takes an assertion of `type`, described to the user by `name` (shown by the desktop's
    // power settings where it lists inhibitors). None when the desktop refused or cannot be
    // reached.
    virtual QCoro::Task<std::optional<AssertionID>> createAssertion(AssertionType type, QString name) = 0;
    // Ends the assertion `id`. Unknown ids are ignored. Does not wait for the desktop.
    virtual void releaseAssertion(AssertionID id) = 0;
};

} // namespace zenspan
