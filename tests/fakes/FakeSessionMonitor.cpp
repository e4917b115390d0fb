/*
 * Signals lock changes; a refresh emits only when the state differs from the one last told, so a
 * second refresh stays silent.
 */
#include "fakes/FakeSessionMonitor.h"

namespace zenspan {

void FakeSessionMonitor::lock() {
    m_locked = m_told = true;
    emit screenDidLock();
}

void FakeSessionMonitor::unlock() {
    m_locked = m_told = false;
    emit screenDidUnlock();
}

void FakeSessionMonitor::refreshScreenLock() {
    ++m_refreshes;
    if (m_locked == m_told)
        return;
    m_told = m_locked;
    if (m_locked)
        emit screenDidLock();
    else
        emit screenDidUnlock();
}

} // namespace zenspan
