/*
 * Drives a DisplayWatcher with fakes and a hand-moved clock and checks what it does when displays
 * come and go. A screen signal starts a two-second wait, and a further signal starts it again. The
 * refresh then reads the displays, stores them in AppState, reports the change, has the affected
 * windows restored and updates keep-awake. Changes of the setting or the active workspace reach
 * keep-awake through the event loop instead, so those tests call processEvents. Tests prepare the
 * displays and the workspace first and then call start(), because the watcher reads both when it
 * is built.
 */
#include "fakes/FakeScreens.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/WindowLayout.h"
#include "model/Workspace.h"
#include "services/DisplayWatcher.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

class FakeDisplayService : public DisplayService {
public:
    QList<DisplayInfo> displays;
    // Counts the reads, which shows whether a refresh has run even when the list is unchanged.
    int reads = 0;
    QList<DisplayInfo> currentDisplays() override {
        ++reads;
        return displays;
    }
};

class FakeKeepAwake : public KeepAwakeService {
public:
    // Keeps repeated values too, so a test can tell one update from several that end in the same
    // state.
    QList<bool> calls;
    bool active = false;
    bool isActive() const override { return active; }
    void setActive(bool a) override {
        calls.append(a);
        active = a;
    }
};

// The controller and the display rules, recorded. A display's windows are those saved under its
// name; counterparts share a UUID, or a name and a size.
class FakeRestoreServices : public RestoreServices {
public:
    explicit FakeRestoreServices(Clock& clock) : m_clock(clock) {}
    QStringList log;
    // With zero the restore finishes without suspending. A longer time keeps it open until the
    // test moves the clock, so other events can arrive in between.
    Duration restoreTakes{0};

    bool isBusy() const override { return false; }
    // The list is taken by value, so it lives in the coroutine while it sleeps. The workspace is
    // only a pointer and is used again after the sleep, so it has to stay alive until then.
    QCoro::Task<void> restoreWindows(QList<WindowEntry*> windows, Workspace* workspace) override {
        QStringList titles;
        for (WindowEntry* e : windows)
            titles.append(e->title());
        log.append(QStringLiteral("restore %1: %2").arg(workspace->name(), titles.join(QStringLiteral(", "))));
        if (restoreTakes > Duration::zero())
            co_await m_clock.sleep(restoreTakes);
        log.append(QStringLiteral("restored %1").arg(workspace->name()));
    }
    // The result depends on the argument order: it lists the entries of the second list that have
    // no counterpart in the first. Old against new gives the displays that arrived, and the
    // reverse gives those that left.
    QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                         const QList<DisplayInfo>& displays) const override {
        QList<DisplayInfo> out;
        for (const DisplayInfo& d : displays) {
            bool found = false;
            for (const DisplayInfo& r : reference) {
                // The UUID has to be present before it is compared, because two empty optionals
                // are equal and would pair unrelated displays.
                found = found || (d.ref.uuid && d.ref.uuid == r.ref.uuid)
                        || (d.ref.name == r.ref.name && d.ref.width == r.ref.width && d.ref.height == r.ref.height);
            }
            if (!found)
                out.append(d);
        }
        return out;
    }
    bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                                 bool enabled) const override {
        if (!workspace || !enabled)
            return false;
        for (const DisplayInfo& d : displays) {
            // Windows on the main display do not count, so a workspace that lies entirely there
            // gives false.
            if (!d.isMain && !windowsResolvingTo(*workspace, d, displays).isEmpty())
                return true;
        }
        return false;
    }
    QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display,
                                           const QList<DisplayInfo>&) const override {
        QList<WindowEntry*> out;
        for (WindowEntry* e : workspace.windowsInOrder()) {
            if (e->displayName() == display.ref.name)
                out.append(e);
        }
        return out;
    }

private:
    Clock& m_clock;
};

// Displays other than the main one all start at x = 1920, so two of them can overlap. These tests
// tell displays apart by reference, not by position.
DisplayInfo display(const QString& name, const QString& uuid, double width, bool isMain) {
    DisplayInfo d;
    d.ref = DisplayRef{uuid, name, width, 1080};
    d.frame = QRectF(isMain ? 0 : 1920, 0, width, 1080);
    d.visibleFrame = d.frame;
    d.isMain = isMain;
    return d;
}

class DisplayWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        ASSERT_TRUE(opened.ok());
        container = std::move(opened.value());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([] { return true; }, *defaults);
        // Both displays are connected by default; a test that needs another start replaces the
        // list before it calls start().
        displays.displays = {main, side};
    }

    void start() {
        watcher = std::make_unique<DisplayWatcher>(*appState, displays, keepAwake, screens, controller,
                                                   *container->mainContext(), clock);
        // Set after the watcher is built, so its first read cannot show up in changes. A later
        // refresh is noted as names, for example "Built-in+Side -> Built-in".
        watcher->onDisplaysChanged = [this](const QList<DisplayInfo>& previous, const QList<DisplayInfo>& current) {
            QStringList p, c;
            for (const DisplayInfo& d : previous)
                p.append(d.ref.name);
            for (const DisplayInfo& d : current)
                c.append(d.ref.name);
            changes.append(p.join(QLatin1Char('+')) + QStringLiteral(" -> ") + c.join(QLatin1Char('+')));
        };
    }

    // A workspace with one window on each display, made active.
    Workspace* activeWorkspace(const QString& name = QStringLiteral("Work")) {
        auto* ws = new Workspace(name, WorkspaceColor::blue, QStringLiteral("star"), 0, clock.now());
        int order = 0;
        // The side display comes first, so its window gets order 0 and the main display's window
        // gets order 1. The expected restore logs depend on this.
        for (const DisplayInfo& d : {side, main}) {
            WindowLayout layout;
            layout.bundleID = QStringLiteral("org.example.Editor");
            layout.appName = QStringLiteral("Editor");
            layout.title = name + QLatin1Char(' ') + d.ref.name;
            layout.display = d.ref;
            ws->addWindow(new WindowEntry(layout, order++));
        }
        // Stored before its id is made active, so the id already names a workspace when anything
        // looks it up.
        container->mainContext()->insert(ws);
        appState->setActiveWorkspaceID(ws->id());
        return ws;
    }

    void screensChanged(const QList<DisplayInfo>& now) {
        // The list is replaced before the signal, so whatever reads it in response sees the new
        // displays.
        displays.displays = now;
        emit screens.screenParametersChanged();
    }

    // Declared first and so destroyed last: the folder is removed after the container and the
    // defaults that use files in it are gone.
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    ManualClock clock;
    FakeDisplayService displays;
    FakeKeepAwake keepAwake;
    FakeScreens screens;
    FakeRestoreServices controller{clock};
    // Declared after the objects it holds references to, so it is destroyed before them.
    std::unique_ptr<DisplayWatcher> watcher;
    QStringList changes;

    const DisplayInfo main = display(QStringLiteral("Built-in"), QStringLiteral("AAAA"), 1920, true);
    const DisplayInfo side = display(QStringLiteral("Side"), QStringLiteral("BBBB"), 2560, false);
};

TEST_F(DisplayWatcherTest, StartUpReadsTheDisplaysAndSetsKeepAwake) {
    activeWorkspace();
    start();
    EXPECT_EQ(appState->connectedDisplays(), (QList<DisplayInfo>{main, side}));
    EXPECT_EQ(keepAwake.calls, QList<bool>{true}); // a window on the side display
    // The first read happens at once in the constructor and leaves no wait behind.
    EXPECT_FALSE(watcher->hasPendingRefresh());
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DisplayWatcherTest, ABurstOfChangesGivesOneRefreshTwoSecondsAfterTheLast) {
    start();
    // The read at start-up is already counted, so later counts are compared with this one.
    const int readsAtStart = displays.reads;
    for (int i = 0; i < 3; ++i) {
        screensChanged({main});
        clock.advance(500ms);
    }
    // The changes come at 0, 500 and 1000 ms and the loop ends at 1500 ms. This step reaches 2999
    // ms, and the next millisecond completes two seconds after the last change.
    clock.advance(1499ms); // 1.999 s after the third change
    EXPECT_EQ(displays.reads, readsAtStart);
    EXPECT_TRUE(watcher->hasPendingRefresh());
    clock.advance(1ms);
    EXPECT_EQ(displays.reads, readsAtStart + 1);
    // One entry, from the displays at start-up to the latest ones, with nothing for the signals in
    // between.
    EXPECT_EQ(changes, QStringList{"Built-in+Side -> Built-in"});
    EXPECT_EQ(appState->connectedDisplays(), QList<DisplayInfo>{main});
    EXPECT_FALSE(watcher->hasPendingRefresh());
    // A wait left over from the first two signals would fire within this time and add a second
    // entry.
    clock.advance(10s);
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(DisplayWatcherTest, ADisplayThatComesBackGetsItsWindowsBack) {
    activeWorkspace();
    start();
    screensChanged({main});
    clock.advance(2s);
    EXPECT_EQ(changes, QStringList{"Built-in+Side -> Built-in"});
    // The windows of the display that left are placed again (onto the main display), with those
    // of the display that stayed (a window manager may have rearranged them).
    EXPECT_EQ(controller.log, (QStringList{"restore Work: Work Side, Work Built-in", "restored Work"}));
    // With the side display gone, the workspace has no window on a display other than the main
    // one, so keep-awake goes off.
    EXPECT_EQ(keepAwake.calls, (QList<bool>{true, false}));

    controller.log.clear();
    screensChanged({main, side});
    clock.advance(2s);
    EXPECT_EQ(changes.last(), QStringLiteral("Built-in -> Built-in+Side"));
    // The same log as after the loss: the window of the returning display comes first, then the
    // one on the display that stayed.
    EXPECT_EQ(controller.log, (QStringList{"restore Work: Work Side, Work Built-in", "restored Work"}));
    EXPECT_EQ(keepAwake.calls, (QList<bool>{true, false, true}));

    // With no display at all there is no main display to move them to.
    controller.log.clear();
    screensChanged({});
    clock.advance(2s);
    EXPECT_TRUE(controller.log.isEmpty());
}

TEST_F(DisplayWatcherTest, AResolutionChangeKeepsTheUUIDAndRePlacesNothing) {
    activeWorkspace();
    start();
    DisplayInfo wider = side;
    // The size no longer matches but the UUID does, so the display counts as the same one and no
    // window is moved. The change is still reported and stored, because the new width matters to
    // readers of connectedDisplays().
    wider.ref.width = 3008;
    screensChanged({main, wider});
    clock.advance(2s);
    EXPECT_EQ(changes, QStringList{"Built-in+Side -> Built-in+Side"});
    EXPECT_TRUE(controller.log.isEmpty());
    EXPECT_EQ(appState->connectedDisplays(), (QList<DisplayInfo>{main, wider}));
}

TEST_F(DisplayWatcherTest, WithoutAnActiveWorkspaceNothingIsRestoredAndKeepAwakeIsOff) {
    appState->setActiveWorkspaceID(QUuid::createUuid()); // names no stored workspace
    displays.displays = {main};
    start();
    screensChanged({main, side});
    clock.advance(2s);
    EXPECT_EQ(changes, QStringList{"Built-in -> Built-in+Side"});
    EXPECT_TRUE(controller.log.isEmpty());
    // One call at start-up and one after the refresh: the value is set again even when it stays
    // the same.
    EXPECT_EQ(keepAwake.calls, (QList<bool>{false, false}));
}

TEST_F(DisplayWatcherTest, DisplaysThatReturnTogetherAreRestoredInOneGoWithTheDisplaysThatStayed) {
    const DisplayInfo third = display(QStringLiteral("Third"), QStringLiteral("CCCC"), 1280, false);
    const DisplayInfo other = display(QStringLiteral("Other"), QStringLiteral("EEEE"), 1280, false);
    Workspace* ws = activeWorkspace();
    WindowLayout layout;
    layout.title = QStringLiteral("Work Third");
    layout.display = third.ref;
    // Order 5 puts this window after the other two. The log below still names it before the
    // built-in display's window, which shows that windows of returning displays go first, whatever
    // their order in the workspace.
    ws->addWindow(new WindowEntry(layout, 5));
    displays.displays = {main};
    // Long enough to keep the restore unfinished at the first check below, so a second one started
    // for the third display would be seen in the log.
    controller.restoreTakes = 1s;
    start();

    // A display none of the workspace's windows is on moves nothing.
    screensChanged({main, other});
    clock.advance(10s);
    EXPECT_TRUE(controller.log.isEmpty());

    // Two displays with windows arrive in one change while the one without windows leaves, and
    // this must give a single restore.
    screensChanged({main, side, third});
    clock.advance(2s);
    // The restore has begun but its one second has not passed, so the closing entry is still
    // missing.
    EXPECT_EQ(controller.log, QStringList{"restore Work: Work Side, Work Third, Work Built-in"});
    clock.advance(10s);
    EXPECT_EQ(controller.log, (QStringList{"restore Work: Work Side, Work Third, Work Built-in", "restored Work"}));
}

TEST_F(DisplayWatcherTest, AStartedRestoreRunsToItsEndButAGoneWatcherStartsNoFurtherRefresh) {
    displays.displays = {main};
    activeWorkspace();
    controller.restoreTakes = 1s;
    start();

    screensChanged({main, side});
    clock.advance(2s);
    screensChanged({main}); // arrives while the restore runs
    // At this point one restore is asleep and one refresh is waiting. Destroying the watcher has
    // to cancel the refresh and must not cut off the restore, which would leave windows half
    // placed.
    watcher.reset();
    clock.advance(10s);
    // The second entry shows that the sleeping restore resumed and finished after the watcher was
    // gone.
    EXPECT_EQ(controller.log, (QStringList{"restore Work: Work Side, Work Built-in", "restored Work"}));
    EXPECT_EQ(changes.size(), 1) << "the pending refresh went with the watcher";
}

TEST_F(DisplayWatcherTest, KeepAwakeFollowsTheSettingAndTheActiveWorkspace) {
    activeWorkspace(QStringLiteral("Two displays"));
    start();
    EXPECT_EQ(keepAwake.calls, QList<bool>{true});

    appState->setKeepDisplaysAwake(false);
    appState->setKeepDisplaysAwake(true);
    appState->setKeepDisplaysAwake(false);
    // The setting changes only queue an update. It runs here and reads the current value, false,
    // so the true in the middle never reaches the service.
    QCoreApplication::processEvents();
    EXPECT_EQ(keepAwake.calls, (QList<bool>{true, false})) << "one update for the burst, with the last value";

    appState->setKeepDisplaysAwake(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(keepAwake.active);

    // A workspace whose windows lie only on the main display.
    auto* mainOnly = new Workspace(QStringLiteral("Main only"), WorkspaceColor::green, QStringLiteral("star"), 1,
                                   clock.now());
    WindowLayout layout;
    layout.title = QStringLiteral("only main");
    layout.display = main.ref;
    mainOnly->addWindow(new WindowEntry(layout, 0));
    container->mainContext()->insert(mainOnly);
    appState->setActiveWorkspaceID(mainOnly->id());
    QCoreApplication::processEvents();
    EXPECT_FALSE(keepAwake.active);
    // Neither the setting nor the active workspace counts as a change of displays, so no change is
    // reported.
    EXPECT_TRUE(changes.isEmpty());
}

} // namespace
