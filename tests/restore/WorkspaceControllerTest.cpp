// The Switch and Turn Off of the workspace controller: the busy lock, the common ending, the
// bookkeeping after a switch, the rule for presenting the report, and operations whose
// workspace or controller goes away while they wait.

#include "RestoreWorld.h"

#include "capture/CaptureCoordinator.h"
#include "services/WindowIdentity.h"
#include "model/LaunchProfile.h"
#include "restore/RestoreReport.h"
#include "workspace/AutoSaveService.h"
#include "workspace/SnapshotByHand.h"

#include <QSignalSpy>

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

const QString kEditor = QStringLiteral("org.example.Editor");
const QString kMail = QStringLiteral("org.example.Mail");

class WorkspaceControllerSwitch : public RestoreWorld {
protected:
    // The steps the controller showed, in order.
    void recordProgress() {
        QObject::connect(controller.get(), &WorkspaceController::progressChanged, controller.get(),
                         [this] { steps.append(controller->progress()); });
    }
    QList<std::optional<RestoreStep>> steps;
};

TEST_F(WorkspaceControllerSwitch, ASecondRequestWhileBusyIsDroppedAndNothingQueues) {
    // The editor is installed but not running: the switch launches it and waits for its window,
    // which shows 2 s after the launch.
    platform.install(kEditor, QStringLiteral("Editor"));
    onLaunch[kEditor] = {{FakeWindow::make(QStringLiteral("draft"), QStringLiteral("Draft"), QRectF(10, 10, 400, 300)), 2s}};
    platform.install(kMail, QStringLiteral("Mail"));
    Workspace* a = storedWorkspace(QStringLiteral("Writing"), {layout(kEditor, QStringLiteral("Draft"), 1)});
    Workspace* b = storedWorkspace(QStringLiteral("Mail"), {layout(kMail, QStringLiteral("Inbox"))});
    appState->setActiveWorkspaceID(b->id());
    const QDateTime started = clock.now();

    Started first = start(controller->switchTo(a));
    ASSERT_FALSE(*first.done);
    EXPECT_EQ(controller->busyWorkspaceID(), a->id());
    EXPECT_EQ(controller->progressWorkspaceName(), QStringLiteral("Writing"));
    const std::optional<RestoreStep> progressBefore = controller->progress();

    // Every other window operation returns at once and changes nothing.
    QList<WindowEntry*> bWindows = b->windows();
    const QList<std::pair<const char*, std::function<QCoro::Task<>()>>> requests{
        {"switchTo", [&] { return controller->switchTo(b); }},
        {"restoreWindows", [&] { return controller->restoreWindows(bWindows, b); }},
        {"applyLayout", [&] { return controller->applyLayout({0}, b); }},
        {"applyLayoutActivating", [&] { return controller->applyLayoutActivating({0}, b); }},
        {"restoreWindow",
         [&] { return controller->restoreWindow(bWindows[0]->layout(), bWindows[0]->layout(), b); }},
    };
    for (const auto& [name, request] : requests) {
        SCOPED_TRACE(name);
        Started other = start(request());
        EXPECT_TRUE(*other.done);
        EXPECT_EQ(controller->busyWorkspaceID(), a->id());
        EXPECT_EQ(controller->progressWorkspaceName(), QStringLiteral("Writing"));
        EXPECT_EQ(controller->progress(), progressBefore);
    }
    controller->turnOff();
    EXPECT_EQ(appState->activeWorkspaceID(), b->id());

    ASSERT_TRUE(clock.runUntil([&] { return *first.done; }, 1min));
    EXPECT_GE(clock.now(), started.addSecs(2));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(controller->progress(), std::nullopt);
    EXPECT_EQ(controller->progressWorkspaceName(), std::nullopt);
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());
    EXPECT_EQ(appState->activeWorkspaceID(), a->id());
    // The editor's window went to the saved display; the dropped switch never ran later.
    const auto editorWindows = ax.windowsOf(platform.runningApplications().last().processIdentifier);
    ASSERT_EQ(editorWindows.size(), 1);
    EXPECT_EQ(ax.frameOf(editorWindows[0]), QRectF(1920 + 480, 300, 960, 600));
    clock.runUntilIdle(1min);
    for (const auto& request : platform.openRequests())
        EXPECT_FALSE(request.applicationURL.toString().contains(kMail));
    EXPECT_EQ(appState->activeWorkspaceID(), a->id());
}

TEST_F(WorkspaceControllerSwitch, TheCommonEndingRecordsOutsideWindowsAndActivatesTheWorkspace) {
    const qint32 editor = runApp(kEditor);
    const AXElement draft = addWindow(editor, QStringLiteral("Draft"), QRectF(5, 5, 300, 200));
    const AXElement scratch = addWindow(editor, QStringLiteral("Scratch"), QRectF(50, 50, 300, 200));
    Workspace* w = storedWorkspace(QStringLiteral("Writing"), {layout(kEditor, QStringLiteral("Draft"), 1)});
    const QMap<QString, double> volumes{{kEditor, 0.4}, {kMail, 1.0}};
    w->setAppVolumes(volumes);
    recordProgress();
    QSignalSpy ended(controller.get(), &WorkspaceController::restoreEndedAtChanged);

    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_EQ(ax.frameOf(draft), QRectF(1920 + 480, 300, 960, 600));
    EXPECT_EQ(appState->activeWorkspaceID(), w->id());
    // The workspace's volumes as stored; the volume service decides what full volume means.
    EXPECT_EQ(volume->applied, (QList<QMap<QString, double>>{volumes}));
    // The editor's window that matches no saved window lies outside the workspace.
    EXPECT_EQ(controller->outsideWindows().value(w->id()), WindowIdentitySet{WindowIdentity::element(scratch)});
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_TRUE(steps.contains(RestoreStep::placing(1, 1)));
    EXPECT_TRUE(steps.contains(RestoreStep::finished()));
    EXPECT_EQ(steps.last(), std::nullopt);
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(controller->presentedReport(), std::nullopt);

    // Switching to the active workspace runs the whole switch again.
    ax.set(draft, QStringLiteral("AXPosition"), AXValue(QPointF(0, 0)));
    clock.advance(1min);
    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_EQ(ax.frameOf(draft), QRectF(1920 + 480, 300, 960, 600));
    EXPECT_EQ(ended.count(), 2);
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());
}

TEST_F(WorkspaceControllerSwitch, TheReportIsPresentedWhenAWindowWasSkippedOrFailedOrAnAppHadAProblem) {
    const qint32 editor = runApp(kEditor);
    addWindow(editor, QStringLiteral("Draft"), QRectF(5, 5, 300, 200));
    FakeWindow stuck = FakeWindow::make(QStringLiteral("stuck"), QStringLiteral("Stuck"), QRectF(5, 5, 300, 200));
    stuck.positionWritable = false;
    const qint32 viewer = runApp(QStringLiteral("org.example.Viewer"));
    ax.addWindow(viewer, stuck);

    struct Case {
        const char* name;
        QList<WindowLayout> windows;
        QString uninstalledProfile;   // a launch profile of an application that is not installed
        bool trusted = true;
        bool presented = false;
    };
    const QList<Case> cases{
        {"every window placed", {layout(kEditor, QStringLiteral("Draft"))}, {}, true, false},
        {"one window not found",
         {layout(kEditor, QStringLiteral("Draft")), layout(kEditor, QStringLiteral("Notes"))}, {}, true, true},
        {"an application not installed", {layout(kEditor, QStringLiteral("Draft"))},
         QStringLiteral("org.example.Gone"), true, true},
        {"a window refused its frame", {layout(QStringLiteral("org.example.Viewer"), QStringLiteral("Stuck"))}, {},
         true, true},
        {"no Accessibility permission", {layout(kEditor, QStringLiteral("Draft"))}, {}, false, true},
    };
    const ReportPresentation earlier = ReportPresentation::make(QStringLiteral("Earlier"), RestoreReport{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace* w = storedWorkspace(QString::fromLatin1(c.name), c.windows);
        if (!c.uninstalledProfile.isEmpty())
            w->addLaunchProfile(new LaunchProfile(c.uninstalledProfile, QStringLiteral("Gone"), 0));
        ax.setTrusted(c.trusted);
        controller->setPresentedReport(earlier);

        ASSERT_TRUE(finish(controller->switchTo(w)));
        ASSERT_TRUE(controller->presentedReport());
        if (!c.presented) {
            EXPECT_EQ(*controller->presentedReport(), earlier);
            continue;
        }
        EXPECT_NE(controller->presentedReport()->id, earlier.id);
        EXPECT_EQ(controller->presentedReport()->workspaceName, QString::fromLatin1(c.name));
        EXPECT_EQ(controller->presentedReport()->report.windows.size(), c.windows.size());
    }
}

TEST_F(WorkspaceControllerSwitch, OnlyAnApplicationThatWasNotInFrontHandsTheFrontToTheRestoredWindow) {
    const qint32 editor = runApp(kEditor);
    addWindow(editor, QStringLiteral("Draft"), QRectF(5, 5, 300, 200));
    Workspace* w = storedWorkspace(QStringLiteral("Writing"), {layout(kEditor, QStringLiteral("Draft"))});

    // Zenspan in front: no other application is activated, and Zenspan comes back to the front.
    zenspanActive = true;
    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_TRUE(platform.activated().isEmpty());
    EXPECT_EQ(broughtToFront, 1);

    // Zenspan not in front: the front restored window's application becomes the active one.
    zenspanActive = false;
    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_EQ(platform.activated(), QList<qint32>{editor});
    EXPECT_EQ(broughtToFront, 1);
}

TEST_F(WorkspaceControllerSwitch, TurnOffOnlyClearsTheActiveWorkspace) {
    Workspace* w = storedWorkspace(QStringLiteral("Writing"));
    QSignalSpy busy(controller.get(), &WorkspaceController::busyChanged);
    QSignalSpy active(appState.get(), &AppState::activeWorkspaceIDChanged);

    // Nothing active: nothing changes, volumes included.
    controller->turnOff();
    EXPECT_EQ(active.count(), 0);
    EXPECT_TRUE(volume->applied.isEmpty());

    appState->setActiveWorkspaceID(w->id());
    active.clear();
    controller->turnOff();
    EXPECT_EQ(appState->activeWorkspaceID(), std::nullopt);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(volume->applied, (QList<QMap<QString, double>>{{}})); // every application back to full volume
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(controller->restoreEndedAt(), std::nullopt);
    EXPECT_TRUE(ax.log().filtered({QStringLiteral("set "), QStringLiteral("do ")}).isEmpty());
}

TEST_F(WorkspaceControllerSwitch, AWorkspaceDeletedDuringTheSwitchIsNotRecordedButItsReportIsShown) {
    // The launched editor never shows its window, so the switch waits its full 10 s.
    platform.install(kEditor, QStringLiteral("Editor"));
    Workspace* w = storedWorkspace(QStringLiteral("Writing"), {layout(kEditor, QStringLiteral("Draft"))});
    const QUuid id = w->id();

    Started s = start(controller->switchTo(w));
    ASSERT_FALSE(*s.done);
    clock.advance(1s);
    deleteWorkspace(w);

    ASSERT_TRUE(clock.runUntil([&] { return *s.done; }, 1min));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_TRUE(controller->restoreEndedAt());
    EXPECT_EQ(appState->activeWorkspaceID(), std::nullopt);
    EXPECT_FALSE(controller->outsideWindows().contains(id));
    ASSERT_TRUE(controller->presentedReport());
    EXPECT_EQ(controller->presentedReport()->workspaceName, QStringLiteral("Writing"));
}

TEST_F(WorkspaceControllerSwitch, AControllerReleasedDuringTheSwitchIsNeverTouchedAgain) {
    platform.install(kEditor, QStringLiteral("Editor"));
    Workspace* w = storedWorkspace(QStringLiteral("Writing"), {layout(kEditor, QStringLiteral("Draft"))});

    Started s = start(controller->switchTo(w));
    ASSERT_FALSE(*s.done);
    controller.reset();
    // The restore goes on to its end; its progress and its ending reach nobody.
    EXPECT_TRUE(clock.runUntil([&] { return *s.done; }, 1min));
    EXPECT_EQ(appState->activeWorkspaceID(), std::nullopt);
}
} // namespace

namespace {

// The switch remembers the saved windows it could not bring back, for Auto Save to keep; a
// window skipped for another reason (no window access) is not among them.
TEST_F(WorkspaceControllerSwitch, TheSwitchRemembersTheWindowsItDidNotFind) {
    const qint32 editor = runApp(kEditor);
    addWindow(editor, QStringLiteral("Draft"), QRectF(5, 5, 300, 200));
    const WindowLayout draft = layout(kEditor, QStringLiteral("Draft"));
    const WindowLayout notes = layout(kEditor, QStringLiteral("Notes"));
    const WindowLayout gone = layout(QStringLiteral("org.example.Gone"), QStringLiteral("Away"));
    Workspace* w = storedWorkspace(QStringLiteral("Work"), {draft, notes, gone});

    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_EQ(controller->skippedByLastSwitch(w->id()), (QList<WindowLayout>{notes, gone}));

    ax.setTrusted(false);
    ASSERT_TRUE(finish(controller->switchTo(w)));
    EXPECT_TRUE(controller->skippedByLastSwitch(w->id()).isEmpty());
}

// Two windows of one title, paired by a switch, are moved and a capture (Auto Save, or the
// snapshot by hand) rewrites both saved windows: the next switch still puts each on the saved
// window it was saved as, though the other one is in front now.
TEST_F(WorkspaceControllerSwitch, APairingHoldsAfterACaptureRewritesTheSavedWindows) {
    appState->setAccessibilityTrusted(true);
    appState->setConnectedDisplays({display(0), display(1)});
    const std::pair<const char*, std::function<QCoro::Task<>(Workspace*)>> captures[] = {
        {"Auto Save",
         [&](Workspace*) -> QCoro::Task<> {
             AutoSaveService saver(*appState, *controller, *container, platform, ax, clock);
             co_await saver.checkAndSave();
         }},
        {"snapshot by hand",
         [&](Workspace* w) {
             return createSnapshot(w, std::make_shared<SqliteSnapshotStore>(context()), *controller);
         }},
    };
    for (const auto& [name, capture] : captures) {
        const qint32 editor = runApp(kEditor + QLatin1String(name));
        const AXElement first = addWindow(editor, QStringLiteral("Draft"), QRectF(5, 5, 300, 200));
        const AXElement second = addWindow(editor, QStringLiteral("Draft"), QRectF(50, 50, 300, 200));
        Workspace* w = storedWorkspace(QLatin1String(name),
                                       {layout(kEditor + QLatin1String(name), QStringLiteral("Draft"), 0, {0.1, 0.1, 0.25, 0.25}),
                                        layout(kEditor + QLatin1String(name), QStringLiteral("Draft"), 0, {0.5, 0.5, 0.25, 0.25})});
        ASSERT_TRUE(finish(controller->switchTo(w))) << name;
        ASSERT_EQ(ax.frameOf(first), QRectF(192, 120, 480, 300)) << name;
        ASSERT_EQ(ax.frameOf(second), QRectF(960, 600, 480, 300)) << name;

        const QRectF firstMoved(300, 200, 480, 300), secondMoved(1200, 700, 480, 300);
        for (const auto& [window, frame] : {std::pair{first, firstMoved}, std::pair{second, secondMoved}}) {
            ax.set(window, ax::Position, frame.topLeft());
            ax.set(window, ax::Size, frame.size());
        }
        clock.advance(1min);
        ASSERT_TRUE(finish(capture(w))) << name;
        ASSERT_EQ(w->snapshots().size(), 1) << name;

        // The second window comes to the front; the switch leaves both where they are.
        ax.set(ax.applicationElement(editor), ax::Windows, QList<AXElement>{second, first});
        ASSERT_TRUE(finish(controller->switchTo(w))) << name;
        EXPECT_EQ(ax.frameOf(first), firstMoved) << name;
        EXPECT_EQ(ax.frameOf(second), secondMoved) << name;
    }
}

} // namespace

namespace {

// A launched application whose only saved window shows `after` the launch, well past the
// launch time-out: the switch ends without it and waits on for it.
class WorkspaceControllerLateWindow : public WorkspaceControllerSwitch {
protected:
    Workspace* switchedWithLateWindow(Duration after) {
        platform.install(kEditor, QStringLiteral("Editor"));
        onLaunch[kEditor] = {{FakeWindow::make(QStringLiteral("draft"), QStringLiteral("Draft"), kWhereItShows), after}};
        draft = layout(kEditor, QStringLiteral("Draft"), 1);
        Workspace* w = storedWorkspace(QStringLiteral("Writing"), {draft});
        appState->setAccessibilityTrusted(true);
        appState->setConnectedDisplays({display(0), display(1)});
        EXPECT_TRUE(finish(controller->switchTo(w)));
        EXPECT_EQ(controller->lateWindowsWaiting(w->id()), QList<WindowLayout>{draft});
        return w;
    }
    QRectF frameOfDraft() {
        for (const RunningApplication& app : platform.runningApplications()) {
            if (app.bundleIdentifier == kEditor && !ax.windowsOf(app.processIdentifier).isEmpty())
                return ax.frameOf(ax.windowsOf(app.processIdentifier).first()).value_or(QRectF());
        }
        return {};
    }

    static inline const QRectF kWhereItShows{10, 10, 400, 300};
    // The saved window's frame: the middle of RIGHT.
    static inline const QRectF kSaved{1920 + 480, 300, 960, 600};
    WindowLayout draft;
};

// Another operation holds the lock while the window shows: the wait goes on, and the window
// is placed once the lock is released, before an Auto Save pass can save it where it showed.
TEST_F(WorkspaceControllerLateWindow, ABusySpellDoesNotEndTheWaitAndAutoSaveNeverSavesTheWindowWhereItShowed) {
    Workspace* w = switchedWithLateWindow(40s);
    const QList<WindowLayout> savedBefore = CaptureCoordinator::layouts(*w);

    controller->markBusy(*w);
    clock.advance(45s);
    EXPECT_EQ(frameOfDraft(), kWhereItShows);
    EXPECT_EQ(controller->lateWindowsWaiting(w->id()), QList<WindowLayout>{draft});

    // The lock is released long enough ago for Auto Save, and its pass runs before the wait's
    // next look.
    controller->endBusy();
    controller->setRestoreEndedAt(clock.now().addSecs(-60));
    AutoSaveService saver(*appState, *controller, *container, platform, ax, clock);
    ASSERT_TRUE(finish(saver.checkAndSave()));
    EXPECT_EQ(frameOfDraft(), kSaved);
    EXPECT_EQ(CaptureCoordinator::layouts(*w), savedBefore);
    EXPECT_TRUE(controller->lateWindowsWaiting(w->id()).isEmpty());
    EXPECT_TRUE(controller->skippedByLastSwitch(w->id()).isEmpty());
}

// While a capture holds the wait's looks (it reads the windows, then places the late ones
// itself before it saves), the wait places nothing; once the hold ends, it looks again.
TEST_F(WorkspaceControllerLateWindow, AHeldWaitPlacesNothingUntilTheHoldEnds) {
    Workspace* w = switchedWithLateWindow(40s);
    std::shared_ptr<void> hold = controller->holdLateWindowLooks();
    clock.advance(45s);
    EXPECT_EQ(frameOfDraft(), kWhereItShows);
    EXPECT_EQ(controller->lateWindowsWaiting(w->id()), QList<WindowLayout>{draft});
    hold.reset();
    clock.advance(1s);
    EXPECT_EQ(frameOfDraft(), kSaved);
    EXPECT_TRUE(controller->lateWindowsWaiting(w->id()).isEmpty());
}

// The wait lasts two minutes of the clock after the switch, and a pass meanwhile keeps the
// saved window as it is.
TEST_F(WorkspaceControllerLateWindow, TheWaitEndsTwoMinutesAfterTheSwitch) {
    Workspace* w = switchedWithLateWindow(10s + 2min + 5s);
    const QList<WindowLayout> savedBefore = CaptureCoordinator::layouts(*w);
    clock.advance(1min);
    controller->setRestoreEndedAt(clock.now().addSecs(-60));
    AutoSaveService saver(*appState, *controller, *container, platform, ax, clock);
    ASSERT_TRUE(finish(saver.checkAndSave()));
    EXPECT_EQ(CaptureCoordinator::layouts(*w), savedBefore);
    EXPECT_EQ(controller->lateWindowsWaiting(w->id()), QList<WindowLayout>{draft});

    clock.advance(61s);
    EXPECT_TRUE(controller->lateWindowsWaiting(w->id()).isEmpty());
    clock.advance(30s);
    EXPECT_EQ(frameOfDraft(), kWhereItShows);
}

} // namespace
