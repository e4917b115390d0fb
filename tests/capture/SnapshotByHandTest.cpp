/*
 * Tests createSnapshot, a coroutine that takes the busy mark, captures the windows, stores a
 * manual snapshot and then asks for new pictures. The content provider answers after 2 s on a fake
 * clock, so a test can look at the controller halfway through. Success, failure and a workspace
 * deleted during the capture must all release the mark, which expectReleased checks. The refreshed
 * list shows whether the run got as far as the pictures.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include "workspace/SnapshotByHand.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;

namespace {

const QString kA = QStringLiteral("org.example.editor");
const QRectF kFrame(192, 120, 960, 600);

class SnapshotByHandTest : public CaptureWorld {
protected:
    void SetUp() override {
        CaptureWorld::SetUp();
        // Stands in for the real picture refresh and just notes the workspace. QPointer becomes
        // null when its object is destroyed, so the list never holds a dangling pointer.
        controller->setPictureRefresh([this](QPointer<Workspace> w, AppState&, QList<DisplayInfo>,
                                             ModelContext&) -> QCoro::Task<void> {
            refreshed.append(w);
            co_return;
        });
        workspace = storedWorkspace("Work", {layout(kA, "a", {0.1, 0.1, 0.5, 0.5})});
        windows->list = {window(kA, "a", kFrame, 1, 1)};
        // The capture takes 2 s (the content providers answer slowly).
        provider->handled = {kA};
        // The provider waits on the test's own clock, so its 2 s pass when a test moves that clock
        // and not in real time.
        provider->clock = &clock;
        provider->delay = std::chrono::seconds(2);
    }

    // The coroutine outlives this call while it waits, so the store is handed over as a shared
    // pointer and not as a local object.
    QCoro::Task<void> start() {
        return createSnapshot(workspace, std::make_shared<SqliteSnapshotStore>(context()), *controller);
    }

    // The end time is compared with the present, so call this before the clock moves on from the
    // moment the task ended.
    void expectReleased() {
        EXPECT_FALSE(controller->busyWorkspaceID());
        EXPECT_FALSE(controller->progress());
        EXPECT_FALSE(controller->progressWorkspaceName());
        EXPECT_EQ(controller->restoreEndedAt(), clock.now());
    }

    Workspace* workspace = nullptr;
    QList<QPointer<Workspace>> refreshed;
};

} // namespace

TEST_F(SnapshotByHandTest, HoldsTheBusyMarkRecordsOneSnapshotAndRefreshesPictures) {
    const QDateTime started = clock.now();
    auto task = start();
    // The task has already run up to the provider's wait, so the mark checked below was set before
    // control came back here.
    ASSERT_FALSE(task.isReady());
    EXPECT_EQ(controller->busyWorkspaceID(), workspace->id());
    EXPECT_EQ(controller->progressWorkspaceName(), QStringLiteral("Work"));
    EXPECT_FALSE(controller->progress());

    // A second request meanwhile returns at once.
    auto second = start();
    // The first request holds the mark, so this one ends without waiting. The single snapshot
    // found later shows that it recorded nothing.
    EXPECT_TRUE(second.isReady());

    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(task.isReady());
    ASSERT_EQ(workspace->snapshots().size(), 1);
    Snapshot* snapshot = workspace->snapshots().first();
    EXPECT_EQ(snapshot->reason(), Snapshot::Reason::manual);
    EXPECT_EQ(snapshot->title(), QStringLiteral("Snapshot updated"));
    EXPECT_EQ(snapshot->createdAt(), started);          // the time taken before the capture
    EXPECT_EQ(controller->restoreEndedAt(), clock.now()); // the time it ended
    // Start and end must differ, or the two time checks above could not tell which of them was
    // stored where.
    EXPECT_NE(clock.now(), started);
    expectReleased();
    EXPECT_FALSE(controller->alertMessage());
    ASSERT_EQ(refreshed.size(), 1);
    EXPECT_EQ(refreshed[0], workspace);
}

TEST_F(SnapshotByHandTest, RequestWhileBusyDoesNothing) {
    Workspace* other = storedWorkspace("Other", {});
    controller->markBusy(*other);
    controller->setAlertMessage(QStringLiteral("earlier"));
    auto task = start();
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(controller->busyWorkspaceID(), other->id());
    EXPECT_EQ(controller->alertMessage(), QStringLiteral("earlier"));
    EXPECT_TRUE(workspace->snapshots().isEmpty());
    // A refused request must not release a mark it does not hold, so no end time may be set.
    EXPECT_FALSE(controller->restoreEndedAt());
}

TEST_F(SnapshotByHandTest, FailureSetsTheAlertAndStillReleasesTheMark) {
    struct Case {
        const char* name;
        bool trusted;
        bool windowsOpen;
        QString alert;
    };
    const Case cases[] = {
        {"no permission", false, true, "Zenspan needs an EWMH window manager to read window positions."},
        {"no windows", true, false, "None of this workspace's apps has a window open, so the saved layout was kept."},
    };
    // The window list is not filled again between cases, so the one that clears it has to stay
    // last.
    for (const Case& c : cases) {
        permissions->trusted = c.trusted;
        if (!c.windowsOpen)
            windows->list.clear();
        controller->setAlertMessage(std::nullopt);
        // Moves the clock away from the previous case's end time, which would otherwise satisfy
        // the check in expectReleased.
        clock.advance(std::chrono::seconds(1));
        auto task = start();
        clock.runUntilIdle();
        ASSERT_TRUE(task.isReady()) << c.name;
        EXPECT_EQ(controller->alertMessage(), c.alert) << c.name;
        expectReleased();
        EXPECT_TRUE(workspace->snapshots().isEmpty()) << c.name;
        // The saved layout must survive a failed capture and not be replaced by an empty one.
        EXPECT_EQ(workspace->windows().size(), 1) << c.name;
        EXPECT_TRUE(refreshed.isEmpty()) << c.name;
    }
}

TEST_F(SnapshotByHandTest, StoreFailureReachesTheAlert) {
    auto store = std::make_shared<FlakyStore>(context());
    // Makes one store operation fail. The message must reach the alert, the mark must still be
    // released, and no pictures may be refreshed.
    store->failures = 1;
    auto task = createSnapshot(workspace, store, *controller);
    clock.runUntilIdle();
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(controller->alertMessage(), QStringLiteral("disk full"));
    expectReleased();
    EXPECT_TRUE(refreshed.isEmpty());
}

TEST_F(SnapshotByHandTest, WorkspaceDeletedDuringTheCaptureGetsNoRefresh) {
    // Runs while createSnapshot is waiting for the provider, so the workspace is gone from the
    // store by the time the coroutine continues.
    provider->duringCapture = [this] {
        SqliteSnapshotStore store(context());
        store.deleteWorkspace(workspace);
        ASSERT_TRUE(store.save().ok());
    };
    auto task = start();
    clock.runUntilIdle();
    // No event loop runs in this test, so objects waiting for deleteLater() have to be destroyed
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(task.isReady());
    expectReleased();
    EXPECT_FALSE(controller->alertMessage());
    EXPECT_TRUE(refreshed.isEmpty());
    // The finished capture must not write the deleted workspace back to the store.
    EXPECT_TRUE(workspaces().isEmpty());
}
