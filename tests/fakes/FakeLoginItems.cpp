/*
 * Counts each register and unregister attempt, failed ones included, and changes the status only
 * when no error text is set.
 */
#include "fakes/FakeLoginItems.h"

namespace zenspan {

void FakeLoginItems::registerMainApp() {
    ++m_registers;
    if (!m_error.isEmpty())
        throw LoginItemsError(m_error);
    m_status = Status::Enabled;
}

void FakeLoginItems::unregisterMainApp() {
    ++m_unregisters;
    if (!m_error.isEmpty())
        throw LoginItemsError(m_error);
    m_status = Status::NotRegistered;
}

} // namespace zenspan
