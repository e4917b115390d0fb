#pragma once

#include "support/Cancellation.h"

#include <QDateTime>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace zenspan {

using Duration = std::chrono::nanoseconds;

// The single source of time. Production code uses SystemClock; tests use ManualClock, so every
// timing rule is tested exactly and without waiting.
class Clock {
public:
    // A point on the continuous clock (counts through system sleep); only differences mean
    // anything.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;

    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Continuous clock, for deadlines and intervals.
    virtual Instant monotonicNow() const = 0;
    // Suspends the calling coroutine for `d`. Returns true when the time passed, false when
    // `token` was cancelled first (or already was). A zero or negative duration still yields
    // once to the event loop. Cancellation wakes the sleeper from the event loop, never from
    // inside cancel(), so the canceller is not re-entered by the task.
    virtual QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) = 0;
    // Blocks the calling thread for `d` (the few short pauses inside window operations).
    virtual void blockFor(Duration d) = 0;
};

// The production clock: CLOCK_BOOTTIME for monotonicNow, precise Qt timers for sleep. A sleep
// never ends before its CLOCK_BOOTTIME deadline; Qt's timers do not count time the system was
// suspended, so a sleep spanning a suspend ends up to its own length after the wake.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    Instant monotonicNow() const override;
    QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) override;
    void blockFor(Duration d) override;

    static SystemClock& shared();
};

} // namespace zenspan
