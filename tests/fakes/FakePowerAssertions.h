#pragma once

#include "platform/PowerAssertions.h"
#include "support/Clock.h"

#include <QList>
#include <QSet>

namespace zenspan {

// Hands out assertion ids and remembers which are held. With a clock and a latency set, each
// creation completes only after that much time on the clock, like a desktop that answers late.
class FakePowerAssertions : public PowerAssertions {
public:
    struct Created {
        AssertionID id;
        AssertionType type;
        QString name;
    };

    QCoro::Task<std::optional<AssertionID>> createAssertion(AssertionType type, QString name) override;
    void releaseAssertion(AssertionID id) override;

    void setFailing(bool failing) { m_failing = failing; }
    void setLatency(Clock* clock, Duration latency) {
        m_clock = clock;
        m_latency = latency;
    }

    const QList<Created>& created() const { return m_created; }
    const QList<AssertionID>& released() const { return m_released; }
    // Assertions created and not yet released.
    const QSet<AssertionID>& held() const { return m_held; }

private:
    QList<Created> m_created;
    QList<AssertionID> m_released;
    QSet<AssertionID> m_held;
    AssertionID m_next = 100;
    bool m_failing = false;
    Clock* m_clock = nullptr;
    Duration m_latency{0};
};

} // namespace zenspan
