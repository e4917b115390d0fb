/*
 * Builds the dependency container over fake platform backings and checks how it is wired: the
 * concrete services behind its accessors, their starting state, and the state provider chosen for
 * an application identifier. A second container, made from the first one's services with another
 * provider list, shows that list order decides the lookup and that services are shared between
 * containers, not made again.
 */
#include "services/AppDependencies.h"

#include "fakes/FakeAccessibility.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "services/AXWindowService.h"
#include "services/AppStateProvider.h"
#include "services/BrowserStateProvider.h"
#include "services/TerminalStateProvider.h"
#include "services/KeepAwakeService.h"
#include "services/OSAScriptRunner.h"
#include "services/SystemDisplayService.h"
#include "services/SystemLaunchService.h"
#include "services/SystemLoginItemService.h"
#include "services/SystemPermissionService.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// The backings are handed over as plain addresses, so these members have to outlive the container.
// They do, as each test holds its container in a local.
struct AppDependenciesTest : ::testing::Test {
    FakeAccessibility accessibility;
    FakeWindowServer windowServer;
    FakeScreens screens;
    FakePlatformWorkspace workspace;
    FakePowerAssertions power;
    FakeLoginItems loginItems;
    ManualClock clock;

    PlatformBackings backings() {
        // Filled by position: the order here has to follow the fields of PlatformBackings.
        return {&accessibility, &windowServer, &screens, &workspace, &power, &loginItems, &clock};
    }
};

// A provider that handles a fixed set of identifiers.
class ListedProvider : public AppStateProvider {
public:
    explicit ListedProvider(QStringList ids) : m_ids(std::move(ids)) {}
    bool handles(const QString& bundleID) const override { return m_ids.contains(bundleID); }
    bool everyWindowHasState() const override { return false; }
    // Only handles() matters for the lookup, so both coroutines finish without capturing or
    // reopening anything.
    QCoro::Task<QHash<int, WindowState>> capture(QString, QList<LiveWindow>) override { co_return {}; }
    QCoro::Task<> reopen(WindowState, QString) override { co_return; }

private:
    QStringList m_ids;
};

} // namespace

TEST_F(AppDependenciesTest, LiveContainerHoldsTheSystemServices) {
    const auto deps = AppDependencies::live(backings());
    // Casting the address gives null for a wrong type, where casting the reference would throw.
    EXPECT_NE(dynamic_cast<SystemLaunchService*>(&deps->launch()), nullptr);
    EXPECT_NE(dynamic_cast<SystemDisplayService*>(&deps->displays()), nullptr);
    auto* windows = dynamic_cast<AXWindowService*>(&deps->windows());
    // An assertion that ends the test, because the pointer is dereferenced next.
    ASSERT_NE(windows, nullptr);
    EXPECT_FLOAT_EQ(windows->messagingTimeout(), 0.5f);
    EXPECT_NE(dynamic_cast<SystemPermissionService*>(&deps->permissions()), nullptr);
    EXPECT_NE(dynamic_cast<SystemLoginItemService*>(&deps->loginItems()), nullptr);
    EXPECT_FALSE(deps->keepAwake().isActive());
    // Building the container must not keep the machine awake: no power assertion exists until one
    // is asked for.
    EXPECT_TRUE(power.created().isEmpty());
    // These two come back as pointers and are null with these backings, so a caller has to check
    // before use.
    EXPECT_EQ(deps->wifi(), nullptr);
    EXPECT_EQ(deps->volume(), nullptr);
}

TEST_F(AppDependenciesTest, BrowserProviderComesFirstWithItsOwnTwentySecondRunner) {
    const auto deps = AppDependencies::live(backings());
    const QList<AppStateProvider*> providers = deps->stateProviders();
    ASSERT_FALSE(providers.isEmpty());
    auto* browser = dynamic_cast<BrowserStateProvider*>(providers.first());
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->everyWindowHasState());
    auto* runner = dynamic_cast<OSAScriptRunner*>(&browser->runner());
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->timeout, 20);
    // The lookup returns the very object from the list, and null when no provider handles the
    // identifier.
    EXPECT_EQ(deps->provider("com.apple.Safari"), browser);
    EXPECT_EQ(deps->provider("org.example.Unknown"), nullptr);
    // Then the terminals.
    EXPECT_NE(dynamic_cast<TerminalStateProvider*>(deps->provider("com.apple.Terminal")), nullptr);
    // Identifiers need not have the reverse-domain form.
    EXPECT_NE(dynamic_cast<TerminalStateProvider*>(deps->provider("debian-xterm")), nullptr);
}

TEST_F(AppDependenciesTest, ProvidersAreConsultedInListOrder) {
    const auto deps = AppDependencies::live(backings());
    // A copy, so replacing its providers leaves the first container's list as it was.
    AppDependencies::Services services = deps->services();
    // Both providers claim "shared", so only their order can decide it. "b" is refused by the
    // first and falls through to the second.
    auto first = std::make_shared<ListedProvider>(QStringList{"a", "shared"});
    auto second = std::make_shared<ListedProvider>(QStringList{"b", "shared"});
    services.stateProviders = {first, second};
    const AppDependencies container(services);
    EXPECT_EQ(container.provider("shared"), first.get());
    EXPECT_EQ(container.provider("b"), second.get());
    // The services hold shared pointers while this list holds plain ones, which do not keep the
    // providers alive.
    EXPECT_EQ(container.stateProviders(), (QList<AppStateProvider*>{first.get(), second.get()}));
    // The launch service is one instance, whoever holds it.
    EXPECT_EQ(&container.launch(), &deps->launch());
}
