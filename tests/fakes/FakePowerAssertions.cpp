/*
 * Creation waits out the latency before it reads the failing flag, so a change made meanwhile
 * counts. Failures use up no id; the first success gets 100.
 */
#include "fakes/FakePowerAssertions.h"

namespace zenspan {

QCoro::Task<std::optional<PowerAssertions::AssertionID>>
FakePowerAssertions::createAssertion(AssertionType type, QString name) {
    if (m_clock && m_latency > Duration::zero())
        co_await m_clock->sleep(m_latency);
    if (m_failing)
        co_return std::nullopt;
    const AssertionID id = m_next++;
    m_created.append({id, type, name});
    m_held.insert(id);
    co_return id;
}

void FakePowerAssertions::releaseAssertion(AssertionID id) {
    m_released.append(id);
    m_held.remove(id);
}

} // namespace zenspan
