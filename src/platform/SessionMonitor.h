#pragma once

#include <QObject>

namespace zenspan {

// The session's power and lock state, for work that must stop while nobody can use the
// computer: the system going to sleep and waking, the screens going to sleep and waking, and
// the screen locking and unlocking. Every signal is emitted on the GUI thread, once per change.
//
// willSleep is delivered before the system sleeps: its handlers run to their end (saving what
// they must) before the backing lets the sleep go on.
class SessionMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionMonitor() override = default;

    // Reads the lock state again; when it differs from what the signals last told (an unlock
    // that was lost while the system slept, for instance), the matching signal follows, now or
    // later. Nothing follows when it is unchanged or cannot be read.
    virtual void refreshScreenLock() = 0;

Q_SIGNALS:
    void willSleep();
    void didWake();
    void screensDidSleep();
    void screensDidWake();
    void screenDidLock();
    void screenDidUnlock();
};

} // namespace zenspan
