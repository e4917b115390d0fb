#pragma once

#include "services/PermissionService.h"

#include <QUrl>
#include <optional>

namespace zenspan {

class Accessibility;
class PlatformWorkspace;

// The permission service over the platform's Accessibility trust check.
class SystemPermissionService final : public PermissionService {
public:
    // The settings page opened by openAccessibilitySettings().
    static constexpr const char* settingsURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

    SystemPermissionService(Accessibility& accessibility, PlatformWorkspace& workspace);

    bool isTrusted() const override;
    void promptForTrust() override;
    void openAccessibilitySettings() override;

private:
    Accessibility* m_accessibility;
    PlatformWorkspace* m_workspace;
    // Made once, on first use.
    std::optional<QUrl> m_settingsURL;
};

} // namespace zenspan
