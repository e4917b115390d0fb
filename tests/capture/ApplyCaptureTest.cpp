/*
 * Checks what a capture writes to a stored workspace: its window entries, its snapshots and its
 * update time. Each test stores a workspace and most then set the fake open windows, running
 * applications or displays, before they run applyCapture, updateSnapshot (by hand) or autoSave (on
 * its own) and compare the result. Auto Save answers with a decision to skip, to add a snapshot or
 * to update the newest one, and a skip must leave the workspace untouched. Time comes from a
 * manual clock, so limits such as the two minutes for merging are met to the second. Tests that
 * reopen the store must fetch the workspace again by its id.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include "capture/LayoutChanges.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;
using Decision = AutoSavePolicy::Decision;

namespace {

const QString kA = QStringLiteral("org.example.editor");
const QString kB = QStringLiteral("org.example.browser");
const QString kH = QStringLiteral("org.example.hidden");

const QRectF kFrame(192, 120, 960, 600);
// The display measures 1920 by 1200, so 192/1920 and 120/1200 give 0.1, and 960/1920 and 600/1200
// give 0.5. An entry saved with this frame therefore counts as unchanged when a window is captured
// at kFrame.
const UnitRect kUnit{0.1, 0.1, 0.5, 0.5}; // kFrame on the left display

QStringList titles(const QList<WindowLayout>& layouts) {
    QStringList out;
    for (const WindowLayout& l : layouts)
        out.append(l.title);
    return out;
}

QStringList titles(const Workspace& w) {
    return titles(CaptureCoordinator::layouts(w));
}

class ApplyCaptureTest : public CaptureWorld {
protected:
    // Runs one whole pass and passes on only its decision or its failure. The defaults describe a
    // pass that may write: not busy, no display missing, permission given, no outside windows and
    // no application quit.
    CaptureResult<Decision> autoSave(Workspace* w, WindowIdentitySet outside = {}, QSet<QString> quit = {},
                                     bool busy = false, bool missing = false, bool trusted = true) {
        SqliteSnapshotStore store(context());
        const CaptureResult<AutoSaveOutcome> result =
            QCoro::waitFor(coordinator(trusted)->autoSave(w, store, busy, missing, outside, quit, clock.now()));
        if (!result.ok())
            return CaptureResult<Decision>(result.failure());
        return result->decision;
    }

    CaptureResult<WindowPairs> updateSnapshot(Workspace* w, bool trusted = true) {
        SqliteSnapshotStore store(context());
        return QCoro::waitFor(coordinator(trusted)->updateSnapshot(w, store, clock.now()));
    }

    // Running, visible applications for every live window's application.
    void runVisible(const QStringList& apps) {
        // The list is replaced, not added to, so an application left out here counts as not
        // running in the next pass.
        launch->apps.clear();
        for (const QString& app : apps)
            launch->apps.append(RunningApp{1, app, app, false});
    }

    QList<Snapshot*> snapshotsByDate(const Workspace& w) { return w.snapshotsByDate(); }
};

} // namespace

TEST_F(ApplyCaptureTest, ApplyingRewritesEntriesCarriesSyncIDsAddsSnapshotAndSaves) {
    Workspace* w = storedWorkspace("W", {layout(kA, "kept"), layout(kA, "gone")});
    const QUuid keptID = w->windowsInOrder()[0]->ensureSyncID();
    w->windowsInOrder()[1]->ensureSyncID();
    ASSERT_TRUE(context().save().ok());

    const QDateTime date = clock.now();
    SqliteSnapshotStore store(context());
    // "kept" moves from the first place to the second and gets a new frame, so it must be
    // recognised by more than its position. "new" takes the first place but must not inherit the
    // sync id that stood there.
    const QList<WindowLayout> layouts = {layout(kB, "new"), layout(kA, "kept", kUnit)};
    ASSERT_TRUE(coordinator()->applyCapture(*w, layouts, Snapshot::Reason::manual, "T", nullptr, store, date).ok());

    const QUuid id = w->id();
    // Reopening proves that applyCapture saved by itself. The old workspace pointer is not used
    // past this point, which is why the id was copied first.
    reopenStore();
    w = context().workspace(id);
    ASSERT_TRUE(w);
    const QList<WindowEntry*> entries = w->windowsInOrder();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->title(), QStringLiteral("new"));
    EXPECT_FALSE(entries[0]->syncID());
    EXPECT_EQ(entries[1]->syncID(), keptID);
    EXPECT_EQ(entries[1]->order(), 1);
    EXPECT_EQ(entries[1]->frame(), kUnit);
    EXPECT_TRUE(entries[1]->placedHere());
    EXPECT_EQ(w->updatedAt(), date);
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots()[0]->title(), QStringLiteral("T"));
    EXPECT_EQ(w->snapshots()[0]->reason(), Snapshot::Reason::manual);
    EXPECT_EQ(w->snapshots()[0]->windows(), layouts);
    auto allEntries = context().fetch<WindowEntry>();
    EXPECT_EQ(allEntries->size(), 2); // the old rows are gone
}

TEST_F(ApplyCaptureTest, AutomaticSnapshotsBeyondTheNewestHundredArePrunedManualOnesKept) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a")});
    // The hundred automatic snapshots lie ten minutes apart, from base to 16.5 hours after it, so
    // all are older than the one added below. The manual and the rule snapshot are older still:
    // pruning by age alone would take them first.
    const QDateTime base = clock.now().addDays(-10);
    w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {}, base.addSecs(-10), QStringLiteral("oldest manual")));
    for (int i = 0; i < 100; ++i)
        w->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, {}, base.addSecs(i * 600), QString::number(i)));
    w->addSnapshot(new Snapshot(Snapshot::Reason::rule, {}, base.addSecs(-5), QStringLiteral("rule")));
    ASSERT_TRUE(context().save().ok());

    SqliteSnapshotStore store(context());
    ASSERT_TRUE(coordinator()
                    ->applyCapture(*w, {layout(kA, "a")}, Snapshot::Reason::autoSave, "101st", nullptr, store,
                                   clock.now())
                    .ok());
    const QUuid id = w->id();
    reopenStore();
    w = context().workspace(id);
    const QList<Snapshot*> byDate = w->snapshotsByDate();
    // 100 automatic, 1 manual and 1 rule snapshot: the 101st automatic one came in and the one
    // titled "0" went out.
    ASSERT_EQ(byDate.size(), 102);
    int automatic = 0;
    QStringList autoTitles;
    for (const Snapshot* s : byDate) {
        if (s->reason() == Snapshot::Reason::autoSave) {
            ++automatic;
            autoTitles.append(*s->title());
        }
    }
    EXPECT_EQ(automatic, 100);
    EXPECT_FALSE(autoTitles.contains("0"));   // the oldest automatic one went
    EXPECT_TRUE(autoTitles.contains("1"));
    EXPECT_EQ(*byDate.first()->title(), QStringLiteral("oldest manual"));
    EXPECT_EQ(*byDate[1]->title(), QStringLiteral("rule"));
}

// Both failures must leave entries, snapshots and update time alone, and no unsaved change may
// stay behind in the context, where a later save would write it.
TEST_F(ApplyCaptureTest, SnapshotByHandFailsWithoutPermissionOrWindowsAndChangesNothing) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a")});
    const QDateTime updated = w->updatedAt();

    const CaptureResult<WindowPairs> untrusted = updateSnapshot(w, false);
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.failure().captureError(), CaptureError::accessibilityRequired());
    EXPECT_TRUE(windows->includeTabsCalls.isEmpty()); // nothing was read

    // The only open window belongs to an application the workspace has no entry for, so it counts
    // as no window at all.
    windows->list = {window(kB, "not ours", kFrame, 1, 1)};
    const CaptureResult<WindowPairs> none = updateSnapshot(w);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.failure().captureError(), CaptureError::noWindows());
    EXPECT_EQ(none.failure().localizedDescription(),
              QStringLiteral("None of this workspace's apps has a window open, so the saved layout was kept."));

    EXPECT_EQ(titles(*w), QStringList{"a"});
    EXPECT_TRUE(w->snapshots().isEmpty());
    EXPECT_EQ(w->updatedAt(), updated);
    EXPECT_FALSE(context().hasChanges());
}

// A read that misses everything for a moment (the window manager still busy with a window just
// moved, or with the displays) is not taken for a workspace without windows: the windows are
// read again and the snapshot is made from that read.
TEST_F(ApplyCaptureTest, SnapshotByHandReadsAgainWhenAReadMissesEveryWindowForAMoment) {
    // One empty answer is queued, for the windows in the first round and for the displays in the
    // second; the read after it sees the real list again. Each round uses a workspace of its own,
    // so exactly one snapshot is expected in both.
    for (const bool displaysMissed : {false, true}) {
        SCOPED_TRACE(displaysMissed ? "no display for a moment" : "no window for a moment");
        Workspace* w = storedWorkspace(displaysMissed ? "D" : "W", {layout(kA, "old", kUnit)});
        windows->list = {window(kA, "a", kFrame, 1, 1)};
        if (displaysMissed)
            displays->nextReads = {{}};
        else
            windows->nextReads = {{}};

        const CaptureResult<WindowPairs> captured = updateSnapshot(w);
        ASSERT_TRUE(captured.ok()) << captured.failure().localizedDescription().toStdString();
        EXPECT_EQ(titles(*w), QStringList{"a"});
        EXPECT_EQ(w->snapshots().size(), 1);
    }
}

TEST_F(ApplyCaptureTest, SnapshotByHandRecordsEveryOpenWindowAsAManualSnapshot) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a", kUnit)});
    const QUuid syncID = w->windowsInOrder()[0]->ensureSyncID();
    ASSERT_TRUE(context().save().ok());
    LiveWindow minimized = window(kA, "min", kFrame, 1, 2);
    minimized.isMinimized = true;
    windows->list = {window(kA, "a", kFrame, 1, 1), minimized};

    // A hand-made snapshot does not leave out outside windows nor reorder minimized ones.
    ASSERT_TRUE(updateSnapshot(w).ok());
    EXPECT_EQ(titles(*w), (QStringList{"a", "min"}));
    // A snapshot by hand reads the windows once and asks for background tabs too; an Auto Save
    // pass reads with false instead.
    EXPECT_EQ(windows->includeTabsCalls, QList<bool>{true});
    ASSERT_EQ(w->snapshots().size(), 1);
    // There is no earlier snapshot to compare with, so the title describes the change from the
    // saved entries (a) to the captured ones (a, min).
    EXPECT_EQ(w->snapshots()[0]->title(),
              LayoutChanges::summary(LayoutChanges::describe({layout(kA, "a", kUnit)}, w->snapshots()[0]->windows())));
    EXPECT_EQ(w->windowsInOrder()[0]->syncID(), syncID);

    // No change: "Snapshot updated", entries rewritten all the same, sync ids kept.
    clock.advance(std::chrono::seconds(30));
    // Rewriting replaces the entry objects, so the old one may already be destroyed when it is
    // checked; a QPointer turns null then, where a plain pointer would dangle.
    QPointer<WindowEntry> before = w->windowsInOrder()[0];
    ASSERT_TRUE(updateSnapshot(w).ok());
    ASSERT_EQ(w->snapshots().size(), 2);
    EXPECT_EQ(w->snapshotsByDate().last()->title(), QStringLiteral("Snapshot updated"));
    EXPECT_EQ(w->snapshotsByDate().last()->reason(), Snapshot::Reason::manual);
    EXPECT_TRUE(!before || before->isDeleted()); // rewritten all the same
    EXPECT_EQ(w->windowsInOrder()[0]->syncID(), syncID);
    // The update time moves even though the layout is the same, unlike in Auto Save, which skips
    // when nothing changed.
    EXPECT_EQ(w->updatedAt(), clock.now());
}

TEST_F(ApplyCaptureTest, AutoSaveSkipsWithoutReadingWhenItMustNot) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a")});
    // Window b is not saved yet, so a pass that wrongly went ahead would have something to write
    // and the checks below would notice.
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "b", kFrame, 1, 2)};
    runVisible({kA});
    struct Case {
        const char* name;
        bool busy, missing, trusted, enabled;
    };
    // Each row breaks a single condition and leaves the others in order, so a skip can only come
    // from the condition it names.
    const Case cases[] = {
        {"busy", true, false, true, true},
        {"a saved display is missing", false, true, true, true},
        {"no permission", false, false, false, true},
        {"auto save off", false, false, true, false},
    };
    for (const Case& c : cases) {
        w->setAutoSaveEnabled(c.enabled);
        const CaptureResult<Decision> result = autoSave(w, {}, {}, c.busy, c.missing, c.trusted);
        ASSERT_TRUE(result.ok()) << c.name;
        EXPECT_EQ(*result, Decision::skip) << c.name;
        // The calls add up over the rows, so an empty list shows that no row got as far as reading
        // the windows.
        EXPECT_TRUE(windows->includeTabsCalls.isEmpty()) << c.name;
        EXPECT_EQ(titles(*w), QStringList{"a"}) << c.name;
        EXPECT_TRUE(w->snapshots().isEmpty()) << c.name;
    }
}

TEST_F(ApplyCaptureTest, AutoSaveKeepsHiddenAppsWindowsUntilTheAppQuits) {
    Workspace* w = storedWorkspace("W", {layout(kH, "hidden one"), layout(kA, "a")});
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "a2", kFrame, 1, 2)};
    // H runs but is hidden and has no window in the list. Its saved window is therefore kept, and
    // goes behind the captured ones although it was saved first.
    launch->apps = {RunningApp{1, kA, "A", false}, RunningApp{2, kH, "H", true}};

    auto first = autoSave(w);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, Decision::newSnapshot);
    EXPECT_EQ(titles(*w), (QStringList{"a", "a2", "hidden one"}));
    EXPECT_EQ(windows->includeTabsCalls, QList<bool>{false});
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots()[0]->reason(), Snapshot::Reason::autoSave);
    EXPECT_EQ(w->updatedAt(), clock.now());

    // The user quits H: its saved window goes at the next pass (beyond the merge window).
    clock.advance(std::chrono::seconds(300));
    // H is now gone from the running applications and is also named as quit in the call below, so
    // nothing keeps its saved window any longer.
    launch->apps = {RunningApp{1, kA, "A", false}};
    auto second = autoSave(w, {}, {kH});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, Decision::newSnapshot);
    EXPECT_EQ(titles(*w), (QStringList{"a", "a2"}));
}

TEST_F(ApplyCaptureTest, AutoSaveLeavesOutOutsideWindowsAndFillsBackgroundTabsFromSavedContent) {
    // Only this saved entry has content. It is to be handed to the background tab of the same
    // title, for which the capture brings none.
    WindowLayout savedTab = layout(kB, "docs", kUnit);
    savedTab.state = browserState({"https://docs.example"});
    Workspace* w = storedWorkspace("W", {savedTab, layout(kB, "front", kUnit)});
    LiveWindow background = window(kB, "docs", kFrame, 1, 1, 11);
    background.tab = WindowTab{0, 1, 2, false};
    LiveWindow front = window(kB, "front", kFrame, 1, 2, 12);
    front.tab = WindowTab{0, 0, 2, true};
    windows->list = {front, background, window(kB, "stray", kFrame, 1, 3, 13)};
    runVisible({kB});

    // Names the stray window by the same element, 13, that it was made with above. It belongs to
    // the workspace's own application, so only this set keeps it out.
    auto result = autoSave(w, {WindowIdentity::element(AXElement(1, 13))});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, Decision::newSnapshot);
    const QList<WindowLayout> now = CaptureCoordinator::layouts(*w);
    EXPECT_EQ(titles(now), (QStringList{"front", "docs"}));
    EXPECT_EQ(now[1].state, savedTab.state);
    // The front window had no saved content either, so the state of "docs" must not spill over to
    // it.
    EXPECT_FALSE(now[0].state);
}

TEST_F(ApplyCaptureTest, AutoSaveWritesNothingWhenTheWorkspaceWasEditedDuringTheCapture) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a")});
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "b", kFrame, 1, 2)};
    runVisible({kA});
    provider->handled = {kA};
    provider->clock = &clock;
    provider->delay = std::chrono::seconds(1);
    // The layout editor moves a window while the providers answer.
    provider->duringCapture = [&] { w->setUpdatedAt(clock.now().addSecs(1)); };

    SqliteSnapshotStore store(context());
    // The task stays suspended across several statements, so the coordinator and the store are
    // held in variables that live until it is done.
    auto coord = coordinator();
    auto task = coord->autoSave(w, store, false, false, {}, {}, clock.now());
    // Not ready yet means that the pass is waiting for the provider, so the edit falls in the
    // middle of the capture; advancing the clock by the provider's delay lets it finish.
    EXPECT_FALSE(task.isReady());
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(task.isReady());
    const CaptureResult<AutoSaveOutcome> result = QCoro::waitFor(task);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->decision, Decision::skip);
    EXPECT_EQ(titles(*w), QStringList{"a"});
    EXPECT_TRUE(w->snapshots().isEmpty());
}

TEST_F(ApplyCaptureTest, AutoSaveUpdatesTheNewestAutomaticSnapshotWithinTwoMinutes) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a", kUnit)});
    runVisible({kA});

    // Newest snapshot manual: a change always adds an automatic one.
    w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {layout(kA, "a", kUnit)}, clock.now().addSecs(-10), "m"));
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "b", kFrame, 1, 2)};
    ASSERT_EQ(*autoSave(w), Decision::newSnapshot);
    ASSERT_EQ(w->snapshots().size(), 2);
    Snapshot* automatic = w->snapshotsByDate().last();
    EXPECT_EQ(automatic->reason(), Snapshot::Reason::autoSave);

    // 119 s later another change merges into it; its title describes the change since the
    // snapshot before it (the manual one: a → a, b, c).
    clock.advance(std::chrono::seconds(119));
    windows->list.append(window(kA, "c", kFrame, 1, 3));
    ASSERT_EQ(*autoSave(w), Decision::updateNewest);
    ASSERT_EQ(w->snapshots().size(), 2);
    // Merging moves the snapshot's date to now, so the two minutes start again from the latest
    // merge and not from the first save.
    EXPECT_EQ(automatic->createdAt(), clock.now());
    EXPECT_EQ(automatic->title(),
              LayoutChanges::summary(LayoutChanges::describe({layout(kA, "a", kUnit)}, automatic->windows())));
    EXPECT_EQ(titles(*w), (QStringList{"a", "b", "c"}));

    // No change: nothing written.
    clock.advance(std::chrono::seconds(10));
    const QDateTime updated = w->updatedAt();
    // A skip leaves the snapshot's date alone as well. The 10 s before it and the 110 s after it
    // thus add up to exactly 120 s since the merge.
    ASSERT_EQ(*autoSave(w), Decision::skip);
    EXPECT_EQ(w->updatedAt(), updated);

    // Exactly 120 s after the newest automatic one: a new entry.
    clock.advance(std::chrono::seconds(110));
    // Taking c away again gives the pass a change to save; without one it would skip whatever the
    // time.
    windows->list.removeLast();
    ASSERT_EQ(*autoSave(w), Decision::newSnapshot);
    EXPECT_EQ(w->snapshots().size(), 3);
}

// The only snapshot is 30 s old and automatic, so it is updated in place. With none before it, the
// title compares with the saved entry "a" and not with the "x" the snapshot held until now.
TEST_F(ApplyCaptureTest, UpdatingTheOnlySnapshotComparesWithTheSavedWindows) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a", kUnit)});
    runVisible({kA});
    w->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, {layout(kA, "x", kUnit)}, clock.now().addSecs(-30), "old"));
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "b", kFrame, 1, 2)};
    ASSERT_EQ(*autoSave(w), Decision::updateNewest);
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots()[0]->title(),
              LayoutChanges::summary(LayoutChanges::describe({layout(kA, "a", kUnit)}, w->snapshots()[0]->windows())));
}

TEST_F(ApplyCaptureTest, StoreFailureIsPassedOn) {
    Workspace* w = storedWorkspace("W", {layout(kA, "a", kUnit)});
    runVisible({kA});
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "b", kFrame, 1, 2)};
    FlakyStore store(context());
    // One failure for each of the two calls below, so both ways of saving meet a store that
    // refuses.
    store.failures = 2;
    const auto autoResult = QCoro::waitFor(coordinator()->autoSave(w, store, false, false, {}, {}, clock.now()));
    ASSERT_FALSE(autoResult.ok());
    EXPECT_EQ(autoResult.failure().localizedDescription(), QStringLiteral("disk full"));
    const auto byHand = QCoro::waitFor(coordinator()->updateSnapshot(w, store, clock.now()));
    ASSERT_FALSE(byHand.ok());
    // The failure must still be recognisable as one of the store, not turned into a capture error
    // such as "no windows".
    EXPECT_TRUE(byHand.failure().storeError());
}

namespace {

// Windows the last switch could not bring back stay saved while their application shows no
// window for them; a window that shows again takes their place from the capture.
TEST_F(ApplyCaptureTest, AutoSaveKeepsWindowsTheLastSwitchSkipped) {
    const WindowLayout one = layout(kA, "one"), two = layout(kA, "two"), three = layout(kA, "three");
    Workspace* w = storedWorkspace("W", {one, two, three});
    runVisible({kA});
    windows->list = {window(kA, "one", kFrame, 1, 1)};
    SqliteSnapshotStore store(context());

    // Without the switch's record the two missing windows are dropped (as a capture would).
    auto plain = QCoro::waitFor(coordinator()->autoSave(w, store, false, false, {}, {}, clock.now(), {}));
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(titles(*w), QStringList{"one"});

    // The first pass has already dropped two and three from W, so the comparison needs a fresh
    // workspace with the same three windows.
    Workspace* v = storedWorkspace("V", {one, two, three});
    clock.advance(std::chrono::seconds(300));
    auto kept = QCoro::waitFor(coordinator()->autoSave(v, store, false, false, {}, {}, clock.now(), {two, three}));
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(titles(*v), (QStringList{"one", "two", "three"}));

    // One window comes back: it is saved as captured, the other skipped one stays.
    windows->list = {window(kA, "one", kFrame, 1, 1), window(kA, "again", kFrame, 1, 2)};
    clock.advance(std::chrono::seconds(300));
    kept = QCoro::waitFor(coordinator()->autoSave(v, store, false, false, {}, {}, clock.now(), {two, three}));
    ASSERT_TRUE(kept.ok());
    // The new window "again" matches neither skipped title, yet it uses up one of them, the first:
    // two skipped less one shown leaves "three" to be kept.
    EXPECT_EQ(titles(*v), (QStringList{"one", "again", "three"}));
}

// A late window that shows after the pass read the windows but before it placed the late ones
// is placed as its saved window; that saved window is no longer waited for, and the pass keeps
// it (with its sync id) all the same.
TEST_F(ApplyCaptureTest, AutoSaveKeepsALateWindowThatShowedAfterTheWindowsWereRead) {
    const WindowLayout one = layout(kA, "one"), two = layout(kA, "two");
    Workspace* w = storedWorkspace("W", {one, two});
    const QUuid twoID = w->windowsInOrder()[1]->ensureSyncID();
    ASSERT_TRUE(context().save().ok());
    runVisible({kA});
    // Window "two" is missing from this list throughout, so the capture itself cannot save it;
    // only the pair returned by placeShown can.
    windows->list = {window(kA, "one", kFrame, 1, 1)};
    const LiveWindow shown = window(kA, "two", kFrame, 1, 2);
    bool placed = false;
    LateWindowsWait late;
    late.placeShown = [&]() -> std::optional<WindowPairs> {
        placed = true;
        return WindowPairs{{two, WindowIdentity::of(shown)}};
    };
    // Once placeShown has run, "two" is no longer waited for. A pass that kept only the windows
    // still waited for would lose it here.
    late.waiting = [&] { return placed ? QList<WindowLayout>() : QList<WindowLayout>{two}; };
    SqliteSnapshotStore store(context());
    clock.advance(std::chrono::seconds(300));
    const auto result =
        QCoro::waitFor(coordinator()->autoSave(w, store, false, false, {}, {}, clock.now(), {}, std::move(late)));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(titles(*w), (QStringList{"one", "two"}));
    ASSERT_EQ(w->windowsInOrder().size(), 2);
    // The same sync id shows that the entry was carried on as the saved window, not made anew from
    // a window with the same title.
    EXPECT_EQ(w->windowsInOrder()[1]->syncID(), twoID);
}

// A saved display that is gone from the displays connected now stops Auto Save even when the
// caller's list still had it; the other display of the same size, on which the workspace saved
// windows of its own, does not stand in for it.
TEST_F(ApplyCaptureTest, AutoSaveWritesNothingWhileASavedDisplayIsGoneNow) {
    WindowLayout right = layout(kA, "right");
    right.display = rightDisplay().ref;
    Workspace* w = storedWorkspace("W", {layout(kA, "a"), right});
    runVisible({kA});
    windows->list = {window(kA, "a", kFrame, 1, 1), window(kA, "right", kFrame, 1, 2)};
    displays->list = {leftDisplay()};
    EXPECT_TRUE(CaptureCoordinator::hasMissingDisplay(*w, displays->list));
    // The call says that no display is missing, so the skip has to come from the pass's own look
    // at the connected displays.
    auto result = autoSave(w);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, Decision::skip);
    EXPECT_TRUE(w->snapshots().isEmpty());

    // A display of the same size that the workspace does not know stands in (as the same kind),
    // but for one saved display only: the other one is still missing.
    const DisplayInfo newDisplay = display(QStringLiteral("NEW"), QStringLiteral("00000000-0000-0000-0000-00000000000C"),
                                           QRectF(0, 0, 1920, 1200), true);
    displays->list = {newDisplay};
    // Two saved displays, left and right, against one unknown display of their size: it can stand
    // for one of them, so one is still missing.
    EXPECT_TRUE(CaptureCoordinator::hasMissingDisplay(*w, displays->list));
    displays->list = {newDisplay, display(QStringLiteral("NEW 2"), QStringLiteral("00000000-0000-0000-0000-00000000000D"),
                                          QRectF(1920, 0, 1920, 1200), false)};
    // With two unknown displays of that size each saved display finds one of its own, and nothing
    // is missing.
    EXPECT_FALSE(CaptureCoordinator::hasMissingDisplay(*w, displays->list));
}

} // namespace
