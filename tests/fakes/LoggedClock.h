#pragma once

#include "fakes/FakeCallLog.h"
#include "support/Clock.h"

namespace zenspan {

// Passes every call to another clock and writes each blocking pause into a call log
// ("block 60ms"), so a test sees the pauses among the platform calls.
class LoggedClock final : public Clock {
public:
    LoggedClock(Clock& inner, FakeCallLog& log) : m_inner(inner), m_log(log) {}

    QDateTime now() const override { return m_inner.now(); }
    Instant monotonicNow() const override { return m_inner.monotonicNow(); }
    QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) override { return m_inner.sleep(d, token); }
    void blockFor(Duration d) override;

private:
    Clock& m_inner;
    FakeCallLog& m_log;
};

} // namespace zenspan
