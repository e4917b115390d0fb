// Applications that start through their saved content, that fail to start, that show their
// windows late, and windows that an earlier switch paired.

#include "restore/RestoreFakes.h"

namespace zenspan::pipelinetest {
namespace {

const QString kTerm = QStringLiteral("org.example.Term");
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kBroken = QStringLiteral("org.example.Broken");

WindowState folder(const QString& path) { return WindowState(TerminalWindowState{{path}, std::nullopt}); }

class RestoreCoordinatorStartsTest : public PipelineTest {
protected:
    WindowLayout terminal(const QString& title, const QString& path, UnitRect frame) {
        WindowLayout w = saved(kTerm, QStringLiteral("Term"), title, frame);
        w.state = folder(path);
        return w;
    }
    const RestoreReport::AppResult* appResult(const RestoreReport& report, const QString& id) {
        for (const RestoreReport::AppResult& app : report.apps)
            if (app.bundleID == id)
                return &app;
        return nullptr;
    }
};

// A terminal that does not run is started by reopening each saved folder (a process per
// folder), never plainly first: one window per saved window, each paired by what it shows and
// placed, in well under the launch time-out.
TEST_F(RestoreCoordinatorStartsTest, ATerminalThatDoesNotRunIsStartedOnceInEachSavedFolder) {
    platform.install(kTerm, QStringLiteral("Term"));
    provider->handled = {kTerm};
    provider->starting = {kTerm};
    qint32 nextPid = 50;
    provider->onReopen = [&](const WindowState& state, const QString&) {
        const QString path = state.terminal()->directories.first();
        const qint32 pid = nextPid++;
        platform.addRunning(pid, kTerm, QStringLiteral("Term"));
        ax.addApplication(pid);
        // The second folder's window comes first.
        showWindowLater(&clock, &ax, pid, FakeWindow::make(path, QStringLiteral("shell"), {0, 0, 300, 200}),
                        path == QStringLiteral("/p/a") ? 600ms : 200ms);
    };
    provider->answer = [](const QList<LiveWindow>& live) {
        QHash<int, WindowState> out;
        for (int i = 0; i < live.size(); ++i)
            out.insert(i, folder(live[i].handle.pid == 50 ? QStringLiteral("/p/a") : QStringLiteral("/p/b")));
        return out;
    };
    const QList<WindowLayout> windows{terminal(QStringLiteral("shell"), QStringLiteral("/p/a"), {0, 0, 0.5, 0.5}),
                                      terminal(QStringLiteral("shell"), QStringLiteral("/p/b"), {0.5, 0, 0.5, 0.5})};
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);

    EXPECT_TRUE(calls({QStringLiteral("launch ")}).isEmpty());
    EXPECT_EQ(calls({QStringLiteral("reopen ")}),
              (QStringList{QStringLiteral("reopen org.example.Term terminal /p/a"),
                           QStringLiteral("reopen org.example.Term terminal /p/b")}));
    ASSERT_TRUE(appResult(report, kTerm));
    EXPECT_EQ(appResult(report, kTerm)->outcome, AppLaunchOutcome::launched);
    EXPECT_EQ(report.placedWindowCount(), 2);
    EXPECT_EQ(ax.frameOf(ax.windowsOf(50).value(0)), QRectF(0, 0, 960, 600));
    EXPECT_EQ(ax.frameOf(ax.windowsOf(51).value(0)), QRectF(960, 0, 960, 600));
    EXPECT_LT(elapsed(), 5s);
}

// A terminal without saved windows whose launch profile names a folder is started in that
// folder only: one window, never a plain start first (which opens in our own folder).
TEST_F(RestoreCoordinatorStartsTest, ATerminalProfileWithAFolderStartsTheTerminalThereOnly) {
    const QString xterm = QStringLiteral("debian-xterm");
    platform.install(xterm, QStringLiteral("XTerm"));
    provider->handled = {xterm};
    provider->starting = {xterm};
    provider->onReopen = [&](const WindowState& state, const QString&) {
        platform.addRunning(60, xterm, QStringLiteral("XTerm"));
        ax.addApplication(60);
        ax.addWindow(60, FakeWindow::make(state.terminal()->directories.first(), QStringLiteral("shell"),
                                          {0, 0, 300, 200}));
    };
    RestoreApp app{xterm, QStringLiteral("XTerm"), {}};
    app.profile.folder = QStringLiteral("/p/a");
    auto c = coordinator();
    const RestoreReport report = run(*c, {app}, {});

    EXPECT_TRUE(calls({QStringLiteral("launch ")}).isEmpty());
    EXPECT_EQ(calls({QStringLiteral("reopen ")}), QStringList{QStringLiteral("reopen debian-xterm terminal /p/a")});
    EXPECT_EQ(report.profileOpenedCount, 1);
    ASSERT_TRUE(appResult(report, xterm));
    EXPECT_EQ(appResult(report, xterm)->outcome, AppLaunchOutcome::launched);
    EXPECT_EQ(ax.windowsOf(60).size(), 1);
}

// Two windows with one title: the pairing of an earlier switch holds, whatever order the
// windows are listed in; without one, titles and order decide.
TEST_F(RestoreCoordinatorStartsTest, AnEarlierPairingHoldsOverEqualTitles) {
    running(10, kEditor, QStringLiteral("Editor"));
    const AXElement first = window(10, QStringLiteral("e1"), QStringLiteral("same"));
    const AXElement second = window(10, QStringLiteral("e2"), QStringLiteral("same"));
    const QList<WindowLayout> windows{saved(kEditor, QStringLiteral("Editor"), QStringLiteral("same"), {0, 0, 0.5, 0.5}),
                                      saved(kEditor, QStringLiteral("Editor"), QStringLiteral("same"), {0.5, 0, 0.5, 0.5})};
    auto plain = coordinator();
    run(*plain, {}, windows);
    EXPECT_EQ(ax.frameOf(first), QRectF(0, 0, 960, 600));
    ASSERT_EQ(plain->pairings().size(), 2);

    RestoreCoordinator::Settings s = settings();
    const QHash<int, WindowIdentity>& earlier = plain->pairings();
    ASSERT_TRUE(earlier.contains(0) && earlier.contains(1));
    s.pairedWindows = {{0, *earlier.constFind(1)}, {1, *earlier.constFind(0)}};
    auto c = coordinator(s);
    run(*c, {}, windows);
    EXPECT_EQ(ax.frameOf(second), QRectF(0, 0, 960, 600));
    EXPECT_EQ(ax.frameOf(first), QRectF(960, 0, 960, 600));
    EXPECT_EQ(c->pairings(), s.pairedWindows);
}

// A launched application whose process ends in failure without a window is given up at once
// and reported as not started; the others are placed as soon as they show. A launcher that
// ends well (it handed the start to a server) is still waited for.
TEST_F(RestoreCoordinatorStartsTest, AnApplicationWhoseProcessFailsIsGivenUpAtOnce) {
    platform.install(kEditor, QStringLiteral("Editor"));
    platform.install(kBroken, QStringLiteral("Broken"));
    showsOnLaunch(kEditor, FakeWindow::make(QStringLiteral("e1"), QStringLiteral("Doc"), {0, 0, 300, 200}), 500ms);
    int status = 1;
    QObject::connect(&platform, &PlatformWorkspace::didLaunchApplication, &platform,
                     [&](const RunningApplication& app) {
                         if (app.bundleIdentifier == kBroken)
                             platform.exited.insert(app.processIdentifier, status);
                     });
    const QList<WindowLayout> windows{saved(kEditor, QStringLiteral("Editor"), QStringLiteral("Doc")),
                                      saved(kBroken, QStringLiteral("Broken"), QStringLiteral("Main"))};
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);
    EXPECT_LT(elapsed(), 3s);
    ASSERT_TRUE(appResult(report, kBroken));
    EXPECT_EQ(appResult(report, kBroken)->outcome, AppLaunchOutcome::couldNotStart);
    // The exit status is for the log only.
    EXPECT_EQ(appResult(report, kBroken)->failureReason, QString());
    EXPECT_EQ(report.problemAppCount(), 1);
    EXPECT_EQ(report.windows.value(0).outcome.kind(), WindowRestoreOutcome::Kind::placed);
    EXPECT_EQ(report.windows.value(1).outcome, WindowRestoreOutcome::skipped(WindowRestoreReason::appNotRunning));
}

TEST_F(RestoreCoordinatorStartsTest, ALauncherThatEndsWellIsStillWaitedFor) {
    platform.install(kBroken, QStringLiteral("Broken"));
    QObject::connect(&platform, &PlatformWorkspace::didLaunchApplication, &platform,
                     [&](const RunningApplication& app) { platform.exited.insert(app.processIdentifier, 0); });
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, {saved(kBroken, QStringLiteral("Broken"), QStringLiteral("Main"))});
    EXPECT_GE(elapsed(), 10s);
    EXPECT_EQ(appResult(report, kBroken)->outcome, AppLaunchOutcome::launched);
}

// An application launched without saved windows (for its launch profile) is waited for last, so
// the saved windows of the others are placed first, and at most the launch time-out after the
// launch: one that shows a window ends the wait (a switch whose applications all show their
// windows takes no longer than without it: 1.75 s here, the editor placed at 0.25 s and
// settled 1.5 s later), one whose process fails is given up at once and could not start, one
// that shows none (also after its launcher ended well) is reported so.
struct ProfileAppCase {
    const char* name;
    bool inPlan;
    std::optional<Duration> windowAfter; // when its window shows, if ever
    std::optional<int> exitStatus;       // how its started process ends at once, if it does
    AppLaunchOutcome outcome;
    Duration from;                       // how long the switch takes, from..to
    Duration to;
};

class ProfileAppWaitTest : public RestoreCoordinatorStartsTest, public testing::WithParamInterface<ProfileAppCase> {};

TEST_P(ProfileAppWaitTest, IsWaitedForLastAndReported) {
    const ProfileAppCase& c = GetParam();
    platform.install(kEditor, QStringLiteral("Editor"));
    platform.install(kBroken, QStringLiteral("Broken"));
    showsOnLaunch(kEditor, FakeWindow::make(QStringLiteral("e1"), QStringLiteral("Doc"), {0, 0, 300, 200}), 200ms);
    if (c.windowAfter)
        showsOnLaunch(kBroken, FakeWindow::make(QStringLiteral("b1"), QStringLiteral("Main"), {0, 0, 300, 200}),
                      *c.windowAfter);
    QObject::connect(&platform, &PlatformWorkspace::didLaunchApplication, &platform,
                     [&](const RunningApplication& app) {
                         if (app.bundleIdentifier == kBroken && c.exitStatus)
                             platform.exited.insert(app.processIdentifier, *c.exitStatus);
                     });
    std::optional<Duration> placingAt;
    RestoreCoordinator::Settings s = settings();
    s.progress = [&](const RestoreStep& step) {
        if (step.kind() == RestoreStep::Kind::placing && !placingAt)
            placingAt = elapsed();
    };
    auto coordinator = this->coordinator(s);
    QList<RestoreApp> apps;
    if (c.inPlan)
        apps.append(RestoreApp{kBroken, QStringLiteral("Broken"), {}});
    const RestoreReport report =
        run(*coordinator, apps, {saved(kEditor, QStringLiteral("Editor"), QStringLiteral("Doc"), {0.5, 0, 0.5, 0.5})});

    if (c.inPlan) {
        ASSERT_TRUE(appResult(report, kBroken));
        EXPECT_EQ(appResult(report, kBroken)->outcome, c.outcome);
    }
    EXPECT_EQ(report.problemAppCount(), c.outcome == AppLaunchOutcome::launched ? 0 : 1);
    EXPECT_GE(elapsed(), c.from);
    EXPECT_LE(elapsed(), c.to);
    ASSERT_TRUE(placingAt);
    EXPECT_LT(*placingAt, 500ms);
    EXPECT_EQ(report.windows.value(0).outcome.kind(), WindowRestoreOutcome::Kind::placed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileAppWaitTest,
    testing::Values(
        ProfileAppCase{"NotInThePlan", false, std::nullopt, std::nullopt, AppLaunchOutcome::launched, 1750ms, 1750ms},
        ProfileAppCase{"ShowsAWindow", true, 600ms, std::nullopt, AppLaunchOutcome::launched, 1750ms, 1750ms},
        ProfileAppCase{"ShowsAWindowLate", true, 4s, std::nullopt, AppLaunchOutcome::launched, 4s, 4250ms},
        ProfileAppCase{"FailsAtOnce", true, std::nullopt, 1, AppLaunchOutcome::couldNotStart, 1750ms, 1750ms},
        ProfileAppCase{"ShowsNone", true, std::nullopt, std::nullopt, AppLaunchOutcome::showedNoWindow, 10s, 10250ms},
        ProfileAppCase{"LauncherEndsWellButNoWindow", true, std::nullopt, 0, AppLaunchOutcome::showedNoWindow, 10s,
                       10250ms}),
    [](const testing::TestParamInfo<ProfileAppCase>& info) { return std::string(info.param.name); });

// A window that shows after the restore gave up on it is placed when it appears, while the
// caller still wants it and within the limit; windows that were there before are left alone.
TEST_F(RestoreCoordinatorStartsTest, AWindowThatShowsLateIsPlacedWhenItAppears) {
    platform.install(kEditor, QStringLiteral("Editor"));
    showsOnLaunch(kEditor, FakeWindow::make(QStringLiteral("late"), QStringLiteral("Doc"), {5, 5, 300, 200}), 15s);
    const QList<WindowLayout> windows{saved(kEditor, QStringLiteral("Editor"), QStringLiteral("Doc"), {0.5, 0.5, 0.5, 0.5})};
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);
    EXPECT_EQ(report.windows.value(0).outcome, WindowRestoreOutcome::skipped(WindowRestoreReason::windowNotFound));
    EXPECT_EQ(c->lateWindows().positions, QList<int>{0});

    // Looked for every half second, as the switch's caller does.
    std::optional<RestoreCoordinator::LatePlacement> placed;
    while (!placed && elapsed() < 30s) {
        ASSERT_TRUE(runToCompletion(c->sleep(RestoreCoordinator::lateWindowPoll), clock));
        const auto found = c->placeLateWindows();
        if (!found.isEmpty())
            placed = found.first();
    }
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->position, 0);
    EXPECT_EQ(placed->outcome.kind(), WindowRestoreOutcome::Kind::placed);
    EXPECT_GE(elapsed(), 15s);
    EXPECT_LE(elapsed(), 16s);
    EXPECT_TRUE(c->lateWindows().positions.isEmpty());
    const qint32 pid = platform.runningApplications().first().processIdentifier;
    EXPECT_EQ(ax.frameOf(ax.windowsOf(pid).value(0)), QRectF(960, 600, 960, 600));
    EXPECT_TRUE(c->pairings().contains(0));
    // A window that was already there is never taken for it.
    EXPECT_TRUE(c->placeLateWindows().isEmpty());
}

// An application that brings back its two saved windows itself, the second some time after the
// first: while the gap stays within the wait it is not asked for a window it is still bringing
// up; when the second comes later than that, the window it was asked for takes that saved
// window, and the late one, when it shows, stands for that saved window too (never for one of
// its own), and is left where it is.
struct SlowSessionCase {
    const char* name;
    Duration second; // when its second window shows after the launch
    int asked;       // windows it is asked for
};

class SlowSessionTest : public RestoreCoordinatorStartsTest, public testing::WithParamInterface<SlowSessionCase> {};

TEST_P(SlowSessionTest, AWindowStillComingIsNotAskedForAndALateOneStandsForItsSavedWindow) {
    const SlowSessionCase& c = GetParam();
    platform.install(kEditor, QStringLiteral("Editor"));
    showsOnLaunch(kEditor, FakeWindow::make(QStringLiteral("own1"), QStringLiteral("One"), {5, 5, 300, 200}), 250ms);
    showsOnLaunch(kEditor, FakeWindow::make(QStringLiteral("own2"), QStringLiteral("Two"), {5, 5, 300, 200}), c.second);
    int asked = 0;
    launch->onOpenNewWindow = [&](const QString&) {
        onLaunch.remove(kEditor);
        const qint32 pid = platform.runningApplications().first().processIdentifier;
        showWindowLater(&clock, &ax, pid, FakeWindow::make(QStringLiteral("new%1").arg(++asked), QStringLiteral("Untitled"),
                                                           {5, 5, 300, 200}), 300ms);
    };
    const QList<WindowLayout> windows{saved(kEditor, QStringLiteral("Editor"), QStringLiteral("One"), {0, 0, 0.5, 0.5}),
                                      saved(kEditor, QStringLiteral("Editor"), QStringLiteral("Two"), {0.5, 0, 0.5, 0.5})};
    auto c2 = coordinator();
    const RestoreReport report = run(*c2, {}, windows);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(report.placedWindowCount(), 2);

    // Looked for every half second, as the switch's caller does, until nothing is waited for.
    QList<RestoreCoordinator::LatePlacement> late;
    while (!c2->lateWindows().isEmpty() && elapsed() < 30s) {
        ASSERT_TRUE(runToCompletion(c2->sleep(RestoreCoordinator::lateWindowPoll), clock));
        late += c2->placeLateWindows();
    }
    EXPECT_TRUE(c2->lateWindows().isEmpty());
    if (c.asked == 0) {
        EXPECT_TRUE(late.isEmpty());
        return;
    }
    ASSERT_EQ(late.size(), 1);
    EXPECT_FALSE(late.first().position);
    EXPECT_EQ(late.first().window.title, QStringLiteral("Two"));
    EXPECT_EQ(c2->pairings().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowSessionTest,
                         testing::Values(SlowSessionCase{"OneAndAHalfSecondsApart", 1750ms, 0},
                                         SlowSessionCase{"LaterThanTheWait", 6s, 1}),
                         [](const testing::TestParamInfo<SlowSessionCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zenspan::pipelinetest
