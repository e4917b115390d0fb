/*
 * Folds repeated requests into one pending run, timed by what the previous run cost.
 */
#include "support/CoalescedCall.h"

namespace zenspan {

CoalescedCall::CoalescedCall(std::function<void()> action, QObject* parent)
    : QObject(parent), m_action(std::move(action)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CoalescedCall::run);
}

void CoalescedCall::request() {
    if (m_pending)
        return;
    m_pending = true;
    // After a 10 ms run that ended 15 ms ago, the wait is 4 * 10 - 15 = 25 ms; before the first
    // run it is zero.
    const qint64 waitNs =
        m_sinceRun.isValid() ? m_lastCostNs * idleShare - m_sinceRun.nsecsElapsed() : qint64(0);
    if (waitNs < 1'000'000) {
        // A posted call, not a timer: it runs at the next turn (also in a test's processEvents()).
        QMetaObject::invokeMethod(this, &CoalescedCall::run, Qt::QueuedConnection);
        return;
    }
    m_timer.start(int((waitNs + 999'999) / 1'000'000));
}

void CoalescedCall::flush() {
    if (m_pending)
        run();
}

void CoalescedCall::run() {
    if (!m_pending)
        return;
    // Cleared before the action, so a request made from inside the action schedules another run.
    m_pending = false;
    m_timer.stop();
    QElapsedTimer cost;
    cost.start();
    ++m_runs;
    m_action();
    m_lastCostNs = cost.nsecsElapsed();
    m_sinceRun.start();
}

} // namespace zenspan
