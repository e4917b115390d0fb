#pragma once

#include "services/PermissionService.h"

namespace zenspan {

class Accessibility;
class PlatformWorkspace;

// The permission service over the platform's Accessibility trust check: on this desktop, whether
// a window manager that follows EWMH answers. There is nothing to grant and no settings page for
// it, so openAccessibilitySettings() opens nothing.
class SystemPermissionService final : public PermissionService {
public:
    SystemPermissionService(Accessibility& accessibility, PlatformWorkspace& workspace);

    bool isTrusted() const override;
    void promptForTrust() override;
    void openAccessibilitySettings() override;

private:
    Accessibility* m_accessibility;
    [[maybe_unused]] PlatformWorkspace* m_workspace; // the desktop's opener, should a page exist
};

} // namespace zenspan
