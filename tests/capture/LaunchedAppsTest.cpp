/*
 * Checks when a launched application is added to a workspace, and how the auto-save service
 * applies that rule. The rule tests start from a launch that qualifies and change its
 * circumstances case by case before asking shouldAdd. Others call add directly and look at the
 * positions it gives out. The service tests send launches through the fake desktop, move a fake
 * clock past the waiting times, and then read the profiles from the workspace or from a reopened
 * store.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include "capture/AutoAddApp.h"
#include "workspace/AutoSaveService.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zenspan;
using namespace zenspan::capturetest;
using namespace std::chrono_literals;

namespace {

const QString kEditor = QStringLiteral("org.example.editor");
const QString kNew = QStringLiteral("org.example.notes");
// A fixed time in UTC, so cases can sit exactly on the edge of the waiting time whatever the
// machine's clock or time zone.
const QDateTime kNow(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);

// Fills in just enough for shouldAdd to say yes. Process identifiers and restore times keep their
// defaults, which must not count as a reason to refuse.
AutoAddApp::Launch launchOf(const QString& bundleID) {
    AutoAddApp::Launch l;
    l.bundleID = bundleID;
    l.isRegularApp = true;
    l.now = kNow;
    return l;
}

// Writes each profile as "identifier@order", so one comparison checks both the sequence and the
// stored numbers.
QStringList profileLine(const Workspace& w) {
    QStringList out;
    for (LaunchProfile* p : w.launchProfilesInOrder())
        out.append(QStringLiteral("%1@%2").arg(p->bundleID()).arg(p->order()));
    return out;
}

// arrange is a plain function pointer, so its lambdas cannot capture anything. They can still use
// kEditor and kNow because those live at namespace scope.
struct AddCase {
    const char* name;
    void (*arrange)(AutoAddApp::Launch& launch, Workspace& workspace);
    bool expected;
};

// GoogleTest finds this function by argument type and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.name; }

class LaunchedAppsRuleTest : public ::testing::TestWithParam<AddCase> {};

} // namespace

// The editor is known through a launch profile and the viewer through a saved window alone, while
// kNew is in neither list. Left as it is, the launch therefore qualifies, and a false result comes
// from what arrange changed.
TEST_P(LaunchedAppsRuleTest, ShouldAdd) {
    Workspace w(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0, kNow);
    w.addLaunchProfile(new LaunchProfile(kEditor, QStringLiteral("Editor"), 0));
    WindowLayout saved = layout(QStringLiteral("org.example.viewer"), QStringLiteral("Photo"));
    w.addWindow(new WindowEntry(saved, 0));
    AutoAddApp::Launch launch = launchOf(kNew);
    GetParam().arrange(launch, w);
    EXPECT_EQ(AutoAddApp::shouldAdd(launch, w), GetParam().expected);
}

// The lambda at the end turns the case names into test names, so they must be unique and made of
// letters and digits. The waiting time after a switch ends at exactly 5 s: 4999 ms after it the
// answer is still no, at 5 s it is yes.
INSTANTIATE_TEST_SUITE_P(
    LaunchedApps, LaunchedAppsRuleTest,
    ::testing::Values(
        AddCase{"AnOrdinaryLaunch", [](AutoAddApp::Launch&, Workspace&) {}, true},
        AddCase{"AutoSaveOffEvenWithAddingOn", [](AutoAddApp::Launch&, Workspace& w) { w.setAutoSaveEnabled(false); }, false},
        AddCase{"AddingOff", [](AutoAddApp::Launch&, Workspace& w) { w.setAddsLaunchedApps(false); }, false},
        AddCase{"NotARegularApp", [](AutoAddApp::Launch& l, Workspace&) { l.isRegularApp = false; }, false},
        AddCase{"ZenspanItself", [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = AutoAddApp::ownBundleID; }, false},
        // Run from the build folder, Zenspan's windows carry another identifier: its process tells.
        AddCase{"ZenspansOwnProcessUnderAnotherIdentifier",
                [](AutoAddApp::Launch& l, Workspace&) {
                    // The identifier stays kNew, which would be accepted, so the equal process
                    // numbers alone cause the refusal.
                    l.pid = 4242;
                    l.ownPid = 4242;
                },
                false},
        AddCase{"AnotherProcessWhileTheOwnIsKnown",
                [](AutoAddApp::Launch& l, Workspace&) {
                    // One number apart: knowing the own process must not keep other processes out.
                    l.pid = 4243;
                    l.ownPid = 4242;
                },
                true},
        AddCase{"Finder", [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("com.apple.finder"); }, false},
        AddCase{"SystemSettings",
                [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("com.apple.systempreferences"); }, false},
        AddCase{"TheDesktopsSettings",
                [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("org.gnome.Settings"); }, false},
        AddCase{"ALinuxFileManager", [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("pcmanfm"); }, false},
        AddCase{"TheSystemMonitor",
                [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("gnome-system-monitor"); }, false},
        // Exact text: another case is another identifier.
        AddCase{"ExcludedIdentifierInOtherCase",
                [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("com.apple.Finder"); }, true},
        AddCase{"DuringASwitch", [](AutoAddApp::Launch& l, Workspace&) { l.isRestoring = true; }, false},
        AddCase{"SwitchEndedLongAgoButBusyAgain",
                [](AutoAddApp::Launch& l, Workspace&) {
                    // A running switch counts whatever the last end time says. An hour is far
                    // beyond the 5 s wait, yet the launch is refused.
                    l.isRestoring = true;
                    l.restoreEndedAt = kNow.addSecs(-3600);
                },
                false},
        AddCase{"FourSecondsAfterASwitch",
                [](AutoAddApp::Launch& l, Workspace&) { l.restoreEndedAt = kNow.addMSecs(-4999); }, false},
        AddCase{"FiveSecondsAfterASwitch",
                [](AutoAddApp::Launch& l, Workspace&) { l.restoreEndedAt = kNow.addSecs(-5); }, true},
        AddCase{"AlreadyALaunchProfile", [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = kEditor; }, false},
        AddCase{"SavedWindowsWithoutProfile",
                [](AutoAddApp::Launch& l, Workspace&) { l.bundleID = QStringLiteral("org.example.viewer"); }, false}),
    [](const ::testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

// Adding or removing an excluded identifier means changing this number too.
TEST(LaunchedApps, ExcludedSetHoldsTheSeventeenSystemTools) {
    EXPECT_EQ(AutoAddApp::excludedBundleIDs().size(), 17);
    EXPECT_TRUE(AutoAddApp::excludedBundleIDs().contains(QStringLiteral("com.apple.AirPortBaseStationAgent")));
}

// A new profile gets the highest stored order plus one, and an identifier that already has a
// profile is not added again.
TEST(LaunchedApps, AddAppendsAfterTheLastProfileOnce) {
    Workspace w(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0, kNow);
    AutoAddApp::add(QStringLiteral("a"), QStringLiteral("A"), w);
    EXPECT_EQ(profileLine(w), (QStringList{"a@0"})); // no profiles: position 0

    Workspace v(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0, kNow);
    // The orders are deliberately unsorted and have a gap. The next position comes from the
    // highest value, 5, and is 6; the number of profiles would give 3, and the profile inserted
    // last would give 2.
    for (auto [id, order] : {std::pair{"p0", 0}, {"p5", 5}, {"p1", 1}})
        v.addLaunchProfile(new LaunchProfile(QString::fromLatin1(id), QString(), order));
    AutoAddApp::add(kNew, QStringLiteral("Notes"), v);
    AutoAddApp::add(kNew, QStringLiteral("Notes"), v); // twice: still one
    EXPECT_EQ(profileLine(v), (QStringList{"p0@0", "p1@1", "p5@5", kNew + "@6"}));
    LaunchProfile* added = v.launchProfilesInOrder().last();
    EXPECT_EQ(added->appName(), QStringLiteral("Notes"));
    EXPECT_FALSE(added->folderPath());
    EXPECT_TRUE(added->urls().isEmpty());
    EXPECT_EQ(v.updatedAt(), kNow); // not touched

    // A stored order at the top of the range does not wrap round to the front.
    Workspace top(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0, kNow);
    // One more than this value does not fit in a qint64, and signed overflow is undefined in C++,
    // so adding one needs a limit. The checks below ask that the new profile sorts last with an
    // order that is not negative, and leave the exact number open.
    top.addLaunchProfile(new LaunchProfile(QStringLiteral("max"), QString(), std::numeric_limits<qint64>::max()));
    AutoAddApp::add(kNew, QStringLiteral("Notes"), top);
    EXPECT_EQ(top.launchProfilesInOrder().last()->bundleID(), kNew);
    EXPECT_GE(top.launchProfilesInOrder().last()->order(), 0);
}

namespace {

// Launches as the service hears of them, through its monitor.
class LaunchedAppsServiceTest : public CaptureWorld {
protected:
    // The base fixture is set up first because the service is built from its appState, controller
    // and container. The stored workspace has a saved window for the editor but no launch profile,
    // so the profile lists in these tests start empty.
    void SetUp() override {
        CaptureWorld::SetUp();
        workspace = storedWorkspace(QStringLiteral("Work"), {layout(kEditor, QStringLiteral("Draft"))});
        appState->setActiveWorkspaceID(workspace->id());
        service = std::make_unique<AutoSaveService>(*appState, *controller, *container, desktop, ax, clock);
    }
    // The service must go before CaptureWorld::TearDown takes apart the objects it was built from.
    // The clock is then advanced by zero while the fixture still stands, so no time passes.
    void TearDown() override {
        service.reset();
        clock.advance(0s);
        CaptureWorld::TearDown();
    }

    // The activation policy keeps its default, which the service accepts as a regular application;
    // a test for agents has to change it.
    RunningApplication app(qint32 pid, const QString& bundleID, const QString& name) {
        RunningApplication a;
        a.processIdentifier = pid;
        a.bundleIdentifier = bundleID;
        a.localizedName = name;
        return a;
    }

    FakeAccessibility ax;
    FakePlatformWorkspace desktop;
    Workspace* workspace = nullptr;
    // Declared after the two fakes, so it would be destroyed before them even if TearDown had not
    // reset it.
    std::unique_ptr<AutoSaveService> service;
};

} // namespace

TEST_F(LaunchedAppsServiceTest, ALaunchAddsAProfileAndSavesAtOnceThenItsWindowsAreRecorded) {
    // Without the Accessibility permission: adding does not depend on it.
    appState->setAccessibilityTrusted(false);
    // The clock is not advanced before the checks, so the profile must be added and saved while
    // the launch is being reported, not in a later pass.
    desktop.simulateLaunch(app(400, kNew, QStringLiteral("Notes")));
    EXPECT_EQ(profileLine(*workspace), (QStringList{kNew + "@0"}));
    EXPECT_FALSE(context().hasChanges()); // saved
    // The change reported right after the launch finds it among the workspace's applications.
    EXPECT_TRUE(service->hasPendingTask());

    // The workspace object goes with the store it came from.
    const QUuid id = workspace->id();
    // Reading from a reopened store shows that the profile was written, not just held in memory.
    // The identifier is copied beforehand because the old workspace pointer cannot be used after
    // this.
    reopenStore();
    Workspace* reread = context().workspace(id);
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->launchProfiles().size(), 1);
    EXPECT_EQ(reread->launchProfiles().first()->appName(), QStringLiteral("Notes"));
}

// Every launch here comes without a name, which forces the fallback. An installed entry with an
// empty name is treated like a missing one, and both end with the identifier.
TEST_F(LaunchedAppsServiceTest, TheNameFallsBackToTheInstalledEntryThenTheIdentifier) {
    struct Case {
        QString bundleID;
        std::optional<QString> installedName; // none: not installed
        QString expected;
    };
    // ".app" is removed wherever it occurs, so "Alpha.app Viewer.app" becomes "Alpha Viewer". A
    // name of 5000 characters is cut to maxAppNameLength.
    const Case cases[] = {
        {QStringLiteral("org.example.a"), QStringLiteral("Alpha.app Viewer.app"), QStringLiteral("Alpha Viewer")},
        {QStringLiteral("org.example.b"), std::nullopt, QStringLiteral("org.example.b")},
        {QStringLiteral("org.example.c"), QString(), QStringLiteral("org.example.c")},
        {QStringLiteral("org.example.d"), QString(5000, QLatin1Char('n')), QString(AutoSaveService::maxAppNameLength, QLatin1Char('n'))},
    };
    qint32 pid = 500;
    for (const Case& c : cases) {
        if (c.installedName)
            desktop.install(c.bundleID, *c.installedName);
        desktop.simulateLaunch(app(pid++, c.bundleID, QString()));
    }
    // New profiles are appended, so the names come back in launch order and can be compared with
    // the cases one to one.
    QStringList names, expected;
    for (LaunchProfile* p : workspace->launchProfilesInOrder())
        names.append(p->appName());
    for (const Case& c : cases)
        expected.append(c.expected);
    EXPECT_EQ(names, expected);
}

TEST_F(LaunchedAppsServiceTest, LaunchesThatDoNotQualifyChangeNothing) {
    // During a switch and in the 5 s after it.
    controller->markBusy(*workspace);
    desktop.simulateLaunch(app(600, QStringLiteral("org.example.during"), QStringLiteral("During")));
    // The switch goes on for 10 s after the first launch. The wait is counted from endBusy, so the
    // second launch, 4 s after that, is still too early.
    clock.advance(10s);
    controller->endBusy();
    clock.advance(4s);
    desktop.simulateLaunch(app(601, QStringLiteral("org.example.after"), QStringLiteral("After")));
    // An agent, and a process without identity.
    RunningApplication agent = app(602, QStringLiteral("org.example.agent"), QStringLiteral("Agent"));
    // An accessory application is not a regular one, so its launch is refused although its
    // identifier and name are fine.
    agent.activationPolicy = ActivationPolicy::Accessory;
    desktop.simulateLaunch(agent);
    desktop.simulateLaunch(app(603, QString(), QStringLiteral("Nameless")));
    EXPECT_TRUE(workspace->launchProfiles().isEmpty());

    // A launch judged once is not reconsidered: later passes do not add it either.
    clock.advance(60s);
    // The switch ended 64 s ago by now, so both early launches would qualify if they were looked
    // at again.
    EXPECT_TRUE(workspace->launchProfiles().isEmpty());

    // No active workspace: nothing, but the quit set still forgets the application.
    service->appQuit(QStringLiteral("org.example.x"));
    appState->setActiveWorkspaceID(std::nullopt);
    desktop.simulateLaunch(app(604, QStringLiteral("org.example.x"), QStringLiteral("X")));
    // The quit set has to be updated before the handler gives up for lack of an active workspace;
    // otherwise org.example.x would still be in it.
    EXPECT_TRUE(service->quitApps().isEmpty());
}
