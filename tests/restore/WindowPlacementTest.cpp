/*
 * Drives the window steps of a restore over a scripted desktop and checks the outcomes, the final
 * frames and the order of the logged calls. Saved layouts are paired with live windows through a
 * map keyed by the layout's position in the list, so those positions tie together layouts, matches
 * and results. Placing yields one result per layout, a later check may turn a placed result into a
 * refused move, and settling puts back windows of launched applications that drifted. Tests that
 * inspect calls clear the shared log after listing the windows, since listing goes through the
 * same logged desktop.
 */
#include "restore/WindowPlacement.h"
#include "WindowStepsFixture.h"

#include <limits>
#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

const QString kEditor = QStringLiteral("org.example.Editor");
const QString kViewer = QStringLiteral("org.example.Viewer");

DisplayInfo goneDisplay() {
    return display(QStringLiteral("GONE"), QStringLiteral("0000000C-0000-0000-0000-000000000000"),
                   QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800), false);
}

// Prefixes of the log lines to collect; actions on windows and on tab buttons both start with "do
// ", so the tab presses still have to be sorted out by their ending.
const QStringList kRaises{QStringLiteral("do "), QStringLiteral("sleep ")};

class Placing : public WindowStepsTest {
protected:
    // Only raises and pauses (tab presses are "do … .tab AXPress").
    QStringList raisesAndPauses() {
        QStringList out;
        for (const QString& line : log.take(kRaises)) {
            if (line.endsWith(QStringLiteral("AXRaise")) || line.startsWith(QStringLiteral("sleep ")))
                out.append(line);
        }
        return out;
    }
};

TEST_F(Placing, EverySavedWindowGetsItsOutcomeInSavedOrder) {
    const RunningApp editor = app(10, kEditor);
    const RunningApp viewer = app(20, kViewer);
    const AXElement left = window(10, QStringLiteral("left"), QStringLiteral("Left"), QRectF(5, 5, 300, 200));
    FakeWindow full = FakeWindow::make(QStringLiteral("full"), QStringLiteral("Full"), QRectF(0, 0, 1920, 1200));
    full.fullScreen = true;
    const AXElement fullScreen = ax.addWindow(10, full);
    const AXElement elsewhere = window(10, QStringLiteral("elsewhere"), QStringLiteral("Elsewhere"), QRectF(9, 9, 300, 200));
    FakeWindow stuck = FakeWindow::make(QStringLiteral("stuck"), QStringLiteral("Stuck"), QRectF(7, 7, 300, 200));
    // The window refuses a new position, which has to end as a failed move and not as a skipped
    // window.
    stuck.positionWritable = false;
    ax.addWindow(10, stuck);
    const AXElement right = window(20, QStringLiteral("right"), QStringLiteral("Right"), QRectF(5, 5, 300, 200));
    const AXElement doc = window(20, QStringLiteral("doc"), QStringLiteral("Doc"), QRectF(3, 3, 300, 200));
    const AXElement damaged = window(20, QStringLiteral("damaged"), QStringLiteral("Damaged"), QRectF(4, 4, 300, 200));

    // The position in this list is the saved window's identity: the keys of the matches, the two
    // index sets passed to placing and the expected outcomes all refer to it. Inserting or
    // reordering a row means renumbering all of them.
    QList<WindowLayout> layouts{
        saved(QStringLiteral("org.example.Gone"), QStringLiteral("Gone"), leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
        saved(kEditor, QStringLiteral("Unmatched"), leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
        saved(kViewer, QStringLiteral("Doc"), leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
        saved(kEditor, QStringLiteral("Full"), leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
        saved(kEditor, QStringLiteral("Left"), leftDisplay(), UnitRect{0.25, 0.1, 0.5, 0.5}),
        saved(kEditor, QStringLiteral("Elsewhere"), goneDisplay(), UnitRect{0, 0, 0.25, 0.25}),
        saved(kEditor, QStringLiteral("Stuck"), leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
        saved(kViewer, QStringLiteral("Right"), rightDisplay(), UnitRect{0.5, 0.5, 0.5, 0.5}),
        // A frame from a damaged store: skipped, and said so.
        saved(kViewer, QStringLiteral("Damaged"), leftDisplay(),
              UnitRect{std::numeric_limits<double>::quiet_NaN(), 0, 0.5, 0.5}),
    };
    // Positions 0 and 1 are left out on purpose. Window 0 belongs to an application that is not
    // running, while the application of window 1 runs but has no window for it, and the two must
    // give different reasons.
    const WindowMatches matches{{2, listedWindow(viewer, "Doc")},      {3, listedWindow(editor, "Full")},
                                {4, listedWindow(editor, "Left")},     {5, listedWindow(editor, "Elsewhere")},
                                {6, listedWindow(editor, "Stuck")},    {7, listedWindow(viewer, "Right")},
                                {8, listedWindow(viewer, "Damaged")}};
    const RunningApps running{{kEditor, editor}, {kViewer, viewer}};
    RestoreCoordinator coordinator(settings());

    log.clear();
    // The first set holds the windows the restore reopened, the second those whose document is
    // missing. Window 0 is in both, yet the application not running decides its outcome. Window 1
    // was reopened but never matched, so it is not reported as reopened. Window 2 has a match and
    // is still skipped for its missing document.
    const auto results = run(coordinator.placeWindows(layouts, matches, running, {0, 1, 4}, {0, 2}));
    ASSERT_TRUE(results);

    using O = WindowRestoreOutcome;
    using R = WindowRestoreReason;
    // The flag of a placed outcome tells whether another display stood in for the saved one. It is
    // true only for window 5, which was saved on the display that is gone.
    const QList<O> expected{O::skipped(R::appNotRunning), O::skipped(R::windowNotFound),
                            O::skipped(R::documentMissing), O::skipped(R::fullScreen),
                            O::placed("LEFT", false),    O::placed("LEFT", true),
                            O::failed(R::moveRefused),   O::placed("RIGHT", false),
                            O::skipped(R::frameUnusable)};
    // Stops the test on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(results->size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(results->at(i).outcome, expected[i]) << "saved window " << i;
        EXPECT_EQ(results->at(i).appName, layouts[i].appName);
        EXPECT_EQ(results->at(i).title, layouts[i].title);
        // Reopened only where the restore reopened it and a window was matched.
        EXPECT_EQ(results->at(i).reopened, i == 4) << "saved window " << i;
    }

    // The unit frame laid into the visible frame of the display (LEFT's starts below its panel).
    EXPECT_EQ(frameOf(left), QRectF(480, 147, 960, 585));
    // A quarter of LEFT's visible frame of 1920 by 1170 is 480 by 292.5, and the height is rounded
    // to 293. The top edge is 30 because the visible frame starts below the panel.
    EXPECT_EQ(frameOf(elsewhere), QRectF(0, 30, 480, 293)); // main display stands in
    // RIGHT begins at x 1920 and has no panel, so half of its width gives 1920 + 960 = 2880 and
    // half of its height gives 600.
    EXPECT_EQ(frameOf(right), QRectF(2880, 600, 960, 600));
    EXPECT_EQ(frameOf(fullScreen), QRectF(0, 0, 1920, 1200));
    // A live window was matched here, but a missing document leaves it where it was.
    EXPECT_EQ(frameOf(doc), QRectF(3, 3, 300, 200));
    EXPECT_EQ(frameOf(damaged), QRectF(4, 4, 300, 200)); // not touched

    QList<RestoreStep> placing;
    // Progress counts saved windows and not moved ones: the skipped and failed ones also get a
    // step, numbered from 1 to 9.
    for (int i = 1; i <= 9; ++i)
        placing.append(RestoreStep::placing(i, 9));
    EXPECT_EQ(steps, placing);
    // Only the placed windows are raised, back to front; no window was minimized, so no pause
    // before raising, and one between the two applications.
    EXPECT_EQ(raisesAndPauses(), (QStringList{"do right AXRaise", "sleep 50ms", "do elsewhere AXRaise",
                                              "do left AXRaise"}));
    // One activation in all, for the application of the frontmost placed window, which is also the
    // last one raised.
    EXPECT_EQ(workspace.activated(), QList<qint32>{10});
}

TEST_F(Placing, WithoutDisplaysNothingMovesAndAMinimizedWindowStaysMinimized) {
    const RunningApp editor = app(10, kEditor);
    FakeWindow small = FakeWindow::make(QStringLiteral("small"), QStringLiteral("Small"), QRectF(5, 5, 300, 200));
    small.minimized = true;
    const AXElement minimized = ax.addWindow(10, small);
    FakeWindow full = FakeWindow::make(QStringLiteral("full"), QStringLiteral("Full"), QRectF(0, 0, 1920, 1200));
    full.fullScreen = true;
    ax.addWindow(10, full);
    // Emptied after both windows are set up, so the windows exist and match but there is no
    // display to compute a target from.
    displays->list.clear();
    const QList<WindowLayout> layouts{saved(kEditor, "Small", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                                      saved(kEditor, "Full", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
    const WindowMatches matches{{0, listedWindow(editor, "Small")}, {1, listedWindow(editor, "Full")}};
    RestoreCoordinator coordinator(settings());
    log.clear();
    const auto results = run(coordinator.placeWindows(layouts, matches, {{kEditor, editor}}, {}, {}));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->at(0).outcome, WindowRestoreOutcome::skipped(WindowRestoreReason::noDisplays));
    // Being full screen is the reason given even when there are no displays either.
    EXPECT_EQ(results->at(1).outcome, WindowRestoreOutcome::skipped(WindowRestoreReason::fullScreen));
    // No attribute is written, nothing is raised and no pause is taken. Bringing the minimized
    // window back before finding out that it has no target would leave it open at its old frame.
    EXPECT_EQ(log.take({QStringLiteral("set "), QStringLiteral("do "), QStringLiteral("sleep ")}), QStringList());
    EXPECT_EQ(ax.peek(minimized, ax::Minimized)->toBool(), true);
}

TEST_F(Placing, AMinimizedWindowIsBroughtBackAndRaisingWaitsForIt) {
    const RunningApp editor = app(10, kEditor);
    FakeWindow small = FakeWindow::make(QStringLiteral("small"), QStringLiteral("Small"), QRectF(5, 5, 300, 200));
    small.minimized = true;
    const AXElement minimized = ax.addWindow(10, small);
    const QList<WindowLayout> layouts{saved(kEditor, "Small", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
    RestoreCoordinator coordinator(settings());
    log.clear();
    const auto results =
        run(coordinator.placeWindows(layouts, {{0, listedWindow(editor, "Small")}}, {{kEditor, editor}}, {}, {}));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->at(0).outcome, WindowRestoreOutcome::placed("LEFT", false));
    EXPECT_EQ(ax.peek(minimized, ax::Minimized)->toBool(), false);
    // Raising comes only after the 450 ms pause that follows the window's return from the
    // minimized state. Frame writes are not collected here, so their place in this order is left
    // open.
    EXPECT_EQ(log.take({QStringLiteral("set small AXMinimized"), QStringLiteral("sleep "), QStringLiteral("do ")}),
              (QStringList{"set small AXMinimized false", "sleep 450ms", "do small AXRaise"}));
}

// The window manager takes every request, yet not every window lands: a tiling one leaves a
// window in its tile, one stays minimized, a late one gets there after a while. Looking again
// turns the ones that never got there into refused moves.
TEST_F(Placing, AWindowThatDidNotLandIsReportedAsRefused) {
    const RunningApp editor = app(10, kEditor);
    // The tile fills the left half of the display, whereas the saved frame asks for the right
    // half: x 960, y 30, 960 by 585. The difference is far beyond any tolerance.
    const QRectF tile(0, 0, 960, 1200);
    const AXElement tiled = window(10, QStringLiteral("tiled"), QStringLiteral("Tiled"), tile);
    // A dropped write is reported as successful but changes nothing, so placing alone cannot
    // notice that the window stayed put.
    ax.dropWrites(tiled, ax::Position);
    ax.dropWrites(tiled, ax::Size);
    FakeWindow stays = FakeWindow::make(QStringLiteral("iconic"), QStringLiteral("Iconic"), QRectF(5, 5, 300, 200));
    stays.minimized = true;
    const AXElement iconic = ax.addWindow(10, stays);
    ax.dropWrites(iconic, ax::Minimized);
    // Moves, but keeps its size (a fixed-size window), or its size snaps by a few points.
    FakeWindow fixed = FakeWindow::make(QStringLiteral("fixed"), QStringLiteral("Fixed"), QRectF(9, 9, 300, 200));
    // The window reaches x 480 but stays 300 by 200 instead of 960 by 585. A size that cannot be
    // set must not turn the move into a refused one.
    fixed.sizeWritable = false;
    ax.addWindow(10, fixed);
    const AXElement snapped = window(10, QStringLiteral("snapped"), QStringLiteral("Snapped"), QRectF(7, 7, 300, 200));
    const AXElement late = window(10, QStringLiteral("late"), QStringLiteral("Late"), QRectF(3, 3, 300, 200));
    // Only the position is dropped, so this window takes its new size but stays on LEFT until the
    // test moves it.
    ax.dropWrites(late, ax::Position);
    const QList<WindowLayout> layouts{saved(kEditor, "Tiled", leftDisplay(), UnitRect{0.5, 0, 0.5, 0.5}),
                                      saved(kEditor, "Iconic", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                                      saved(kEditor, "Fixed", leftDisplay(), UnitRect{0.25, 0.25, 0.5, 0.5}),
                                      saved(kEditor, "Snapped", leftDisplay(), UnitRect{0.1, 0.1, 0.5, 0.5}),
                                      saved(kEditor, "Late", rightDisplay(), UnitRect{0, 0, 0.5, 0.5})};
    WindowMatches matches;
    for (int i = 0; i < layouts.size(); ++i)
        matches.insert(i, listedWindow(editor, layouts[i].title));
    const RunningApps running{{kEditor, editor}};
    RestoreCoordinator coordinator(settings());
    auto results = run(coordinator.placeWindows(layouts, matches, running, {}, {}));
    ASSERT_TRUE(results);
    // Every window counts as placed at this point, because no request was turned down. The
    // refusals expected later can therefore only come from the check.
    for (const auto& result : *results)
        EXPECT_EQ(result.outcome.kind(), WindowRestoreOutcome::Kind::placed) << result.title.toStdString();

    const QRectF snappedTarget = *WindowPlacement::targetFrame(layouts[3], displays->list);
    // The origin stays exact and only the size falls short: 960 by 585 becomes 955 by 574, which
    // still has to pass as landed.
    setFrame(snapped, snappedTarget.adjusted(0, 0, -5, -11));
    const QRectF lateTarget = *WindowPlacement::targetFrame(layouts[4], displays->list);
    log.clear();
    // The check changes these results in place, so the list has to outlive the task started below.
    QList<RestoreReport::WindowResult> checked = *results;
    auto check = coordinator.checkPlacedWindows(layouts, matches, running, checked);
    // The late window gets there while the check waits.
    manual.advance(std::chrono::milliseconds(300));
    // Writes straight to the scripted window and so gets past the dropped position. After 300 ms
    // the first pause of 250 ms is over, which means the window arrives during a later one and is
    // found by a later look.
    setFrame(late, lateTarget);
    ASSERT_TRUE(run(std::move(check)));

    using O = WindowRestoreOutcome;
    const O refused = O::failed(WindowRestoreReason::moveRefused);
    // The tiled window has the wrong position and the iconic one is still minimized, so both turn
    // into refused moves. The fixed and the snapped window miss only their size and stay placed,
    // as does the late one.
    const QList<O> expected{refused, refused, O::placed("LEFT", false), O::placed("LEFT", false),
                            O::placed("RIGHT", false)};
    QList<O> outcomes;
    for (const auto& result : checked)
        outcomes.append(result.outcome);
    EXPECT_EQ(outcomes, expected);
    // Two windows never land, so the check uses up its three pauses, 750 ms in all, before it
    // gives up on them. The pauses are shared by all windows and not repeated for each.
    EXPECT_EQ(log.lines().filter(QStringLiteral("sleep ")),
              (QStringList{"sleep 250ms", "sleep 250ms", "sleep 250ms"}));
}

TEST_F(Placing, ATabGroupMovesOnceAndShowsItsSavedSelectedTabAgain) {
    const RunningApp editor = app(10, kEditor);
    // The tab bar order is A, B, C with A showing, so the saved selection of B differs from the
    // live one and needs a press.
    const auto g = tabGroup(10, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                            QRectF(5, 5, 300, 200), /*selected=*/0);
    // Saved as one group of three with B selected, at saved positions 2, 0 and 1.
    QList<WindowLayout> layouts{saved(kEditor, "B", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}, SavedTab{4, 1, true}),
                                saved(kEditor, "C", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}, SavedTab{4, 2, false}),
                                saved(kEditor, "A", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}, SavedTab{4, 0, false})};
    const WindowMatches matches{{0, listedWindow(editor, "B")}, {1, listedWindow(editor, "C")},
                                {2, listedWindow(editor, "A")}};
    RestoreCoordinator coordinator(settings());
    // Listing a tab group presses its tabs one after another; without clearing the log those
    // presses would mix with the one checked below.
    log.clear();
    const auto results = run(coordinator.placeWindows(layouts, matches, {{kEditor, editor}}, {}, {}));
    ASSERT_TRUE(results);
    for (const auto& r : *results)
        EXPECT_EQ(r.outcome, WindowRestoreOutcome::placed("LEFT", false));
    const QStringList calls = log.take({QStringLiteral("set "), QStringLiteral("do ")});
    // All three tabs share one frame, so a single position write through B moves the group, yet
    // each of the three saved windows is reported as placed.
    EXPECT_EQ(calls.filter(QStringLiteral("AXPosition")), QStringList{"set B AXPosition 0,30"});
    // B (the smallest saved position) stands for the group; the saved selected tab is pressed
    // before the group is raised.
    EXPECT_EQ(calls.filter(QStringLiteral("do ")), (QStringList{"do B.tab AXPress", "do B AXRaise"}));
    // The press went through the scripted tab button, which updates the group: 1 is the index of B
    // in the tab bar.
    EXPECT_EQ(g->selected, 1);
}

TEST_F(Placing, RaisingWalksBackToFrontPausingBetweenApplications) {
    const RunningApp a = app(10, kEditor);
    const RunningApp b = app(20, kViewer);
    window(10, "a0", "A0", QRectF(0, 0, 100, 100));
    window(10, "a1", "A1", QRectF(0, 0, 100, 100));
    window(20, "b2", "B2", QRectF(0, 0, 100, 100));
    window(10, "a3", "A3", QRectF(0, 0, 100, 100));
    // The list runs from front to back. Raising goes through it in reverse, so that the first
    // entry is raised last and ends up on top.
    const QList<LiveWindow> list{listedWindow(a, "A0"), listedWindow(a, "A1"), listedWindow(b, "B2"),
                                 listedWindow(a, "A3")};

    struct Case {
        const char* name;
        bool raises;
        bool activates;
        QStringList calls;
        QList<qint32> activated;
    };
    // From the back, a3 to b2 and b2 to a1 each change the application and take a 50 ms pause,
    // while a1 to a0 stays within one application and takes none. In the last row activation is
    // switched on but raising is not, and nothing is activated.
    const QList<Case> cases{
        {"raise and activate", true, true,
         {"do a3 AXRaise", "sleep 50ms", "do b2 AXRaise", "sleep 50ms", "do a1 AXRaise", "do a0 AXRaise"},
         {10}},
        {"raise only", true, false,
         {"do a3 AXRaise", "sleep 50ms", "do b2 AXRaise", "sleep 50ms", "do a1 AXRaise", "do a0 AXRaise"},
         {}},
        {"neither", false, true, {}, {}},
    };
    for (const Case& c : cases) {
        RestoreCoordinator::Settings s = settings();
        s.raisesWindows = c.raises;
        s.activatesFrontApp = c.activates;
        RestoreCoordinator coordinator(s);
        const WindowPlacement placement(coordinator);
        log.clear();
        // The workspace is shared by the cases and its list of activations keeps growing, so only
        // the entries added after this point belong to the current case.
        const qsizetype before = workspace.activated().size();
        ASSERT_TRUE(run(placement.raiseWindows(list)));
        EXPECT_EQ(raisesAndPauses(), c.calls) << c.name;
        EXPECT_EQ(workspace.activated().mid(before), c.activated) << c.name;
    }
}

class Settling : public WindowStepsTest {
protected:
    RunningApp launchedApp, runningApp;
    AXElement moved1, moved3, stayed, full, other;
    QList<WindowLayout> layouts;
    WindowMatches matches;
    QRectF target;

    // The base setup has to run first: it fills in the displays, without which there is no target
    // frame to dereference below.
    void SetUp() override {
        WindowStepsTest::SetUp();
        launchedApp = app(10, kEditor);
        runningApp = app(20, kViewer);
        layouts = {saved(kEditor, "One", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                   saved(kEditor, "Three", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                   saved(kEditor, "Full", leftDisplay(), UnitRect{0, 0, 0.5, 0.5}),
                   saved(kViewer, "Other", leftDisplay(), UnitRect{0, 0, 0.5, 0.5})};
        // Every layout here has the same unit frame and display, so one target serves them all: x
        // 0, y 30, 960 by 585.
        target = *WindowPlacement::targetFrame(layouts[0], displays->list);
        // One point off in x and one in height, which is within the tolerance of two points, while
        // the next window is three points too low and beyond it.
        moved1 = window(10, "one", "One", target.translated(1, 0).adjusted(0, 0, 0, 1));
        moved3 = window(10, "three", "Three", target.translated(0, 3));
        FakeWindow f = FakeWindow::make("full", "Full", QRectF(0, 0, 1920, 1200));
        f.fullScreen = true;
        full = ax.addWindow(10, f);
        // Off by 50 points both ways, so it would be put back if it belonged to a launched
        // application.
        other = window(20, "other", "Other", target.translated(50, 50));
        matches = {{0, listedWindow(launchedApp, "One")},
                   {1, listedWindow(launchedApp, "Three")},
                   {2, listedWindow(launchedApp, "Full")},
                   {3, listedWindow(runningApp, "Other")}};
    }
};

TEST_F(Settling, PutsBackOnlyLaunchedWindowsThatMovedMoreThanTwoPoints) {
    RestoreCoordinator coordinator(settings());
    log.clear();
    // The third argument names the launched applications and the map names all the running ones.
    // The viewer appears only in the map, which is what exempts its window.
    ASSERT_TRUE(run(coordinator.settleWindows(layouts, matches, {kEditor},
                                              {{kEditor, launchedApp}, {kViewer, runningApp}})));
    // One pause covers the whole step, however many windows are to be looked at.
    EXPECT_EQ(log.lines().filter(QStringLiteral("sleep ")), QStringList{"sleep 1500ms"});
    EXPECT_EQ(frameOf(moved3), target);
    // The window is left one point off and not nudged to the exact target.
    EXPECT_EQ(frameOf(moved1), target.translated(1, 0).adjusted(0, 0, 0, 1));
    // A full-screen window keeps its frame, as placing left it.
    EXPECT_EQ(frameOf(full), QRectF(0, 0, 1920, 1200));
    EXPECT_EQ(log.lines().filter(QStringLiteral("set full ")), QStringList());
    // The window of an application that was already running is not settled.
    EXPECT_EQ(frameOf(other), target.translated(50, 50));
    // Settling reports no progress of its own.
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(Settling, ARestoreThatLaunchedNothingNeitherPausesNorReads) {
    RestoreCoordinator coordinator(settings());
    log.clear();
    // With no launched application the step ends before its pause and before any logged call. The
    // window that is three points off, which would otherwise be put back, stays where it is.
    ASSERT_TRUE(run(coordinator.settleWindows(layouts, matches, {}, {{kEditor, launchedApp}})));
    EXPECT_EQ(log.lines(), QStringList());
    EXPECT_EQ(frameOf(moved3), target.translated(0, 3));
}

} // namespace
