/*
 * Turns on and off requests into at most one held display-sleep assertion. setActive passes a
 * request to apply, or stores it while a creation is on its way; apply releases at once but
 * creates through a coroutine, which on the answer records the id and feeds the stored request
 * back into apply.
 */
#include "services/SystemKeepAwakeService.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace zenspan {

QString SystemKeepAwakeService::assertionName() {
    return QStringLiteral("Zenspan keeps the displays of the active workspace connected");
}

SystemKeepAwakeService::SystemKeepAwakeService(PowerAssertions& power, QObject* parent)
    : QObject(parent), m_power(&power) {}

void SystemKeepAwakeService::setActive(bool active) {
    if (m_pending) {
        m_queued = active;
        return;
    }
    apply(active);
}

void SystemKeepAwakeService::apply(bool active) {
    if (active == m_isActive)
        return;
    if (!active) {
        m_power->releaseAssertion(m_assertion);
        m_assertion = 0;
        m_isActive = false;
        return;
    }
    // Set before the coroutine starts: an answer that is there at once runs it to its end inside
    // the call, and setting the flag afterwards would leave it on.
    m_pending = true;
    QPointer<SystemKeepAwakeService> self = this;
    // The pointers are parameters, not captures, because the coroutine frame keeps parameters
    // while the lambda object is gone once apply returns.
    auto request = [](QPointer<SystemKeepAwakeService> self, PowerAssertions* power) -> QCoro::Task<> {
        const auto id = co_await power->createAssertion(
            PowerAssertions::AssertionType::PreventUserIdleDisplaySleep, assertionName());
        if (!self) {
            // The service is gone; the assertion must not outlive it unreleased.
            if (id)
                power->releaseAssertion(*id);
            co_return;
        }
        self->m_pending = false;
        // A failed creation leaves the service inactive, so the next request tries again.
        if (id) {
            self->m_assertion = *id;
            self->m_isActive = true;
        }
        // Runs after m_pending is cleared, since apply may start a new request that sets it again.
        if (const auto queued = std::exchange(self->m_queued, std::nullopt))
            self->apply(*queued);
    };
    request(self, m_power);
}

} // namespace zenspan
