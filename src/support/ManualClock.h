#pragma once

#include "support/Clock.h"

namespace zenspan {

// A clock for tests: time stands still until advance() is called, which moves it forward and
// resumes the sleepers whose deadlines have come, in deadline order (ties in the order they
// started sleeping), each at its own deadline. blockFor() moves time forward at once and records
// the pause; sleepers that became due are resumed by the next advance()/runUntilIdle().
//
// - Between wake-ups the clock lets posted Qt events run (queued connections, zero timers,
//   deferred deletes), so work chained onto a woken task progresses at that instant, and sleeps
//   it starts that fall within the same advance() window are woken in the same call.
// - A zero or negative sleep is due at once: it is woken by the next advance() (advance(0) will
//   do), runUntilIdle() or runUntil(), after the events already posted.
// - Cancelling a sleeper's token wakes it (returning false) from the event loop, never inside
//   cancel(): at the next processEvents(), advance(), runUntilIdle() or runUntil().
// - A sleeper whose coroutine frame is destroyed is forgotten and never resumed. Sleepers still
//   waiting when the clock is destroyed stay suspended for good.
// - The continuous clock starts at one hour (like an uptime), the wall clock at `start`.
// Use it from the thread that owns the QCoreApplication.
class ManualClock final : public Clock {
public:
    struct Impl; // implementation detail, public only for the sleep awaiter in the .cpp

    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    QDateTime now() const override;
    Instant monotonicNow() const override;
    QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) override;
    void blockFor(Duration d) override;

    // Moves time forward by `d`, resuming due sleepers in deadline order.
    void advance(Duration d);
    // Advances to each next deadline until no sleeper is left or `limit` has passed; returns
    // the time advanced.
    Duration runUntilIdle(Duration limit = std::chrono::hours(24));
    // Advances to each next deadline until `done()` is true or `limit` has passed.
    template <typename Pred>
    bool runUntil(Pred done, Duration limit = std::chrono::hours(24));

    // Sets the wall clock without moving the continuous clock (a time-zone or clock change).
    void setWallTime(const QDateTime& t);

    int sleeperCount() const;
    // Every blockFor() duration, in call order.
    const std::vector<Duration>& blockedPauses() const;

private:
    Impl* d;
    bool advanceToNextDeadline(Duration limitFromStart, Duration& advanced);
};

template <typename Pred>
bool ManualClock::runUntil(Pred done, Duration limit) {
    Duration advanced{0};
    while (!done()) {
        if (!advanceToNextDeadline(limit, advanced))
            return done();
    }
    return true;
}

} // namespace zenspan
