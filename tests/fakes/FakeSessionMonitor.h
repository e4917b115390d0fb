#pragma once

#include "platform/SessionMonitor.h"

namespace zenspan {

// A session whose events the test sends. The lock state it answers a refresh with is set
// apart from the signals, so a lost unlock can be played.
class FakeSessionMonitor final : public SessionMonitor {
    Q_OBJECT
public:
    using SessionMonitor::SessionMonitor;

    // Sets the lock state and tells it, as the screen locker would.
    void lock();
    void unlock();
    // Changes the lock state without telling (the signal was lost).
    void setLockedSilently(bool locked) { m_locked = locked; }
    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
    void screensSleep() { emit screensDidSleep(); }
    void screensWake() { emit screensDidWake(); }

    int refreshCount() const { return m_refreshes; }

    void refreshScreenLock() override;

private:
    bool m_locked = false;
    bool m_told = false;
    int m_refreshes = 0;
};

} // namespace zenspan
