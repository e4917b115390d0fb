#include "services/SystemPermissionService.h"

#include "platform/Accessibility.h"
#include "platform/PlatformWorkspace.h"

namespace zenspan {

SystemPermissionService::SystemPermissionService(Accessibility& accessibility, PlatformWorkspace& workspace)
    : m_accessibility(&accessibility), m_workspace(&workspace) {}

bool SystemPermissionService::isTrusted() const { return m_accessibility->isProcessTrusted(false); }

void SystemPermissionService::promptForTrust() { m_accessibility->isProcessTrusted(true); }

void SystemPermissionService::openAccessibilitySettings() {
    if (!m_settingsURL)
        m_settingsURL = QUrl(QString::fromLatin1(settingsURL), QUrl::StrictMode);
    if (!m_settingsURL->isValid())
        return;
    m_workspace->openURL(*m_settingsURL);
}

} // namespace zenspan
