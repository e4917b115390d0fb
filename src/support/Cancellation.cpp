/*
 * Implements a cancel flag in shared state, with a notifier object made on first request for those
 * who want a signal.
 */
#include "support/Cancellation.h"

#include <QMutex>
#include <atomic>

namespace zenspan {

struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    QMutex mutex;
    // Created lazily: most tokens (default arguments of sleep) are never observed.
    std::unique_ptr<CancelNotifier> notifier;
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    // The exchange lets only the first call through, so the signal is emitted at most once.
    if (m_state->cancelled.exchange(true))
        return;
    CancelNotifier* notifier = nullptr;
    {
        QMutexLocker lock(&m_state->mutex);
        notifier = m_state->notifier.get();
    }
    // Emitted after the lock is released, so a directly connected slot can call notifier() without
    // deadlocking.
    if (notifier)
        emit notifier->cancelled();
}

bool CancelToken::isCancelled() const { return m_state->cancelled.load(); }

CancelNotifier* CancelToken::notifier() const {
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->notifier)
        m_state->notifier = std::make_unique<CancelNotifier>();
    return m_state->notifier.get();
}

} // namespace zenspan
