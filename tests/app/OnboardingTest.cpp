#include "AppHarness.h"

#include "widgets/LimitedModeBanner.h"
#include "app/OnboardingView.h"
#include "widgets/PermissionPolling.h"
#include "app/RootView.h"
#include "services/PermissionService.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zenspan;
using namespace zenspan::testing;
using namespace std::chrono_literals;

namespace {

// Counts the permission calls, in order.
class RecordingPermissions : public PermissionService {
public:
    bool trusted = false;
    QStringList calls;
    bool isTrusted() const override { return trusted; }
    void promptForTrust() override { calls << "prompt"; }
    void openAccessibilitySettings() override { calls << "openSettings"; }
};

struct OnboardingTest : AppHarness {
    RecordingPermissions permissions;
    std::unique_ptr<AppState> appState;

    void makeState(bool trusted) {
        permissions.trusted = trusted;
        appState = std::make_unique<AppState>([this] { return permissions.trusted; }, *defaults);
    }

    template <typename T>
    static T* child(QWidget* root, const char* name) {
        return root->findChild<T*>(QString::fromLatin1(name));
    }
};

} // namespace

TEST_F(OnboardingTest, GrantedShowsOnlyContinueAndDoesNotPoll) {
    makeState(true);
    OnboardingView view(*appState, permissions, clock);
    view.show();
    auto* status = child<PermissionStatusRow>(&view, "onboardingStatusRow");
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->isGranted());
    EXPECT_EQ(status->text(), "Window manager found");
    EXPECT_FALSE(child<QLabel>(&view, "onboardingHint")->isVisible());
    auto* cont = child<QPushButton>(&view, "onboardingContinueButton");
    EXPECT_TRUE(cont->isVisible());
    EXPECT_TRUE(cont->isDefault());
    EXPECT_FALSE(child<QPushButton>(&view, "onboardingLimitedModeButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>(&view, "onboardingCheckAgainButton")->isVisible());
    EXPECT_FALSE(view.polling()->isPolling());
    EXPECT_EQ(clock.sleeperCount(), 0);

    // Return presses Continue, which completes onboarding for good.
    QApplication::setActiveWindow(&view);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_FALSE(appState->needsOnboarding());
    EXPECT_EQ(defaults->boolValue("hasCompletedOnboarding"), true);
}

TEST_F(OnboardingTest, MissingPermissionPollsAndFlipsWithinOneSecond) {
    makeState(false);
    OnboardingView view(*appState, permissions, clock);
    view.show();
    AppHarness::settle(); // the application becoming active refreshes too
    auto* status = child<PermissionStatusRow>(&view, "onboardingStatusRow");
    EXPECT_EQ(status->text(), "No window manager found yet");
    EXPECT_TRUE(child<QLabel>(&view, "onboardingHint")->isVisible());
    EXPECT_FALSE(child<QPushButton>(&view, "onboardingContinueButton")->isVisible());
    EXPECT_TRUE(child<QPushButton>(&view, "onboardingLimitedModeButton")->isVisible());
    auto* checkAgain = child<QPushButton>(&view, "onboardingCheckAgainButton");
    EXPECT_TRUE(checkAgain->isDefault());
    EXPECT_TRUE(view.polling()->isPolling());

    // Granted elsewhere: the screen changes at the next poll, within one virtual second.
    permissions.trusted = true;
    clock.advance(999ms);
    EXPECT_FALSE(status->isGranted());
    clock.advance(1ms);
    AppHarness::settle();
    EXPECT_TRUE(status->isGranted());
    EXPECT_FALSE(child<QLabel>(&view, "onboardingHint")->isVisible());
    EXPECT_TRUE(child<QPushButton>(&view, "onboardingContinueButton")->isVisible());
    EXPECT_FALSE(checkAgain->isVisible());
    // Granted: polling stops by itself; the user still has to press Continue.
    EXPECT_FALSE(view.polling()->isPolling());
    AppHarness::settle();
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_TRUE(appState->needsOnboarding());

    // "Check Again" runs the check with its prompt, then the platform's settings opener (which
    // opens nothing on this desktop), and shows the answer at once, not at the next poll.
    permissions.trusted = false; // the window manager quit
    appState->refreshAccessibilityTrust();
    AppHarness::settle();
    ASSERT_TRUE(checkAgain->isVisible());
    permissions.trusted = true;
    checkAgain->click();
    EXPECT_EQ(permissions.calls, (QStringList{"prompt", "openSettings"}));
    EXPECT_TRUE(status->isGranted());
}

TEST_F(OnboardingTest, PollingStopsWhenTheScreenIsHidden) {
    makeState(false);
    OnboardingView view(*appState, permissions, clock);
    view.show();
    EXPECT_TRUE(view.polling()->isPolling());
    view.hide();
    AppHarness::settle();
    EXPECT_FALSE(view.polling()->isPolling());
    permissions.trusted = true;
    clock.advance(3s);
    EXPECT_FALSE(appState->isAccessibilityTrusted()); // nobody polled
    view.show(); // shown again: the first refresh is immediate
    EXPECT_TRUE(appState->isAccessibilityTrusted());
}

TEST_F(OnboardingTest, LimitedModeLeadsToTheMainViewAndStaysDone) {
    makeState(false);
    RootView root(*appState, permissions, clock, [](QWidget* parent) {
        auto* main = new QWidget(parent);
        main->setObjectName("mainViewStandIn");
        return main;
    });
    root.show();
    ASSERT_NE(root.onboarding(), nullptr);
    EXPECT_EQ(root.mainView(), nullptr); // not built behind onboarding
    child<QPushButton>(&root, "onboardingLimitedModeButton")->click();
    ASSERT_NE(root.mainView(), nullptr);
    EXPECT_EQ(root.currentWidget(), root.mainView());

    // The next launch shows no onboarding.
    AppState next([this] { return permissions.trusted; }, *defaults);
    RootView again(next, permissions, clock, [](QWidget* parent) { return new QWidget(parent); });
    EXPECT_EQ(again.onboarding(), nullptr);
    EXPECT_NE(again.mainView(), nullptr);
}

TEST_F(OnboardingTest, BannerPollsWhileShownAndAsksForAccess) {
    makeState(false);
    LimitedModeBanner banner(*appState, permissions, clock);
    banner.show();
    EXPECT_TRUE(banner.polling()->isPolling());
    permissions.trusted = true;
    clock.advance(1s);
    EXPECT_TRUE(appState->isAccessibilityTrusted());

    // Revoked while the banner stays (its host decides when it goes): noticed a second later.
    permissions.trusted = false;
    clock.advance(1s);
    EXPECT_FALSE(appState->isAccessibilityTrusted());

    // "Check Again" looks at once.
    permissions.trusted = true;
    banner.findChild<QPushButton*>("limitedModeGrantButton")->click();
    EXPECT_EQ(permissions.calls, (QStringList{"prompt", "openSettings"}));
    EXPECT_TRUE(appState->isAccessibilityTrusted());
}
