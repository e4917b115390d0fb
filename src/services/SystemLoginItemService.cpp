/*
 * Reads and changes the application's login item, keeping no copy of its state: both queries ask
 * for the status anew, and setEnabled registers or unregisters.
 */
#include "services/SystemLoginItemService.h"

#include "platform/LoginItems.h"

namespace zenspan {

SystemLoginItemService::SystemLoginItemService(LoginItems& loginItems) : m_loginItems(&loginItems) {}

bool SystemLoginItemService::isEnabled() const {
    return m_loginItems->mainAppStatus() == LoginItems::Status::Enabled;
}

// An item waiting for approval is not enabled: isEnabled gives false for the same status.
bool SystemLoginItemService::requiresApproval() const {
    return m_loginItems->mainAppStatus() == LoginItems::Status::RequiresApproval;
}

void SystemLoginItemService::setEnabled(bool enabled) {
    if (enabled)
        m_loginItems->registerMainApp();
    else
        m_loginItems->unregisterMainApp();
}

} // namespace zenspan
