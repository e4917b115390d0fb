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

    service.openAccessibilitySettings();
    EXPECT_EQ(workspace.openedURLs(),
              QList<QUrl>{QUrl("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")});
}
