/*
 * Exercises a provider that captures, reopens and updates browser tabs, with a fake script runner
 * standing in for a real browser. A test queues answers in the runner where it needs them, awaits
 * a provider call, then compares the recorded scripts with the ones BrowserScripts builds from the
 * same arguments. Runner and provider share state, so answers must be queued before the call that
 * consumes them, and recorded scripts pile up over a test. The last test builds its own provider
 * with a launch service and expects reopening to go there instead of to the runner.
 */
#include "services/BrowserStateProvider.h"
#include "services/BrowserScripts.h"
#include "services/FakeScriptRunner.h"
#include "services/Await.h"

#include "RecordingLaunchService.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;

namespace {

// The bundle identifier stays Chrome even in tests that capture another application, so the
// application under test is the string given to the provider, not this field.
LiveWindow liveWindow(const QRectF& frame, const QString& title = {}) {
    LiveWindow window;
    window.bundleID = QStringLiteral("com.google.Chrome");
    window.title = title;
    window.frame = frame;
    return window;
}

// The runner must be declared before the provider, because members are initialised in declaration
// order and the provider is built from it. Googletest makes a new fixture for each test, so
// recorded scripts start out empty.
struct BrowserStateProviderTest : ::testing::Test {
    std::shared_ptr<FakeScriptRunner> runner = std::make_shared<FakeScriptRunner>();
    BrowserStateProvider provider{runner};
};

using testing_await::await;

} // namespace

TEST_F(BrowserStateProviderTest, HandlesBrowsersOnly) {
    EXPECT_TRUE(provider.everyWindowHasState());
    EXPECT_TRUE(provider.handles("com.microsoft.edgemac"));
    EXPECT_TRUE(provider.handles("com.apple.Safari"));
    EXPECT_FALSE(provider.handles("org.mozilla.firefox"));
}

TEST_F(BrowserStateProviderTest, NonBrowserRunsNoScript) {
    const auto states = await(provider.capture("org.gnome.Terminal", {liveWindow({0, 0, 10, 10})}));
    EXPECT_TRUE(states.isEmpty());
    await(provider.reopen(WindowState(BrowserWindowState{{"https://a/"}, 0, false}), "org.gnome.Terminal"));
    await(provider.updateTabs("org.gnome.Terminal", {"https://a/"}, QRectF(0, 0, 10, 10)));
    // One check covers the three calls above, since the runner's list accumulates.
    EXPECT_TRUE(runner->scripts.isEmpty());
}

TEST_F(BrowserStateProviderTest, CapturePairsScriptWindowsWithLiveWindowsByFrame) {
    // The windows come in a different order than in the live list below, so pairing by position
    // would fail. The third one lies far from any live frame and must be dropped.
    runner->answers.append(QStringLiteral(R"([
        {"bounds":{"x":900,"y":0,"width":500,"height":400},"active":1,"mode":"normal","urls":["https://right/"]},
        {"bounds":{"x":0,"y":0,"width":800,"height":600},"active":2,"mode":"incognito","urls":["https://a/","https://b/"]},
        {"bounds":{"x":3000,"y":0,"width":10,"height":10},"active":1,"urls":["https://unpaired/"]}
    ])"));
    // The last frame is off by one point across and two down from the script's 900, 0, so pairing
    // has to tolerate small differences. The middle frame matches nothing.
    const QList<LiveWindow> live{liveWindow({0, 0, 800, 600}), liveWindow({5000, 0, 1, 1}),
                                 liveWindow({901, 2, 500, 400})};
    const auto states = await(provider.capture("com.google.Chrome", live));
    ASSERT_EQ(runner->scripts.size(), 1);
    EXPECT_EQ(runner->scripts[0], BrowserScripts::readScript("com.google.Chrome", false));
    EXPECT_EQ(states.size(), 2);
    // Keys are indexes into the live list. The script counts tabs from one and the state from
    // zero, so active 2 becomes 1. The fallback is a state of another kind, so a missing key fails
    // the comparison.
    EXPECT_EQ(states.value(0, WindowState(ProjectWindowState{})),
              WindowState(BrowserWindowState{{"https://a/", "https://b/"}, 1, true}));
    EXPECT_EQ(states.value(2, WindowState(ProjectWindowState{})),
              WindowState(BrowserWindowState{{"https://right/"}, 0, false}));
    EXPECT_FALSE(states.contains(1));
}

TEST_F(BrowserStateProviderTest, CaptureFailuresGiveNoContent) {
    // The last answer is valid JSON but lacks bounds, so there is no frame to pair by. The thrown
    // errors must end in an empty result here, whereas reopen and updateTabs let them through.
    const QList<FakeScriptRunner::Answer> answers{
        ScriptError::timedOut(), ScriptError::notAuthorized(), ScriptError::failed("boom"),
        QStringLiteral("not json"), QStringLiteral(R"([{"urls":["a"]}])")};
    for (const auto& answer : answers) {
        runner->answers = {answer};
        EXPECT_TRUE(await(provider.capture("com.apple.Safari", {liveWindow({0, 0, 1, 1})})).isEmpty());
    }
    EXPECT_EQ(runner->scripts.last(), BrowserScripts::readScript("com.apple.Safari", true));
}

TEST_F(BrowserStateProviderTest, ReopenRunsTheFamilysOpenScript) {
    const BrowserWindowState state{{"https://a/", "https://b/", "https://c/"}, 2, true};
    await(provider.reopen(WindowState(state), "com.google.Chrome"));
    await(provider.reopen(WindowState(state), "com.apple.Safari"));
    ASSERT_EQ(runner->scripts.size(), 2);
    EXPECT_EQ(runner->scripts[0], BrowserScripts::openScript("com.google.Chrome", false, state.urls, true, 2));
    EXPECT_TRUE(runner->scripts[0].contains("app.Window({mode: 'incognito'}).make();"));
    // Chrome counts tabs from one, so index 2 becomes 3, while Safari's script below indexes the
    // zero-based tabs array with 2 unchanged.
    EXPECT_TRUE(runner->scripts[0].contains("\nw.activeTabIndex = 3;\n"));
    // Safari ignores the private flag.
    EXPECT_EQ(runner->scripts[1], BrowserScripts::openScript("com.apple.Safari", true, state.urls, false, 2));
    EXPECT_TRUE(runner->scripts[1].contains("\nw.currentTab = w.tabs[2];\n"));
}

TEST_F(BrowserStateProviderTest, ReopenIgnoresOtherKindsAndEmptyStates) {
    // The first state is of the wrong kind, and the second is a browser state with no addresses to
    // open.
    await(provider.reopen(WindowState(ProjectWindowState{"/tmp"}), "com.google.Chrome"));
    await(provider.reopen(WindowState(BrowserWindowState{{}, 0, false}), "com.google.Chrome"));
    EXPECT_TRUE(runner->scripts.isEmpty());
}

TEST_F(BrowserStateProviderTest, ReopenAndUpdatePassRunnerErrorsOn) {
    // Answers are used up in order: the first goes to reopen, the second to updateTabs.
    runner->answers = {ScriptError::notAuthorized(), ScriptError::failed("Error: window not found")};
    try {
        await(provider.reopen(WindowState(BrowserWindowState{{"https://a/"}, 0, false}), "com.apple.Safari"));
        FAIL() << "expected an error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e, ScriptError::notAuthorized());
    }
    try {
        await(provider.updateTabs("com.apple.Safari", {"https://a/"}, QRectF(0, 0, 10, 10)));
        FAIL() << "expected an error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e, ScriptError::failed("Error: window not found"));
    }
}

TEST_F(BrowserStateProviderTest, UpdateTabsRunsTheUpdateScript) {
    await(provider.updateTabs("com.google.Chrome", {"https://a/"}, QRectF(12.9, -3.5, 100, 50)));
    ASSERT_EQ(runner->scripts.size(), 1);
    EXPECT_EQ(runner->scripts[0],
              BrowserScripts::updateScript("com.google.Chrome", false, {"https://a/"}, QRectF(12.9, -3.5, 100, 50)));
    // Fractions are cut towards zero: 12.9 gives 12 and -3.5 gives -3, where rounding down would
    // give -4.
    EXPECT_TRUE(runner->scripts[0].contains("const target = {x: 12, y: -3, width: 100, height: 50};"));
}

// An empty list would close every tab of the user's window.
TEST_F(BrowserStateProviderTest, UpdateTabsWithNoAddressesRunsNoScript) {
    await(provider.updateTabs("com.google.Chrome", {}, QRectF(0, 0, 100, 50)));
    EXPECT_TRUE(runner->scripts.isEmpty());
}

namespace {

} // namespace

TEST(DesktopBrowsers, NoTabsAreReadAndReopeningHandsTheWebAddressesToTheBrowser) {
    auto runner = std::make_shared<FakeScriptRunner>();
    auto launch = std::make_shared<RecordingLaunchService>();
    BrowserStateProvider provider(runner, true, launch);
    EXPECT_TRUE(provider.handles("firefox"));
    EXPECT_TRUE(provider.handles("chromium"));
    EXPECT_FALSE(provider.handles("debian-xterm"));
    EXPECT_TRUE(testing_await::await(provider.capture("firefox", {liveWindow({0, 0, 10, 10})})).isEmpty());
    testing_await::await(provider.reopen(
        WindowState(BrowserWindowState{{"https://a/", "file:///etc/passwd", "javascript:x", "http://b/"}, 0, false}),
        "firefox"));
    EXPECT_TRUE(runner->scripts.isEmpty());
    ASSERT_EQ(launch->opened.size(), 1);
    // Only the http and https addresses are passed on, in their original order and together in a
    // single launch.
    EXPECT_EQ(launch->opened[0].first, (QList<QUrl>{QUrl("https://a/"), QUrl("http://b/")}));
    EXPECT_EQ(launch->opened[0].second, QStringLiteral("firefox"));
}
