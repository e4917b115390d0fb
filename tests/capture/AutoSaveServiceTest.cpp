#include "CaptureFakes.h"
#include "QtPrinters.h"

#include "workspace/AutoSaveService.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"
#include "model/LaunchProfile.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;
using namespace std::chrono_literals;

namespace {

const QString kEditor = QStringLiteral("org.example.editor");
const QString kMail = QStringLiteral("org.example.mail");
const QString kOther = QStringLiteral("org.example.other");
const QRectF kFrame(192, 120, 960, 600);

// Auto Save over the real controller and capture coordinator, with in-memory services and the
// manual clock. A pass that reaches the capture asks the content provider once (the live
// window is the editor's), so the provider's calls are the passes; with a delay the capture
// stays suspended that long on the clock.
class AutoSaveServiceTest : public CaptureWorld {
protected:
    void SetUp() override {
        CaptureWorld::SetUp();
        start = clock.monotonicNow();
        appState->setAccessibilityTrusted(true);
        appState->setConnectedDisplays({leftDisplay(), rightDisplay()});
        launch->apps = {RunningApp{100, kEditor, QStringLiteral("Editor"), false}};
        windows->list = {window(kEditor, QStringLiteral("Draft"), kFrame, 100, 1, 11)};
        provider->handled = {kEditor};
        provider->clock = &clock;
        provider->duringCapture = [this] { passes.append(now()); };
        workspace = storedWorkspace(QStringLiteral("Work"), {layout(kEditor, QStringLiteral("Draft"))});
        appState->setActiveWorkspaceID(workspace->id());
        controller->setPictureRefresh([this](QPointer<Workspace> w, AppState&, QList<DisplayInfo> d,
                                             ModelContext&) -> QCoro::Task<void> {
            refreshes.append({w.data(), d});
            co_return;
        });
    }

    void TearDown() override {
        service.reset();
        clock.advance(0s); // lets the cancelled loop and tasks end
        CaptureWorld::TearDown();
    }

    AutoSaveService& startService() {
        service = std::make_unique<AutoSaveService>(*appState, *controller, *container, desktop, ax, clock);
        return *service;
    }

    double now() const { return std::chrono::duration<double>(clock.monotonicNow() - start).count(); }
    void advanceTo(double seconds) {
        const auto target = start + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
        clock.advance(target - clock.monotonicNow());
    }
    void busyUntil(double seconds) {
        controller->markBusy(*workspace);
        advanceTo(seconds);
        controller->endBusy();
    }

    FakeAccessibility ax;
    FakePlatformWorkspace desktop;
    Clock::Instant start{};
    Workspace* workspace = nullptr;
    QList<double> passes;
    QList<std::pair<Workspace*, QList<DisplayInfo>>> refreshes;
    std::unique_ptr<AutoSaveService> service;
};

} // namespace

TEST_F(AutoSaveServiceTest, ABurstOfChangesEndsInOnePassTwoSecondsAfterTheLast) {
    AutoSaveService& s = startService();
    // Ten seconds of dragging: a change every half second.
    for (int i = 0; i <= 20; ++i) {
        advanceTo(i * 0.5);
        s.appChanged(kEditor);
    }
    advanceTo(29);
    EXPECT_EQ(passes, (QList<double>{12.0}));
    EXPECT_FALSE(s.hasPendingTask());
}

TEST_F(AutoSaveServiceTest, ConstantChangeStillGetsAPassWithinEachCheckInterval) {
    AutoSaveService& s = startService();
    // A clock in a window title: a change every half second for 100 s. Each change restarts
    // the settle wait; the check loop stays quiet while a wait is pending.
    for (int i = 0; i <= 200; ++i) {
        advanceTo(i * 0.5);
        s.appChanged(kEditor);
    }
    ASSERT_GE(passes.size(), 3);
    EXPECT_LE(passes.first(), 30.0);
    for (qsizetype i = 1; i < passes.size(); ++i)
        EXPECT_LE(passes[i] - passes[i - 1], 30.0 + 0.5) << passes[i];
    // A shorter interval is the bound from the next change on.
    appState->setAutoSaveCheckInterval(10);
    passes.clear();
    for (int i = 201; i <= 300; ++i) {
        advanceTo(i * 0.5);
        s.appChanged(kEditor);
    }
    ASSERT_GE(passes.size(), 4);
    for (qsizetype i = 1; i < passes.size(); ++i)
        EXPECT_LE(passes[i] - passes[i - 1], 10.0 + 0.5) << passes[i];
    // The last change (at 150 s) is covered by a pass that started after it.
    advanceTo(155);
    EXPECT_GE(passes.last(), 150.0);
    EXPECT_LE(passes.last(), 152.0);
    EXPECT_FALSE(s.hasPendingTask());
}

TEST_F(AutoSaveServiceTest, AChangeOfAnAppKnownOnlyByItsLaunchProfileSchedulesAPass) {
    workspace->addLaunchProfile(new LaunchProfile(kMail, QStringLiteral("Mail"), 0));
    AutoSaveService& s = startService();
    s.appChanged(kMail);
    EXPECT_TRUE(s.hasPendingTask());
    advanceTo(29);
    EXPECT_EQ(passes, (QList<double>{2.0}));
}

struct IgnoredChange {
    const char* name;
    void (*arrange)(Workspace& workspace, AppState& appState);
    QString app;
    bool loopRuns; // the check loop's own pass at 30 s still runs
};

void PrintTo(const IgnoredChange& c, std::ostream* os) { *os << c.name; }

class AutoSaveIgnoredChangeTest : public AutoSaveServiceTest, public ::testing::WithParamInterface<IgnoredChange> {};

TEST_P(AutoSaveIgnoredChangeTest, SchedulesNothing) {
    GetParam().arrange(*workspace, *appState);
    AutoSaveService& s = startService();
    s.appChanged(GetParam().app);
    EXPECT_FALSE(s.hasPendingTask());
    advanceTo(29);
    EXPECT_TRUE(passes.isEmpty());
    advanceTo(45);
    EXPECT_EQ(passes, GetParam().loopRuns ? QList<double>{30} : QList<double>{});
}

INSTANTIATE_TEST_SUITE_P(
    AutoSave, AutoSaveIgnoredChangeTest,
    ::testing::Values(
        IgnoredChange{"AnotherApplication", [](Workspace&, AppState&) {}, kOther, true},
        IgnoredChange{"AutoSaveOff", [](Workspace& w, AppState&) { w.setAutoSaveEnabled(false); }, kEditor, false},
        IgnoredChange{"NoActiveWorkspace", [](Workspace&, AppState& a) { a.setActiveWorkspaceID(std::nullopt); },
                      kEditor, false},
        IgnoredChange{"ActiveWorkspaceNotInTheStore",
                      [](Workspace&, AppState& a) { a.setActiveWorkspaceID(QUuid::createUuid()); }, kEditor,
                      false}),
    [](const ::testing::TestParamInfo<IgnoredChange>& info) { return std::string(info.param.name); });

struct GraceCase {
    const char* name;
    double switchEnds;      // the busy state is held from 0 until then
    double changeAt;        // the one window change
    QList<double> expected; // the passes before the check loop's first turn at 30 s
};

void PrintTo(const GraceCase& c, std::ostream* os) { *os << c.name; }

class AutoSaveGraceTest : public AutoSaveServiceTest, public ::testing::WithParamInterface<GraceCase> {};

TEST_P(AutoSaveGraceTest, PassesWaitForTheSwitchAndItsGrace) {
    const GraceCase& c = GetParam();
    AutoSaveService& s = startService();
    controller->markBusy(*workspace);
    if (c.changeAt <= c.switchEnds) {
        advanceTo(c.changeAt);
        s.appChanged(kEditor);
        advanceTo(c.switchEnds);
        controller->endBusy();
    } else {
        advanceTo(c.switchEnds);
        controller->endBusy();
        advanceTo(c.changeAt);
        s.appChanged(kEditor);
    }
    advanceTo(29);
    EXPECT_EQ(passes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    AutoSave, AutoSaveGraceTest,
    ::testing::Values(
        // 2 s: busy, retry at 7; 7: busy, retry at 12; 12: ended 2 s ago, 3 s more; 15: runs.
        GraceCase{"RetriedEveryFiveSecondsWhileBusy", 10, 0, {15}},
        // Ended 1 s before the pass: it waits 4 s, then runs without any further event.
        GraceCase{"EndedOneSecondBeforeThePass", 1, 0, {6}},
        // Ended 4.5 s before the pass: 0.5 s more.
        GraceCase{"EndedFourAndAHalfSecondsBefore", 0, 2.5, {5}},
        // Ended 5 s before the pass: no wait.
        GraceCase{"EndedFiveSecondsBefore", 0, 3, {5}}),
    [](const ::testing::TestParamInfo<GraceCase>& info) { return std::string(info.param.name); });

TEST_F(AutoSaveServiceTest, ARetryStaysPendingSoTheLoopKeepsQuietAndALaterChangeCancelsIt) {
    AutoSaveService& s = startService();
    controller->markBusy(*workspace);
    s.appChanged(kEditor);
    advanceTo(2.5);
    // The pass at 2 s scheduled a retry for 7 s; the debounce task that ran it ended without
    // emptying the slot, which holds the retry now.
    EXPECT_TRUE(s.hasPendingTask());
    advanceTo(3);
    controller->endBusy(); // grace until 8 s

    // A change at 6.5 s cancels the retry of 7 s: the only pass is 2 s after the change. A
    // retry that escaped the slot would run at 7 s and, finding 1 s of grace, take the slot
    // and pass at 8 s instead.
    advanceTo(6.5);
    s.appChanged(kEditor);
    advanceTo(20);
    EXPECT_EQ(passes, (QList<double>{8.5}));
}

TEST_F(AutoSaveServiceTest, TheCheckLoopStaysQuietWhileARetryIsPending) {
    AutoSaveService& s = startService();
    controller->markBusy(*workspace);
    s.appChanged(kEditor);
    advanceTo(31);
    controller->endBusy(); // retries at 2, 7, …, 32; at 32 the grace leaves 4 s
    advanceTo(50);
    EXPECT_EQ(passes, (QList<double>{36}));
}

TEST_F(AutoSaveServiceTest, AtMostOnePassRunsAtATime) {
    provider->delay = 5s; // every capture takes 5 s
    AutoSaveService& s = startService();
    s.appChanged(kEditor); // pass from 2 s to 7 s
    advanceTo(3);
    s.appChanged(kEditor); // due at 5 s, while the first pass runs: it follows at 7 s
    advanceTo(4);
    s.appChanged(kEditor); // due at 6 s: folded into the same follow-up pass
    advanceTo(5.5);
    EXPECT_TRUE(s.isPassRunning());
    advanceTo(13);
    EXPECT_EQ(passes, (QList<double>{2, 7}));
    EXPECT_FALSE(s.isPassRunning());
    EXPECT_FALSE(s.hasPendingTask());
}

TEST_F(AutoSaveServiceTest, TheCheckLoopRunsEveryIntervalAndReadsTheSettingEachCycle) {
    AutoSaveService& s = startService();
    advanceTo(45);
    appState->setAutoSaveCheckInterval(60); // the sleep under way (30 s to 60 s) still lasts 30 s
    advanceTo(130);
    EXPECT_EQ(passes, (QList<double>{30, 60, 120}));

    // Off for the workspace: the loop goes on, without passes.
    workspace->setAutoSaveEnabled(false);
    advanceTo(250);
    EXPECT_EQ(passes.size(), 3);
    EXPECT_FALSE(s.hasPendingTask());
}

TEST_F(AutoSaveServiceTest, APassThatWritesRefreshesThePicturesAndOneThatSkipsDoesNot) {
    // The window's title changed since it was saved: the first pass writes.
    windows->list = {window(kEditor, QStringLiteral("Draft 2"), kFrame, 100, 1, 11)};
    displays->list = {leftDisplay()};
    AutoSaveService& s = startService();
    s.appChanged(kEditor);
    advanceTo(3);
    ASSERT_EQ(passes.size(), 1);
    ASSERT_EQ(workspace->snapshots().size(), 1);
    EXPECT_EQ(workspace->windowsInOrder().first()->title(), QStringLiteral("Draft 2"));
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].first, workspace);
    EXPECT_EQ(refreshes[0].second, (QList<DisplayInfo>{leftDisplay()})); // read at that moment

    // Nothing changed since: the pass skips and refreshes nothing.
    s.appChanged(kEditor);
    advanceTo(6);
    EXPECT_EQ(passes.size(), 2);
    EXPECT_EQ(refreshes.size(), 1);
}

TEST_F(AutoSaveServiceTest, WithoutAccessibilityNoPassWritesAndNoRetryIsScheduled) {
    permissions->trusted = false;
    appState->setAccessibilityTrusted(false);
    AutoSaveService& s = startService();
    s.appChanged(kEditor);
    advanceTo(2.5);
    EXPECT_FALSE(s.hasPendingTask());
    advanceTo(65);
    EXPECT_TRUE(passes.isEmpty());

    // Passes resume once the flag is back.
    appState->setAccessibilityTrusted(true);
    permissions->trusted = true;
    advanceTo(95);
    EXPECT_EQ(passes, (QList<double>{90}));
}

TEST_F(AutoSaveServiceTest, AQuitApplicationsSavedWindowsGoAtTheNextPassUnlessItLaunchedAgain) {
    // The mail application's window is saved; it is not running (not visible).
    Workspace* w = workspace;
    w->addWindow(new WindowEntry(layout(kMail, QStringLiteral("Inbox")), 1));
    ASSERT_TRUE(context().save().ok());
    windows->list = {window(kEditor, QStringLiteral("Draft 2"), kFrame, 100, 1, 11)};
    AutoSaveService& s = startService();

    s.appChanged(kEditor);
    advanceTo(3);
    QStringList titles;
    for (WindowEntry* e : w->windowsInOrder())
        titles.append(e->title());
    EXPECT_EQ(titles, (QStringList{"Draft 2", "Inbox"})); // not running: kept

    // It quit (its quit also reports a change): dropped at the next pass that writes.
    desktop.addRunning(300, kMail);
    desktop.simulateTerminate(300);
    EXPECT_EQ(s.quitApps(), (QSet<QString>{kMail}));
    windows->list = {window(kEditor, QStringLiteral("Draft 3"), kFrame, 100, 1, 11)};
    advanceTo(6);
    titles.clear();
    for (WindowEntry* e : w->windowsInOrder())
        titles.append(e->title());
    EXPECT_EQ(titles, (QStringList{"Draft 3"}));

    // Launching again takes it out of the set.
    RunningApplication mail;
    mail.processIdentifier = 301;
    mail.bundleIdentifier = kMail;
    desktop.simulateLaunch(mail);
    EXPECT_TRUE(s.quitApps().isEmpty());
}

// After a start (no switch yet): a window the workspace's application opens is saved by the next
// pass, while one that was open already and stands for no saved window stays outside.
TEST_F(AutoSaveServiceTest, AWindowOpenedAfterTheStartIsSavedAndOneOpenBeforeStaysOutside) {
    windows->list = {window(kEditor, QStringLiteral("Draft"), kFrame, 100, 1, 11),
                     window(kEditor, QStringLiteral("Elsewhere"), kFrame, 100, 2, 12)};
    AutoSaveService& s = startService();
    windows->list.append(window(kEditor, QStringLiteral("Notes"), kFrame, 100, 3, 13));
    s.appChanged(kEditor);
    advanceTo(3);
    QStringList titles;
    for (WindowEntry* e : workspace->windowsInOrder())
        titles.append(e->title());
    EXPECT_EQ(titles, (QStringList{"Draft", "Notes"}));
}

TEST_F(AutoSaveServiceTest, TheMonitorsEventsReachTheService) {
    AutoSaveService& s = startService();
    desktop.addRunning(100, kEditor);
    desktop.simulateActivate(100);
    EXPECT_TRUE(s.hasPendingTask());
    advanceTo(3);
    EXPECT_EQ(passes, (QList<double>{2}));

    // Destroying the service ends its loop and tasks; later events reach nothing.
    s.appChanged(kEditor);
    service.reset();
    desktop.simulateActivate(100);
    advanceTo(70);
    EXPECT_EQ(passes.size(), 1);
}

TEST_F(AutoSaveServiceTest, AWriteThatFailsAlertsOnceUntilAWriteGoesThroughAgain) {
    bool diskFull = true;
    int writes = 0;
    int windowOpened = 0;
    AutoSaveService& s = startService();
    s.onSaveFailed = [&] { ++windowOpened; };
    s.setStoreFactory([&](ModelContext& context) {
        auto store = std::make_unique<FlakyStore>(context);
        store->failures = diskFull ? 1 : 0;
        ++writes;
        return store;
    });
    // Each round the window moved by a tenth of the display, so each pass has something to write.
    int round = 0;
    auto changeAndPass = [&] {
        const QRectF frame = ++round % 2 ? kFrame : QRectF(0, 0, 960, 600);
        windows->list = {window(kEditor, QStringLiteral("Draft"), frame, 100, 1, 11)};
        s.appChanged(kEditor);
        advanceTo(now() + 3);
    };

    changeAndPass();
    ASSERT_EQ(writes, 1);
    ASSERT_TRUE(controller->alertMessage());
    EXPECT_TRUE(controller->alertMessage()->contains(QStringLiteral("\u201cWork\u201d")));
    EXPECT_TRUE(controller->alertMessage()->contains(QStringLiteral("disk full")));
    EXPECT_TRUE(s.isFailing());
    EXPECT_EQ(windowOpened, 1);
    EXPECT_TRUE(refreshes.isEmpty());

    // The user closes the alert; the failures that follow (passes after changes, the check
    // loop's own) stay in the same run and do not bring it back.
    controller->setAlertMessage(std::nullopt);
    changeAndPass();

    advanceTo(now() + 60);
    EXPECT_GE(writes, 3);
    EXPECT_FALSE(controller->alertMessage());
    EXPECT_EQ(windowOpened, 1);

    // Space again: a write goes through and ends the run...
    diskFull = false;
    changeAndPass();
    EXPECT_FALSE(s.isFailing());
    EXPECT_FALSE(controller->alertMessage());
    EXPECT_EQ(refreshes.size(), 1);

    // ...so the next failure is a new one, shown again.
    diskFull = true;
    changeAndPass();
    EXPECT_TRUE(controller->alertMessage());
    EXPECT_EQ(windowOpened, 2);
}

TEST_F(AutoSaveServiceTest, AnAppAddedOnLaunchThatCannotBeSavedAlertsToo) {
    AutoSaveService& s = startService();
    s.setStoreFactory([](ModelContext& context) {
        auto store = std::make_unique<FlakyStore>(context);
        store->failures = 1;
        return store;
    });
    RunningApplication other;
    other.processIdentifier = 300;
    other.bundleIdentifier = kOther;
    other.localizedName = QStringLiteral("Other");
    s.appLaunched(other);
    EXPECT_EQ(workspace->appBundleIDs().size(), 2); // added, kept for the next save
    ASSERT_TRUE(controller->alertMessage());
    EXPECT_TRUE(controller->alertMessage()->contains(QStringLiteral("disk full")));
}
