// The real application on the real X11 backings, in the headless session of scripts/test: a
// workspace of two xterms is captured (its first snapshot), the xterms are moved and a second
// snapshot is taken from the Snapshots tab, then restoring the first snapshot from its row puts
// the xterms back where they were when it was taken.
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "x11/app/AppSession.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "screens/TabBar.h"
#include "screens/TimelineRow.h"
#include "workspace/WorkspaceController.h"
#include "common/MenuBarRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {
using testkit::runTool;
using testkit::Xterm;

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

QRect geometryOf(const Xterm* xterm) {
    return testkit::xdotoolGeometry(xterm->window);
}

bool near(const QRect& now, const QRect& then) {
    return std::abs(now.x() - then.x()) <= 24 && std::abs(now.y() - then.y()) <= 40;
}

template <typename T>
T* findShown(const QString& name, const std::function<bool(T*)>& accept = {}) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (T* child : top->findChildren<T*>(name))
            if (child->isVisible() && (!accept || accept(child)))
                return child;
    }
    return nullptr;
}

struct SnapshotRestoreEndToEndTest : apptest::AppSession {
};

} // namespace

TEST_F(SnapshotRestoreEndToEndTest, RestoringAnEarlierSnapshotPutsTheWindowsBack) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it keeps every window in its tile, so the test cannot move one away from its saved frame");
    Xterm* a = startXterm("zs-snap-a", "70x12+150+160");
    Xterm* b = startXterm("zs-snap-b", "70x12+2150+220");
    ASSERT_TRUE(a && b) << "xterms did not show";
    const QRect thenA = geometryOf(a), thenB = geometryOf(b);
    ASSERT_GT(thenA.width(), 0) << "xdotool reads no geometry";

    startApp();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app->appState().isAccessibilityTrusted());
    ModelContext& context = *app->container().mainContext();

    // Capture: the workspace and its first snapshot ("Workspace captured").
    testkit::menuBarRow(*app, "captureRow")->click();
    QPushButton* save = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        save = findShown<QPushButton>("captureSaveButton", [](QPushButton* p) { return p->isEnabled(); });
        return save != nullptr;
    })) << "the capture sheet did not offer Save";
    save->click();
    Workspace* workspace = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        auto all = context.fetchWorkspaces();
        if (!all.ok() || all.value().isEmpty())
            return false;
        workspace = all.value().first();
        return workspace->snapshots().size() == 1;
    })) << "no workspace with its first snapshot";
    ASSERT_TRUE(workspace->autoSaveEnabled());
    const QUuid id = workspace->id();
    Snapshot* first = workspace->snapshots().first();
    const QUuid firstID = first->id();

    // Move the xterms, then take a snapshot from the Snapshots tab.
    runTool("xdotool", {"windowmove", QString::number(a->window), "800", "600"});
    runTool("xdotool", {"windowmove", QString::number(b->window), "2700", "650"});
    ASSERT_TRUE(waitUntil([&] { return !near(geometryOf(a), thenA) && !near(geometryOf(b), thenB); }));
    TabBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (bar = findShown<TabBar>("tabBar")) != nullptr; })) << "no detail view";
    bar->segments()[3]->click();
    QPushButton* create = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        create = findShown<QPushButton>("createSnapshotButton", [](QPushButton* p) { return p->isEnabled(); });
        return create != nullptr;
    })) << "the Snapshots tab offers no Create snapshot";
    create->click();
    ASSERT_TRUE(waitUntil([&] { return workspace && workspace->snapshots().size() == 2 && !app->controller().isBusy(); }))
        << "no second snapshot";

    // Restore the first one from its row: the saved windows become its windows and the
    // workspace is switched to.
    QPushButton* restore = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        TimelineRow* row = findShown<TimelineRow>("timelineRow", [&](TimelineRow* r) {
            return r->snapshot() && r->snapshot()->id() == firstID;
        });
        restore = row ? row->findChild<QPushButton*>("timelineRestore") : nullptr;
        return restore && restore->isEnabled();
    })) << "the first snapshot's row offers no Restore";
    restore->click();
    ASSERT_TRUE(waitUntil([&] {
        return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional<QUuid>(id);
    }, 30000)) << "the restore did not end with the workspace active";
    EXPECT_EQ(workspace->snapshots().size(), 2);   // the restore records no snapshot of its own
    EXPECT_TRUE(waitUntil([&] { return near(geometryOf(a), thenA) && near(geometryOf(b), thenB); }))
        << "windows not back: " << geometryOf(a).x() << "," << geometryOf(a).y() << " vs " << thenA.x() << ","
        << thenA.y();
}
