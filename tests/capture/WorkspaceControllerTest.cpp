/*
 * Drives a WorkspaceController against the fakes inherited from CaptureWorld and checks its busy
 * state, its capture coordinators and its record of outside windows. The tests on state compare
 * getters with signal counts, so a redundant notification fails just as a missing one does.
 * Coroutine results are awaited with QCoro::waitFor, while the picture refresh shows up only after
 * the event loop has been pumped. Time is read from the world's clock, which moves when a test
 * advances it.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;

namespace {

const QString kA = QStringLiteral("org.example.editor");
const QRectF kFrame(192, 120, 960, 600);

class WorkspaceControllerTest : public CaptureWorld {
protected:
    // Arguments of one picture refresh. The AppState is compared inside the callback instead of
    // being kept here.
    struct RefreshCall {
        QPointer<Workspace> workspace;
        QList<DisplayInfo> displays;
        ModelContext* context = nullptr;
    };

    // Must run before the action under test, because it installs the callback that fills
    // `refreshes`. The callback captures `this`, so it must not be called after the fixture is
    // gone.
    void recordRefreshes() {
        controller->setPictureRefresh([this](QPointer<Workspace> w, AppState& state, QList<DisplayInfo> d,
                                             ModelContext& c) -> QCoro::Task<void> {
            EXPECT_EQ(&state, appState.get());
            refreshes.append(RefreshCall{w, d, &c});
            // Makes the lambda a coroutine; it finishes without awaiting anything, so the call is
            // recorded in one go.
            co_return;
        });
    }

    QList<RefreshCall> refreshes;
};

} // namespace

TEST_F(WorkspaceControllerTest, BusyStateNotifiesOnlyRealChanges) {
    Workspace* w = storedWorkspace("Work", {});
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->restoreEndedAt());
    EXPECT_TRUE(controller->outsideWindows().isEmpty());

    // The spies count from their construction, so they have to exist before the first change
    // below.
    QSignalSpy busyID(controller.get(), &WorkspaceController::busyWorkspaceIDChanged);
    QSignalSpy busy(controller.get(), &WorkspaceController::busyChanged);
    QSignalSpy name(controller.get(), &WorkspaceController::progressWorkspaceNameChanged);
    QSignalSpy progress(controller.get(), &WorkspaceController::progressChanged);
    QSignalSpy ended(controller.get(), &WorkspaceController::restoreEndedAtChanged);

    // Set before markBusy so that the later check can show that marking busy does not reset the
    // progress.
    controller->setProgress(RestoreStep::waitingForWindows());
    controller->markBusy(*w);
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(controller->busyWorkspaceID(), w->id());
    EXPECT_EQ(controller->progressWorkspaceName(), QStringLiteral("Work"));
    EXPECT_EQ(controller->progress(), RestoreStep::waitingForWindows()); // markBusy leaves it
    // Repeating both calls with equal values must leave all four counts at 1.
    controller->markBusy(*w);
    controller->setProgress(RestoreStep::waitingForWindows());
    EXPECT_EQ(busyID.count(), 1);
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(progress.count(), 1);

    // Another workspace's id: the id changes, the busy state does not.
    controller->setBusyWorkspaceID(QUuid::createUuid());
    EXPECT_EQ(busyID.count(), 2);
    EXPECT_EQ(busy.count(), 1);

    // Moves the time on, so the recorded end must be the moment of endBusy and not the starting
    // time.
    clock.advance(std::chrono::seconds(3));
    controller->endBusy();
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->progress());
    EXPECT_FALSE(controller->progressWorkspaceName());
    EXPECT_EQ(controller->restoreEndedAt(), clock.now());
    // One signal for becoming busy and one for ending; the swap of ids in between added none.
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(ended.count(), 1);
    // The clock has not moved since endBusy, so this is an equal value and sends no signal.
    controller->setRestoreEndedAt(clock.now());
    EXPECT_EQ(ended.count(), 1);

    QSignalSpy alert(controller.get(), &WorkspaceController::alertMessageChanged);
    controller->setAlertMessage(QStringLiteral("x"));
    controller->setAlertMessage(QStringLiteral("x"));
    controller->setAlertMessage(std::nullopt);
    // Three calls but two changes: unset to "x", then "x" to unset; the repeated "x" does not
    // count.
    EXPECT_EQ(alert.count(), 2);
}

TEST_F(WorkspaceControllerTest, EveryCaptureCoordinatorIsFreshAndReadsTheTrustAnew) {
    permissions->trusted = true;
    // Making a coordinator also writes the trust it read into the shared AppState, as the checks
    // on `appState` show.
    auto first = controller->makeCaptureCoordinator();
    EXPECT_TRUE(first->isAccessibilityTrusted());
    EXPECT_TRUE(appState->isAccessibilityTrusted());

    permissions->trusted = false;
    auto second = controller->makeCaptureCoordinator();
    // `first` is still held here, so a new object cannot reuse its address and the comparison is
    // meaningful.
    EXPECT_NE(first, second);
    EXPECT_FALSE(second->isAccessibilityTrusted());
    EXPECT_FALSE(appState->isAccessibilityTrusted());
    EXPECT_TRUE(first->isAccessibilityTrusted()); // fixed when made
    EXPECT_EQ(&second->windows(), windows.get());
    EXPECT_EQ(second->stateProviders(), providers);
    ASSERT_TRUE(second->reservedShortcuts());
}

TEST_F(WorkspaceControllerTest, OutsideWindowsAreComputedOnceThenReturnedAsRecorded) {
    Workspace* w = storedWorkspace("W", {layout(kA, "saved")});
    // The title "saved" matches the stored layout, so only "extra" is left over; its last two
    // arguments, 1 and 2, give the identity "1#2".
    windows->list = {window(kA, "saved", kFrame, 1, 1), window(kA, "extra", kFrame, 1, 2)};
    QSignalSpy changed(controller.get(), &WorkspaceController::outsideWindowsChanged);

    const WindowIdentitySet first = QCoro::waitFor(controller->outsideWindows(w));
    EXPECT_EQ(first, WindowIdentitySet{WindowIdentity::text("1#2")});
    EXPECT_EQ(controller->outsideWindows().value(w->id()), first);
    EXPECT_EQ(changed.count(), 1);

    // A recorded empty set is returned without reading the windows again.
    controller->setOutsideWindows({}, w);
    // Counted after the recording, so that only a read made by the next lookup could alter it.
    const int reads = int(windows->includeTabsCalls.size());
    EXPECT_TRUE(QCoro::waitFor(controller->outsideWindows(w)).isEmpty());
    EXPECT_EQ(windows->includeTabsCalls.size(), reads);
    // The second signal comes from setOutsideWindows; returning a recorded set sends none.
    EXPECT_EQ(changed.count(), 2);

    // After the layout editor removed an application, they are computed anew.
    QCoro::waitFor(controller->refreshOutsideWindows(w));
    // The refresh ignores the recorded empty set and replaces it with the computed one, hence the
    // third signal.
    EXPECT_EQ(controller->outsideWindows().value(w->id()), first);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(WorkspaceControllerTest, RecordingLeftOutWindowsRefreshesPicturesLaterOnlyForStoredWorkspaces) {
    recordRefreshes();
    Workspace* stored = storedWorkspace("W", {});
    const WindowIdentitySet left = {WindowIdentity::text("4#1")};

    controller->setOutsideWindows(left, stored);
    EXPECT_EQ(controller->outsideWindows().value(stored->id()), left);
    EXPECT_TRUE(refreshes.isEmpty()); // the caller does not wait for it
    QCoreApplication::processEvents();
    // An assertion that stops the test, since the lines below index the first element.
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].workspace, stored);
    EXPECT_EQ(refreshes[0].displays, displays->list);
    EXPECT_EQ(refreshes[0].context, &context());

    // A workspace that belongs to no context gets no refresh.
    Workspace loose(QStringLiteral("Loose"), WorkspaceColor::red, QStringLiteral("star"), 0, clock.now());
    // `loose` lives on the stack, so the events are processed while it still exists.
    controller->setOutsideWindows(left, &loose);
    QCoreApplication::processEvents();
    EXPECT_EQ(refreshes.size(), 1);
}
