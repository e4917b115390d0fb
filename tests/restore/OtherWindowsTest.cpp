/*
 * Checks what happens on screen to windows that a restore did not place: which get closed,
 * minimized or spared, and what the report counts. Fake windows are set up first and one step is
 * run to completion; the log of simulated actions and the surviving windows are then compared with
 * expectations. The restored applications' own leftovers, including tabs sharing a window with a
 * matched one, come first, then applications outside the layout. Clearing the log just before the
 * step keeps set-up entries out of the log assertions.
 */
#include "capture/AutoAddApp.h"
#include "restore/OtherWindows.h"
#include "restore/WindowPlacement.h"
#include "WindowStepsFixture.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

// Editor is the restored application with a matched window. Viewer is saved but exempt, Launcher
// appears in the plan alone, and Chat and Music stand for applications outside the layout.
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kViewer = QStringLiteral("org.example.Viewer");
const QString kLauncher = QStringLiteral("org.example.Launcher");
const QString kChat = QStringLiteral("org.example.Chat");
const QString kMusic = QStringLiteral("org.example.Music");

// Returns the names of the windows whose close button was pressed, in press order and with repeats
// kept, so tests can check both sequence and retries.
QStringList closePresses(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        // Cuts 3 characters of prefix and 14 of suffix: "do extra.close AXPress" has 22
        // characters, which leaves the 5 of "extra".
        if (line.startsWith(QStringLiteral("do ")) && line.endsWith(QStringLiteral(".close AXPress")))
            out.append(line.mid(3, line.size() - 3 - int(QStringLiteral(".close AXPress").size())));
    }
    return out;
}

// Every entry shares one pid, so the token is what sets handles apart. Entries standing for
// different windows need different tokens, because two left at the default 0 get equal handles.
LiveWindow entry(const QString& title, std::optional<WindowTab> tab = std::nullopt, qint64 token = 0) {
    LiveWindow w;
    w.handle.pid = 5;
    w.handle.token = token;
    w.title = title;
    w.tab = tab;
    return w;
}

// Keeps order and duplicates, so comparing the result also checks the sequence and that nothing is
// listed twice.
QStringList titles(const QList<LiveWindow>& windows) {
    QStringList out;
    for (const LiveWindow& w : windows)
        out.append(w.title);
    return out;
}

TEST(OtherWindowsRules, WindowsToCloseTakesOneTabPerGroup) {
    // Group 0 has a selected tab that is not its first, and it is listed twice below. Group 1 has
    // no selected tab at all.
    const LiveWindow selected = entry("g0-selected", WindowTab{0, 1, 3, true}, 11);
    const QList<LiveWindow> list{entry("g0-first", WindowTab{0, 0, 3, false}, 10),
                                 entry("plain", std::nullopt, 1),
                                 selected,
                                 entry("g1-first", WindowTab{1, 0, 2, false}, 20),
                                 entry("g1-second", WindowTab{1, 1, 2, false}, 21),
                                 selected};
    // Group 0 gives its selected tab, once, and at that tab's own place after "plain" rather than
    // where "g0-first" stood. Group 1 falls back to the first tab listed. A window without tabs
    // passes through.
    EXPECT_EQ(titles(OtherWindows::windowsToClose(list)), (QStringList{"plain", "g0-selected", "g1-first"}));
    EXPECT_TRUE(OtherWindows::windowsToClose({}).isEmpty());
}

// --- the workspace's own applications ---

class RestoredApps : public WindowStepsTest {
protected:
    RunningApp editor, viewer, launcher;
    // Only main is matched. In the editor, extra, minimized and full are the leftovers; spare
    // belongs to the exempt viewer and side to the launcher, which has no saved window.
    AXElement main, extra, minimized, full, spare, side;
    QList<WindowLayout> layouts;
    LiveByApp liveByApp;
    WindowMatches matches;
    QList<RestoreApp> plan;

    void SetUp() override {
        WindowStepsTest::SetUp();
        editor = app(10, kEditor);
        viewer = app(20, kViewer);
        launcher = app(30, kLauncher);
        main = window(10, "main", "Main", QRectF(0, 30, 960, 585));
        extra = window(10, "extra", "Extra", QRectF(10, 10, 300, 200));
        FakeWindow m = FakeWindow::make("min", "Min", QRectF(20, 20, 300, 200));
        m.minimized = true;
        minimized = ax.addWindow(10, m);
        FakeWindow f = FakeWindow::make("full", "Full", QRectF(0, 0, 1920, 1200));
        f.fullScreen = true;
        full = ax.addWindow(10, f);
        spare = window(20, "spare", "Spare", QRectF(30, 30, 300, 200));
        side = window(30, "side", "Side", QRectF(40, 40, 300, 200));
        // The keys of matches are positions in this list, so 0 means "Main". Entry 1, the
        // viewer's, stays unmatched on purpose: "Spare" is then a leftover that only the keeping
        // setting protects.
        layouts = {saved(kEditor, "Main", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                   saved(kViewer, "Viewer", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
        liveByApp = {{kEditor, listed(editor)}, {kViewer, listed(viewer)}, {kLauncher, listed(launcher)}};
        matches = {{0, listedWindow(editor, "Main")}};
        // The launcher has only a launch profile: it is in the plan, not among the saved windows.
        plan = {RestoreApp{kLauncher, "Launcher", {}}, RestoreApp{kEditor, "Editor", {}},
                RestoreApp{kViewer, "Viewer", {}}};
    }

    // Runs the whole step with the two options given. The viewer is exempt in each run, so a test
    // that sees "Spare" disappear has found the exemption ignored.
    RestoreReport handle(bool close, bool minimize) {
        RestoreCoordinator::Settings s = settings();
        s.closeOtherWindows = close;
        s.minimizeOtherWindows = minimize;
        s.keepingOtherWindowsOf = {kViewer};
        RestoreCoordinator coordinator(s);
        RestoreReport report;
        // The odd starting value separates two outcomes: a count still at 99 means that branch did
        // not run, while 0 means it ran and found nothing to count.
        report.closedWindowCount = 99; // replaced, not added to
        report.minimizedWindowCount = 99;
        EXPECT_TRUE(run(coordinator.handleOtherWindows(layouts, liveByApp, matches, plan, report)));
        return report;
    }
};

TEST_F(RestoredApps, ClosingPressesEveryUnmatchedWindowAndAMinimizedOneTwice) {
    log.clear();
    const RestoreReport report = handle(true, false);
    // The three are extra, min and full: closing takes full-screen windows of restored
    // applications too. The minimized one counts once although it is pressed twice.
    EXPECT_EQ(report.closedWindowCount, 3);
    EXPECT_EQ(report.minimizedWindowCount, 99);
    EXPECT_EQ(ax.windowsOf(10), QList<AXElement>{main});
    // The minimized window refuses the first press; it is brought back, and pressed again after
    // 300 ms.
    EXPECT_EQ(log.take({QStringLiteral("do min"), QStringLiteral("set min"), QStringLiteral("block ")}),
              (QStringList{"do min.close AXPress", "set min AXMinimized false", "block 300ms",
                           "do min.close AXPress"}));
    // Kept and profile-only applications keep their windows.
    EXPECT_EQ(ax.windowsOf(20), QList<AXElement>{spare});
    // The launcher is running and in the plan, but no saved window names it, so its window is not
    // treated as a leftover.
    EXPECT_EQ(ax.windowsOf(30), QList<AXElement>{side});
}

TEST_F(RestoredApps, CloseWinsOverMinimize) {
    const RestoreReport report = handle(true, true);
    EXPECT_EQ(report.closedWindowCount, 3);
    EXPECT_EQ(report.minimizedWindowCount, 99);
    EXPECT_EQ(ax.windowsOf(10), QList<AXElement>{main});
    // The filter asks for "true" because closing legitimately writes AXMinimized false to bring
    // the minimized window back before its second press.
    EXPECT_EQ(log.lines().filter(QStringLiteral("AXMinimized true")), QStringList());
}

TEST_F(RestoredApps, MinimizeLeavesMinimizedAndFullScreenWindowsAlone) {
    log.clear();
    const RestoreReport report = handle(false, true);
    // Of the editor's three leftovers, min is already minimized and full is full screen, which
    // leaves extra as the only one to act on.
    EXPECT_EQ(report.minimizedWindowCount, 1);
    EXPECT_EQ(report.closedWindowCount, 99);
    EXPECT_EQ(log.take({QStringLiteral("set ")}), QStringList{"set extra AXMinimized true"});
    EXPECT_EQ(closePresses(log.lines()), QStringList());
}

TEST_F(RestoredApps, AWindowLeftInViewIsReportedAndNotCountedAsMinimized) {
    // The window manager takes the request and leaves the window as it is (a tiling one does).
    ax.dropWrites(extra, QStringLiteral("AXMinimized"));
    const RestoreReport report = handle(false, true);
    EXPECT_EQ(report.minimizedWindowCount, 0);
    // Must be fatal: the lines below index the first entry, which does not exist if nothing was
    // reported.
    ASSERT_EQ(report.apps.size(), 1);
    EXPECT_EQ(report.apps[0].bundleID, kEditor);
    EXPECT_EQ(report.apps[0].outcome, AppLaunchOutcome::notMinimized);
    EXPECT_EQ(report.problemAppCount(), 1);
}

TEST_F(RestoredApps, NoOptionTouchesNothing) {
    log.clear();
    const RestoreReport report = handle(false, false);
    EXPECT_EQ(report.closedWindowCount, 99);
    EXPECT_EQ(report.minimizedWindowCount, 99);
    // Compares the entire log, not just presses and writes, so a logged pause would fail the test
    // as well.
    EXPECT_EQ(log.lines(), QStringList());
}

class RestoredTabs : public WindowStepsTest {
protected:
    RunningApp editor;
    QList<WindowLayout> layouts;
    QRectF target;
    std::shared_ptr<TabGroupModel> g;
    QList<AXElement> tabs;

    // A window of three tabs on its saved frame, of which "Notes" is matched.
    void desktop() {
        editor = app(10, kEditor);
        layouts = {saved(kEditor, "Notes", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
        // Computed with the placement code itself, so the group starts exactly where a restore
        // would have put it. Any later difference comes from the split.
        target = *WindowPlacement::targetFrame(layouts[0], displays->list);
        g = tabGroup(10, {QStringLiteral("Notes"), QStringLiteral("Draft"), QStringLiteral("Todo")}, target);
        g->shiftOnSplit = QPointF(0, 40); // the window moves as tabs leave it
        tabs = g->windows;
    }

    // Runs the step with exactly one of the two options on. Unlike the handler in RestoredApps,
    // the report starts from its defaults, so the count of the unused option is expected to be 0.
    RestoreReport handle(bool close) {
        RestoreCoordinator::Settings s = settings();
        s.closeOtherWindows = close;
        s.minimizeOtherWindows = !close;
        RestoreCoordinator coordinator(s);
        // The step is built directly so that the fixture can supply the application element for a
        // pid.
        const OtherWindows step(coordinator, [this](qint32 pid) { return applicationElement(pid); });
        RestoreReport report;
        log.clear();
        EXPECT_TRUE(run(step.handleOtherWindows(layouts, {{kEditor, listed(editor)}},
                                                {{0, listedWindow(editor, "Notes")}}, {}, report)));
        return report;
    }
};

TEST_F(RestoredTabs, UnmatchedTabsBesideAMatchedOneAreMovedOutThenClosed) {
    desktop();
    const RestoreReport report = handle(true);
    const QStringList lines = log.lines();
    // Three tabs need two moves, since the matched one stays behind in the window. Both moves
    // share a single 250 ms pause.
    EXPECT_EQ(lines.filter(QStringLiteral("do item:Window/Move Tab")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("sleep ")), QStringList{"sleep 250ms"});
    EXPECT_EQ(report.closedWindowCount, 2);
    EXPECT_EQ(closePresses(lines), (QStringList{"Draft", "Todo"}));
    // Only the matched window is left, put back on its saved frame.
    EXPECT_EQ(ax.windowsOf(10), QList<AXElement>{tabs[0]});
    // The split shifted the window by 40 points, so this holds only if the step writes the saved
    // frame again afterwards.
    EXPECT_EQ(frameOf(tabs[0]), target);
}

TEST_F(RestoredTabs, UnmatchedTabsBesideAMatchedOneAreMovedOutThenMinimized) {
    desktop();
    const RestoreReport report = handle(false);
    EXPECT_EQ(report.minimizedWindowCount, 2);
    EXPECT_EQ(report.closedWindowCount, 0);
    // All three windows still exist, now separate: the two that were moved out are minimized and
    // the matched one stays in view.
    EXPECT_EQ(ax.windowsOf(10), (QList<AXElement>{tabs[0], tabs[1], tabs[2]}));
    EXPECT_EQ(ax.peek(tabs[1], ax::Minimized)->toBool(), true);
    EXPECT_EQ(ax.peek(tabs[2], ax::Minimized)->toBool(), true);
    EXPECT_EQ(ax.peek(tabs[0], ax::Minimized)->toBool(), false);
    EXPECT_EQ(frameOf(tabs[0]), target);
}

TEST_F(RestoredTabs, AMatchedFullScreenWindowIsNotPutBackAfterTheSplit) {
    desktop();
    ax.set(tabs[0], ax::FullScreen, true);
    handle(true);
    EXPECT_EQ(log.lines().filter(QStringLiteral("set Notes AXPosition")), QStringList());
    // Shows that the split really moved the window. Without this, the absence of a position write
    // could also mean there was nothing to correct.
    EXPECT_NE(frameOf(tabs[0]), target);
}

TEST_F(RestoredTabs, AGroupWithoutAMatchedTabIsHandledTabByTab) {
    // Builds its own desktop instead of calling desktop(), and this local editor hides the member.
    // "Notes" is a separate window here, so no tab of the group is matched.
    const RunningApp editor = app(10, kEditor);
    window(10, "notes", "Notes", QRectF(0, 30, 960, 585));
    tabGroup(10, {QStringLiteral("Draft"), QStringLiteral("Todo")}, QRectF(5, 5, 300, 200));
    const QList<WindowLayout> layouts{saved(kEditor, "Notes", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
    RestoreCoordinator::Settings s = settings();
    s.closeOtherWindows = true;
    RestoreCoordinator coordinator(s);
    const OtherWindows step(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    const auto list = run(step.closeOtherWindowsOfRestoredApps(layouts, {{kEditor, listed(editor)}},
                                                               {{0, listedWindow(editor, "Notes")}}));
    ASSERT_TRUE(list);
    // Both tabs are listed, not one per group as windowsToClose would give. With no matched tab to
    // protect, none has to be moved out first.
    EXPECT_EQ(titles(*list), (QStringList{"Draft", "Todo"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Move Tab")).filter(QStringLiteral("do ")), QStringList());
}

// --- other applications ---

class OtherApps : public WindowStepsTest {
protected:
    // Assigning the option turns the closing of other applications on even when the set is empty;
    // an empty set just means that no application is kept.
    RestoreCoordinator::Settings closing(QSet<QString> keeping = {}) {
        RestoreCoordinator::Settings s = settings();
        s.closeOtherApps = CloseOtherApps{std::move(keeping)};
        return s;
    }
};

// Each application tests one reason for being spared: restored (10), kept (50), file manager (60,
// 80, 90) or the program itself (70). Chat (40) has none, so just its full-screen window may
// survive.
TEST_F(OtherApps, ClosesOtherApplicationsButSparesFileManagersItselfKeptAndFullScreenWindows) {
    app(10, kEditor);
    app(40, kChat);
    app(50, kMusic);
    app(60, QStringLiteral("com.apple.finder"));
    app(70, AutoAddApp::ownBundleID);
    app(80, QStringLiteral("pcmanfm"));
    app(90, QStringLiteral("org.gnome.Nautilus"));
    window(10, "editor", "Editor", QRectF(0, 0, 100, 100));
    window(40, "chat1", "Chat 1", QRectF(0, 0, 100, 100));
    window(40, "chat2", "Chat 2", QRectF(0, 0, 100, 100));
    FakeWindow f = FakeWindow::make("chatfull", "Chat full", QRectF(0, 0, 1920, 1200));
    f.fullScreen = true;
    ax.addWindow(40, f);
    const AXElement music = window(50, "music", "Music", QRectF(0, 0, 100, 100));
    const AXElement finder = window(60, "finder", "Home", QRectF(0, 0, 100, 100));
    const AXElement own = window(70, "own", "Zenspan", QRectF(0, 0, 100, 100));
    const AXElement pcmanfm = window(80, "pcmanfm", "Home", QRectF(0, 0, 100, 100));
    const AXElement nautilus = window(90, "nautilus", "Home", QRectF(0, 0, 100, 100));

    RestoreCoordinator coordinator(closing({kMusic}));
    const OtherWindows step(coordinator);
    log.clear();
    const auto closed = run(step.closeOtherAppsWindows({kEditor}, {kMusic}));
    ASSERT_TRUE(closed);
    // Chat starts with three windows and keeps one, which gives 2. Spared applications add nothing
    // to the count.
    EXPECT_EQ(*closed, 2); // the full-screen window still counts as remaining
    EXPECT_EQ(closePresses(log.lines()), (QStringList{"chat1", "chat2"}));
    EXPECT_EQ(log.lines().filter(QStringLiteral("sleep ")), QStringList{"sleep 250ms"});
    EXPECT_EQ(ax.windowsOf(10).size(), 1);
    EXPECT_EQ(ax.windowsOf(40).size(), 1);
    EXPECT_EQ(ax.windowsOf(50), QList<AXElement>{music});
    EXPECT_EQ(ax.windowsOf(60), QList<AXElement>{finder});
    EXPECT_EQ(ax.windowsOf(70), QList<AXElement>{own});
    EXPECT_EQ(ax.windowsOf(80), QList<AXElement>{pcmanfm});
    EXPECT_EQ(ax.windowsOf(90), QList<AXElement>{nautilus});
}

// Only the selected tab of a group is pressed in a pass, so four tabs take four passes, with the
// windows looked up again in between.
TEST_F(OtherApps, ATabbedWindowLosesOneTabPerPassUntilItIsGone) {
    app(40, kChat);
    tabGroup(40, {QStringLiteral("T0"), QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")},
             QRectF(0, 0, 500, 400), /*selected=*/2);
    RestoreCoordinator coordinator(closing());
    const OtherWindows step(coordinator);
    log.clear();
    const auto closed = run(step.closeOtherAppsWindows({}, {}));
    ASSERT_TRUE(closed);
    // With T2 gone the next tab, T3, becomes selected; after T3 there is none further on, so
    // selection falls back to T1 and then T0.
    EXPECT_EQ(*closed, 4);
    // The selected tab first; closing it shows its neighbour, which is selected next.
    EXPECT_EQ(closePresses(log.lines()), (QStringList{"T2", "T3", "T1", "T0"}));
    EXPECT_TRUE(ax.windowsOf(40).isEmpty());
}

TEST_F(OtherApps, PassesStopWhenNothingMovesAndAfterFiftyAtMost) {
    app(40, kChat);
    FakeWindow refusing = FakeWindow::make("refusing", "Refusing", QRectF(0, 0, 100, 100));
    // This press fails outright, in contrast to the stubborn window below, whose press reports
    // success without any effect.
    refusing.closeRefused = true;
    ax.addWindow(40, refusing);
    app(50, kMusic);
    // Answers every press but never goes away.
    const AXElement stubborn = window(50, "stubborn", "Stubborn", QRectF(0, 0, 100, 100));
    // Replaces the usual effect of the close button: the press succeeds, but the window stays in
    // the list for the next pass.
    ax.onAction(ax.closeButton(stubborn), ax::Press, [] { return AXError::Success; });

    RestoreCoordinator coordinator(closing());
    const OtherWindows step(coordinator);
    log.clear();
    const auto closed = run(step.closeOtherAppsWindows({}, {}));
    ASSERT_TRUE(closed);
    // The count follows windows that are really gone, not accepted presses: the stubborn window
    // accepts one in every pass and still adds nothing.
    EXPECT_EQ(*closed, 0);
    const QStringList presses = closePresses(log.lines());
    // A window that refuses is not pressed again even while passes continue for another one. A
    // window that accepts is retried until the limit on passes ends the loop.
    EXPECT_EQ(presses.count(QStringLiteral("refusing")), 1);
    EXPECT_EQ(presses.count(QStringLiteral("stubborn")), OtherWindows::maxPasses);
}

TEST_F(OtherApps, NoOtherWindowsReturnsAtOnceWithoutPausing) {
    app(10, kEditor);
    window(10, "editor", "Editor", QRectF(0, 0, 100, 100));
    RestoreCoordinator coordinator(closing());
    const OtherWindows step(coordinator);
    log.clear();
    const auto closed = run(step.closeOtherAppsWindows({kEditor}, {}));
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, 0);
    // The pause belongs to a pass that had something to close; here the only window is the
    // restored editor's, so the restore is not delayed.
    EXPECT_EQ(log.lines().filter(QStringLiteral("sleep ")), QStringList());
}

TEST_F(OtherApps, TheReportAddsTheOtherApplicationsToTheRestoredOnes) {
    const RunningApp editor = app(10, kEditor);
    window(10, "main", "Main", QRectF(0, 30, 960, 585));
    window(10, "extra", "Extra", QRectF(0, 0, 100, 100));
    app(40, kChat);
    window(40, "chat", "Chat", QRectF(0, 0, 100, 100));
    const QList<WindowLayout> layouts{saved(kEditor, "Main", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
    RestoreCoordinator::Settings s = closing();
    // Both closing options are on, so one call handles the editor's leftovers and the other
    // applications.
    s.closeOtherWindows = true;
    RestoreCoordinator coordinator(s);
    RestoreReport report;
    ASSERT_TRUE(run(coordinator.handleOtherWindows(layouts, {{kEditor, listed(editor)}},
                                                   {{0, listedWindow(editor, "Main")}},
                                                   {RestoreApp{kEditor, "Editor", {}}}, report)));
    // One is "Extra" from the restored editor and one is "Chat". If the second count replaced the
    // first instead of being added, this would be 1.
    EXPECT_EQ(report.closedWindowCount, 2);
    EXPECT_EQ(report.minimizedWindowCount, 0);
    EXPECT_EQ(ax.windowsOf(10).size(), 1);
    EXPECT_TRUE(ax.windowsOf(40).isEmpty());
}

} // namespace
