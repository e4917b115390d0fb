/*
 * Drives an AppActivityMonitor with a fake workspace and a fake accessibility layer, and checks
 * which processes it observes and what its callbacks report. A test may seed running applications
 * and refusals first; start() then builds the monitor and hooks up callbacks that append a line of
 * text to one shared list. Simulated workspace events and posted window notifications travel
 * through the monitor into that list, so the tests compare order and number of calls as well as
 * content.
 */
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"
#include "services/AppActivityMonitor.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

class AppActivityMonitorTest : public testing::Test {
protected:
    FakeAccessibility ax;
    FakePlatformWorkspace workspace;
    // The three callbacks write to the same list, so the order between different kinds of event
    // shows too. Tests clear it between phases.
    QStringList events;

    // The callbacks are set after construction, so nothing reported by the constructor itself
    // would be recorded. They capture the fixture, so the monitor must not outlive it; a local in
    // the test body is destroyed first.
    std::unique_ptr<AppActivityMonitor> start() {
        auto m = std::make_unique<AppActivityMonitor>(workspace, ax);
        m->onChange = [this](const QString& id) { events.append(QStringLiteral("change ") + id); };
        m->onLaunch = [this](const RunningApplication& a) { events.append(QStringLiteral("launch ") + a.bundleIdentifier); };
        m->onQuit = [this](const QString& id) { events.append(QStringLiteral("quit ") + id); };
        return m;
    }
    RunningApplication app(qint32 pid, const QString& bundleID,
                           ActivationPolicy policy = ActivationPolicy::Regular) {
        RunningApplication a;
        a.processIdentifier = pid;
        a.bundleIdentifier = bundleID;
        a.activationPolicy = policy;
        return a;
    }
    // The returned element is what a test hands to post() as the source of a notification. No test
    // here checks the title or the frame.
    AXElement window(qint32 pid) {
        return ax.addWindow(pid, FakeWindow::make({}, QStringLiteral("w"), QRectF(0, 0, 10, 10)));
    }
};

// Processes 1, 200, 300 and 400 each stay unobserved for a different reason: own process,
// accessory policy, empty identifier, refused observer.
TEST_F(AppActivityMonitorTest, AttachesRegularApplicationsWithTheEightWindowNotifications) {
    workspace.setCurrentProcessIdentifier(1);
    workspace.addRunning(app(1, QStringLiteral("org.zenspan.Zenspan")));
    workspace.addRunning(app(100, QStringLiteral("org.example.Editor")));
    workspace.addRunning(app(200, QStringLiteral("org.example.Tray"), ActivationPolicy::Accessory));
    workspace.addRunning(app(300, QString()));
    workspace.addRunning(app(400, QStringLiteral("org.example.Refuses")));
    // Refusals have to be in place before start(), because applications already running are
    // attached there.
    ax.refuseObserver(400);
    workspace.addRunning(app(500, QStringLiteral("org.example.Partial")));
    ax.refuseNotification(500, QStringLiteral("AXTitleChanged"));
    auto monitor = start();

    EXPECT_TRUE(monitor->isObserving(100));
    EXPECT_TRUE(monitor->isObserving(500));
    for (qint32 pid : {1, 200, 300, 400})
        EXPECT_FALSE(monitor->isObserving(pid)) << pid;
    // Comparing whole lists fixes the order of registration as well as the names.
    EXPECT_EQ(ax.registrations(100),
              (QStringList{"app100 AXWindowCreated", "app100 AXWindowMoved", "app100 AXWindowResized",
                           "app100 AXTitleChanged", "app100 AXWindowMiniaturized", "app100 AXWindowDeminiaturized",
                           "app100 AXFocusedWindowChanged", "app100 AXUIElementDestroyed"}));
    EXPECT_EQ(ax.registrations(500).size(), 7); // the refused one is left out, the rest stay
    // An accessibility observer delivers nothing until it is scheduled on a run loop, so the
    // registrations alone would not prove that it works.
    EXPECT_TRUE(ax.log().lines().contains(QStringLiteral("schedule observer 100")));
}

TEST_F(AppActivityMonitorTest, WindowNotificationsCallOnChangeOncePerDelivery) {
    workspace.setCurrentProcessIdentifier(1);
    workspace.addRunning(app(1, QStringLiteral("org.zenspan.Zenspan")));
    workspace.addRunning(app(100, QStringLiteral("org.example.Editor")));
    auto monitor = start();
    const AXElement w = window(100);
    const AXElement own = window(1);

    // Two equal notifications in a row give two entries in the list: repeats are not merged.
    EXPECT_EQ(ax.post(w, QStringLiteral("AXWindowMoved")), 1);
    EXPECT_EQ(ax.post(w, QStringLiteral("AXWindowMoved")), 1);
    EXPECT_EQ(ax.post(own, QStringLiteral("AXWindowMoved")), 0); // this application is never observed
    EXPECT_EQ(events, (QStringList{"change org.example.Editor", "change org.example.Editor"}));
}

TEST_F(AppActivityMonitorTest, WorkspaceNotificationsInTheirOrder) {
    workspace.setCurrentProcessIdentifier(1);
    workspace.addRunning(app(1, QStringLiteral("org.zenspan.Zenspan")));
    workspace.addRunning(app(100, QStringLiteral("org.example.Editor")));
    auto monitor = start();

    // Hiding, unhiding and activating come from the workspace, not from a window observer, and all
    // three arrive as a plain change.
    workspace.simulateHide(100);
    workspace.simulateUnhide(100);
    workspace.simulateActivate(100);
    workspace.simulateActivate(1); // this application's activation still counts
    EXPECT_EQ(events, (QStringList{"change org.example.Editor", "change org.example.Editor",
                                   "change org.example.Editor", "change org.zenspan.Zenspan"}));
    events.clear();

    workspace.simulateLaunch(app(200, QStringLiteral("org.example.Viewer")));
    // The launch comes before the change, so a listener knows the application before it hears of
    // activity in it.
    EXPECT_EQ(events, (QStringList{"launch org.example.Viewer", "change org.example.Viewer"}));
    EXPECT_TRUE(monitor->isObserving(200));
    events.clear();

    // Made while the process still runs, to have an element for the late notification below.
    const AXElement w = window(200);
    workspace.simulateTerminate(200);
    // Both callbacks still get the identifier, although the lookup by process gives an empty one
    // afterwards.
    EXPECT_EQ(events, (QStringList{"quit org.example.Viewer", "change org.example.Viewer"}));
    EXPECT_FALSE(monitor->isObserving(200));
    EXPECT_EQ(monitor->bundleID(200), QString());
    EXPECT_TRUE(ax.log().lines().contains(QStringLiteral("unschedule observer 200")));
    events.clear();

    // A late window notification of the quit application reaches nobody.
    EXPECT_EQ(ax.post(w, QStringLiteral("AXUIElementDestroyed")), 0);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(AppActivityMonitorTest, AccessoryAndNamelessApplicationsStillReportWorkspaceEvents) {
    auto monitor = start();
    workspace.simulateLaunch(app(200, QStringLiteral("org.example.Tray"), ActivationPolicy::Accessory));
    workspace.simulateLaunch(app(300, QString()));
    workspace.simulateTerminate(200);
    workspace.simulateTerminate(300);
    EXPECT_FALSE(monitor->isObserving(200));
    EXPECT_FALSE(monitor->isObserving(300));
    // Two launches and two quits give five entries, not eight: the nameless application reports
    // its launch with an empty identifier, but no change and no quit.
    EXPECT_EQ(events, (QStringList{"launch org.example.Tray", "change org.example.Tray", "launch ",
                                   "quit org.example.Tray", "change org.example.Tray"}));
}

// The identifier stays the same while the process goes from 100 to 101, so observation must follow
// the process.
TEST_F(AppActivityMonitorTest, ARelaunchedApplicationGetsANewObserver) {
    workspace.addRunning(app(100, QStringLiteral("org.example.Editor")));
    auto monitor = start();
    workspace.simulateTerminate(100);
    workspace.simulateLaunch(app(101, QStringLiteral("org.example.Editor")));
    EXPECT_FALSE(monitor->isObserving(100));
    EXPECT_TRUE(monitor->isObserving(101));
    events.clear();
    EXPECT_EQ(ax.post(window(101), QStringLiteral("AXWindowCreated")), 1);
    EXPECT_EQ(events, QStringList{"change org.example.Editor"});
    // One live observer means that the one for process 100 was released, not left beside the new
    // one.
    EXPECT_EQ(ax.liveObserverCount(), 1);
}

TEST_F(AppActivityMonitorTest, NothingIsCalledAfterTheMonitorIsGone) {
    workspace.addRunning(app(100, QStringLiteral("org.example.Editor")));
    auto monitor = start();
    const AXElement w = window(100);
    // The workspace, the window and the event list all outlive the monitor here, so a callback
    // left registered with either fake would show up below.
    monitor.reset();
    workspace.simulateActivate(100);
    EXPECT_EQ(ax.post(w, QStringLiteral("AXWindowMoved")), 0);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(ax.liveObserverCount(), 0);
}

} // namespace
