// The real application object on the real X11 backings, in the headless session of scripts/test:
// capture three xterms from the menu-bar window's capture row, switch back to the saved layout
// after moving them, and turn the workspace off.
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
#include "model/UserDefaults.h"
#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <qcoro/qcorotask.h>

using namespace zenspan;

namespace {
using testkit::runTool;
using testkit::Xterm;

// Polls, letting the application work, until `done` holds or `timeoutMs` passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

// xdotool takes window ids as decimal text, and geometryOf parses that same text back as a decimal
// number, so the two helpers fit together.
QString xid(const Xterm* xterm) { return QString::number(xterm->window); }

QRect geometryOf(const QString& window) {
    return testkit::xdotoolGeometry(window.toULongLong());
}

using AppEndToEndTest = apptest::AppSession;

} // namespace

TEST_F(AppEndToEndTest, CaptureSwitchBackAndTurnOff) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it keeps every window in its tile, so the test cannot move one away from its saved frame");
    // An xterm geometry is columns by rows, then the position: 70x12+120+140 asks for 70 columns
    // and 12 rows with the corner at 120,140.
    Xterm* a = startXterm("zs-a", "70x12+120+140");
    Xterm* b = startXterm("zs-b", "70x12+760+160");
    Xterm* c = startXterm("zs-c", "70x12+2100+200");
    ASSERT_TRUE(a && b && c) << "xterms did not show";
    // Read before the application runs, so these are the frames the capture has to save. The later
    // checks read with the same tool, so what the decorations add to the reading cancels out.
    const QRect savedA = geometryOf(xid(a)), savedB = geometryOf(xid(b)), savedC = geometryOf(xid(c));

    startApp();
    // A failed ASSERT inside startApp returns from startApp alone. Without this check the test
    // would go on and dereference a null app.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(app->appState().isAccessibilityTrusted()) << "openbox should answer as an EWMH window manager";

    Workspace* workspace = apptest::captureFromMenuBar(*this);
    ASSERT_NE(workspace, nullptr);
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_FALSE(app->appState().isCaptureRequested());
    // Kept by value, so the later comparisons with the active workspace need no access to the
    // workspace object.
    const QUuid id = workspace->id();
    QStringList titles;
    for (WindowEntry* entry : workspace->windows())
        titles << entry->title();
    for (const Xterm* x : {a, b, c})
        EXPECT_TRUE(titles.contains(x->title)) << x->title.toStdString() << " not among " << titles.join(", ").toStdString();
    // The sidebar lists it by name.
    EXPECT_TRUE(waitUntil([&] {
        // The window and its labels are looked up again at every poll, so a sidebar filled in late
        // is still found and no label pointer is kept between polls.
        if (!app->mainWindow())
            return false;
        const auto labels = app->mainWindow()->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel* l) { return l->isVisible() && l->text() == workspace->name(); });
    })) << "the sidebar does not show " << workspace->name().toStdString();

    // Move them away, then Switch from the detail header puts them back.
    runTool("xdotool", {"windowmove", xid(a), "900", "600"});
    runTool("xdotool", {"windowmove", xid(b), "300", "700"});
    runTool("xdotool", {"windowmove", xid(c), "2600", "650"});
    // Moving is a request to the window manager, which acts on it later. Switching before the
    // window has left its saved place would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return geometryOf(xid(a)).topLeft() != savedA.topLeft(); }));

    QPushButton* action = nullptr;
    // The button is searched for until it is visible and enabled; the click below uses the pointer
    // from the last poll.
    ASSERT_TRUE(waitUntil([&] {
        action = apptest::findVisible<QPushButton>("headerActionButton", [](QPushButton* b) { return b->isEnabled(); });
        return action != nullptr;
    })) << "the detail header shows no action";
    action->click();
    // Both conditions are needed: the right id alone could be seen while the controller is still
    // working. No active workspace compares unequal to the id, so that case keeps waiting.
    ASSERT_TRUE(waitUntil([&] {
        return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional<QUuid>(id);
    }, 30000)) << "the switch did not end with the workspace active";
    // Compares positions only, not sizes. A window saved at 120,140 passes from 96 to 144 across
    // and from 100 to 180 down; the moves above are some 450 pixels or more on each axis, so an
    // unmoved window cannot pass.
    auto near = [](const QRect& now, const QRect& saved) {
        return std::abs(now.x() - saved.x()) <= 24 && std::abs(now.y() - saved.y()) <= 40;
    };
    EXPECT_TRUE(waitUntil([&] {
        return near(geometryOf(xid(a)), savedA) && near(geometryOf(xid(b)), savedB) &&
               near(geometryOf(xid(c)), savedC);
    })) << "windows not back: " << geometryOf(xid(a)).x() << "," << geometryOf(xid(a)).y() << " vs "
        << savedA.x() << "," << savedA.y();

    // Turn Off clears the active workspace.
    ASSERT_TRUE(waitUntil([&] {
        // The same object name was used to find the button for the switch, so the text decides
        // here: the click waits until the button reads Turn Off.
        action = apptest::findVisible<QPushButton>("headerActionButton",
                                              [](QPushButton* b) { return b->isEnabled() && b->text() == "Turn Off"; });
        return action != nullptr;
    })) << "the detail header offers no Turn Off";
    action->click();
    EXPECT_TRUE(waitUntil([&] { return !app->appState().activeWorkspaceID().has_value(); }));
}

// Zenspan's own main window, open while capturing and switching in the same process: the
// capture leaves it out and the switch, which hides every other application, leaves it shown.
TEST_F(AppEndToEndTest, ZenspansOwnWindowIsLeftOutOfTheCaptureAndNotHiddenByTheSwitch) {
    // A single xterm, so that a capture without Zenspan's own window holds exactly one entry.
    Xterm* a = startXterm("zs-own", "70x12+120+140");
    ASSERT_TRUE(a) << "xterm did not show";
    startApp();
    if (HasFatalFailure())
        return;
    Workspace* workspace = apptest::captureFromMenuBar(*this);
    ASSERT_NE(workspace, nullptr);
    ASSERT_NE(app->mainWindow(), nullptr);
    const QUuid id = workspace->id();
    QStringList ids;
    for (const LaunchProfile* p : workspace->launchProfiles())
        ids << p->bundleID();
    for (const WindowEntry* e : workspace->windows())
        ids << e->bundleID();
    ASSERT_EQ(workspace->windows().size(), 1) << ids.join(", ").toStdString();
    // True only if every id collected is that of the one window. One profile and one window of the
    // xterm give 2 of 2; a further profile of Zenspan would give 2 of 3. The size check above also
    // keeps first() off an empty list.
    EXPECT_EQ(ids.count(workspace->windows().first()->bundleID()), ids.size()) << ids.join(", ").toStdString();

    // Calls the controller directly instead of a button; waitFor runs an event loop until the
    // coroutine ends.
    QCoro::waitFor(app->controller().switchTo(workspace));
    ASSERT_TRUE(waitUntil([&] {
        return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional<QUuid>(id);
    }, 30000)) << "the switch did not end with the workspace active";
    ASSERT_NE(app->mainWindow(), nullptr);
    // Qt counts a minimized window as visible, so both checks are needed to show that the switch
    // left it alone.
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_FALSE(app->mainWindow()->isMinimized());
}
