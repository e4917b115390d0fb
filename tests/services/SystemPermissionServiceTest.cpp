#include "services/SystemPermissionService.h"

#include "fakes/FakeAccessibility.h"
#include "fakes/FakeCallLog.h"
#include "fakes/FakePlatformWorkspace.h"

#include <gtest/gtest.h>

using namespace zenspan;

TEST(SystemPermissionService, AsksTheTrustCheck) {
    FakeCallLog log;
    FakeAccessibility accessibility(&log);
    FakePlatformWorkspace workspace;
    SystemPermissionService service(accessibility, workspace);

    accessibility.setTrusted(false);
    EXPECT_FALSE(service.isTrusted());
    accessibility.setTrusted(true);
    EXPECT_TRUE(service.isTrusted());
    service.promptForTrust();
    EXPECT_EQ(log.filtered({"trusted?"}), (QStringList{"trusted?", "trusted?", "trusted? prompt"}));

    // No settings page to open on this desktop, and no other program is started for it.
    service.openAccessibilitySettings();
    EXPECT_TRUE(workspace.openedURLs().isEmpty());
}
