// The Layout tab of the real application on the real X11 backings: an active workspace of three
// xterms on both monitors; a tile dragged in the diagram moves its xterm, and a row moved into
// the other display's list moves its xterm to that monitor.
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "x11/app/AppSession.h"
#include "layout_editor/DisplayFigure.h"
#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/LayoutDiagramView.h"
#include "layout_editor/LayoutTabView.h"
#include "model/AppState.h"
#include "model/DisplayResolution.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {
using testkit::runTool;
using apptest::findVisible;
using testkit::Xterm;

// Every wait in this test goes through here with 15 seconds by default. A condition may also store
// what it found in a variable outside it, so one wait both proves that a widget exists and
// delivers the pointer.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 15000) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

QRect geometryOf(const Xterm* xterm) {
    return testkit::xdotoolGeometry(xterm->window);
}

// Sends the event straight to the widget, so the real pointer stays where it is and the handler
// has finished when this returns. Qt separates the button that caused an event from the buttons
// held after it: a move has no cause, a release leaves nothing held.
void mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

struct LayoutEditorEndToEndTest : apptest::AppSession {
    // The first entry with the title wins, so each xterm needs a title of its own. Null when none
    // matches.
    WindowEntry* entryTitled(Workspace* w, const QString& title) {
        for (WindowEntry* e : w->windows())
            if (e->title() == title)
                return e;
        return nullptr;
    }

    // The screen rectangle a saved frame stands for on its connected display.
    QRectF screenFrame(const WindowEntry* e) {
        // A saved frame is relative to the visible area of its display, so the display has to be
        // found among the connected ones first. If either step fails the result is an empty
        // rectangle; two of those give a shift of 0, which the check for more than 50 below
        // rejects.
        const auto resolved = DisplayResolution::resolve(e->display(), app->appState().connectedDisplays());
        if (!resolved)
            return {};
        return DisplayResolution::absoluteFrame(e->frame(), resolved->display().visibleFrame).value_or(QRectF());
    }
};

} // namespace

TEST_F(LayoutEditorEndToEndTest, DraggingATileAndMovingARowMoveTheRealXterms) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not where the editor puts it");
    // The numbers are columns x rows + x + y. With the monitors meeting at x = 1920, a and b start
    // on the left one and c, at 2100, on the right one.
    Xterm* a = startXterm("zl-a", "70x12+120+140");
    Xterm* b = startXterm("zl-b", "70x12+760+420");
    Xterm* c = startXterm("zl-c", "70x12+2100+200");
    ASSERT_TRUE(a && b && c) << "xterms did not show";

    // A fatal assertion inside startApp only leaves startApp itself, so the test has to look for
    // one afterwards and stop before it uses app.
    startApp();
    if (HasFatalFailure())
        return;

    Workspace* workspace = captureFromMenuBar(*this);
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(entryTitled(workspace, a->title) && entryTitled(workspace, b->title) && entryTitled(workspace, c->title));
    QPushButton* action = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        action = findVisible<QPushButton>("headerActionButton", [](QPushButton* b) { return b->isEnabled(); });
        return action != nullptr;
    })) << "the detail header shows no action";
    action->click();
    // Both conditions are needed: the workspace must be the active one and the controller idle, or
    // the switch could still be placing windows while the drag below measures them.
    ASSERT_TRUE(waitUntil([&] {
        return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional(workspace->id());
    }, 30000)) << "the switch did not end with the workspace active";

    LayoutTabView* tab = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The size is tested before the first figure is read. The width test waits until the
        // diagram has been laid out, since the tile positions below are taken from it.
        tab = findVisible<LayoutTabView>("layoutTab");
        return tab && tab->diagram()->figures().size() == 2 && tab->diagram()->figures()[0]->screenArea()->width() > 100;
    })) << "the Layout tab does not show both displays";
    ASSERT_TRUE(tab->isActive());

    // Drag a's tile 40 points right and 20 down, Shift held (no snapping).
    WindowEntry* entryA = entryTitled(workspace, a->title);
    // The saved frame and the real position are both read before the drag. Later only their shifts
    // are compared, so a constant offset between them, such as a window frame, does not matter.
    const QRectF savedFrameA = screenFrame(entryA);
    const QRect before = geometryOf(a);
    ScreenArea* left = tab->diagram()->figures()[0]->screenArea();
    std::optional<LayoutDiagram::Window> tileA;
    for (const auto& w : left->display().windows)
        if (w.title == a->title)
            tileA = w;
    ASSERT_TRUE(tileA) << "a's tile is not on the left display";
    // These are diagram points, not screen pixels. If the diagram were drawn at a quarter of the
    // screen's size, 40 points would be 160 pixels, so the expected shift is taken from the saved
    // frame and not from this number.
    const QPointF start = left->tileRect(*tileA).center();
    const QPointF end = start + QPointF(40, 20);
    mouse(left, QEvent::MouseMove, start, Qt::ShiftModifier);
    mouse(left, QEvent::MouseButtonPress, start, Qt::ShiftModifier);
    mouse(left, QEvent::MouseMove, start + QPointF(20, 10), Qt::ShiftModifier);
    mouse(left, QEvent::MouseMove, end, Qt::ShiftModifier);
    mouse(left, QEvent::MouseButtonRelease, end, Qt::ShiftModifier);
    // Read right after the release without waiting: the edit must already be in the entry, while
    // the xterm itself gets time to follow.
    const QRectF movedFrameA = screenFrame(entryA);
    const QPointF expectedShift = movedFrameA.topLeft() - savedFrameA.topLeft();
    ASSERT_GT(expectedShift.x(), 50) << "the edit did not change the saved frame";
    // The xterm follows within its cell rounding and the window manager's placement.
    EXPECT_TRUE(waitUntil([&] {
        // Each axis may be off by 16 pixels. With a start at x = 120 and a shift of 160, anything
        // from 264 to 296 passes.
        const QRect now = geometryOf(a);
        return std::abs(now.x() - before.x() - expectedShift.x()) <= 16 &&
               std::abs(now.y() - before.y() - expectedShift.y()) <= 16;
    })) << "a at " << geometryOf(a).x() << "," << geometryOf(a).y() << ", expected about "
        << before.x() + expectedShift.x() << "," << before.y() + expectedShift.y();

    // Move b's row into the right display's list.
    ASSERT_TRUE(waitUntil([&] { return !app->controller().isBusy(); }));
    QCoreApplication::processEvents();
    DisplayWindowList* leftList = tab->diagram()->figures()[0]->windowList();
    DisplayWindowList* rightList = tab->diagram()->figures()[1]->windowList();
    ASSERT_TRUE(leftList && rightList);
    // Stays -1 when b is not in the left list, which the assertion below catches before a payload
    // is asked for.
    int rowB = -1;
    for (int i = 0; i < leftList->windows().size(); ++i)
        if (leftList->windows()[i].title == b->title)
            rowB = i;
    ASSERT_GE(rowB, 0);
    // The drop is played by hand with the row's own payload, with no real drag started. The events
    // only point to this data, so it has to outlive all three.
    QMimeData data;
    data.setText(leftList->payload(rowB));
    const QPoint pos = rightList->visualRect(rightList->model()->index(0, 0)).center();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    // Item views take drag events on their viewport, and positions are relative to it. Enter, move
    // and drop follow in the order Qt would deliver them.
    QApplication::sendEvent(rightList->viewport(), &enter);
    QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rightList->viewport(), &move);
    QDropEvent drop(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(rightList->viewport(), &drop);
    // b started at x = 760, so reaching 1920 means it has crossed to the right monitor.
    EXPECT_TRUE(waitUntil([&] { return geometryOf(b).x() >= 1920; }))
        << "b stayed at " << geometryOf(b).x() << "," << geometryOf(b).y();
    // The saved entry must name the new display too, not just the window be there.
    EXPECT_EQ(entryTitled(workspace, b->title)->display(), tab->diagram()->displays()[1].ref);
}
