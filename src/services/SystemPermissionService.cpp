#include "services/SystemPermissionService.h"

#include "platform/Accessibility.h"
#include "platform/PlatformWorkspace.h"

namespace zenspan {

SystemPermissionService::SystemPermissionService(Accessibility& accessibility, PlatformWorkspace& workspace)
    : m_accessibility(&accessibility), m_workspace(&workspace) {}

bool SystemPermissionService::isTrusted() const { return m_accessibility->isProcessTrusted(false); }

void SystemPermissionService::promptForTrust() { m_accessibility->isProcessTrusted(true); }

void SystemPermissionService::openAccessibilitySettings() {
    // The desktop has no settings page for this: the user starts a window manager instead,
    // which the onboarding and the limited-mode notice say in so many words.
}

} // namespace zenspan
