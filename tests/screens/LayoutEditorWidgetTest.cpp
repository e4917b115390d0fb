#include "ScreensWorld.h"

#include "layout_editor/DisplayFigure.h"
#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/LayoutDiagramView.h"
#include "layout_editor/LayoutTabView.h"
#include "model/Snapshot.h"

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <array>

namespace zenspan::screenstest {
namespace {

QCoro::Task<void> done() {
    co_return;
}

// The layout tab driven through synthetic pointer events and drops; the live side recorded.
class LayoutEditorWidgetTest : public ScreensWorld {
protected:
    void SetUp() override {
        ScreensWorld::SetUp();
        QObject::connect(&context(), &ModelContext::didSave, &context(), [this] { ++saves; });
    }

    // Mail and Notes on LEFT, Terminal on RIGHT.
    Workspace* threeWindows() {
        return addWorkspace(QStringLiteral("Work"), 0, {},
                            {layout(QStringLiteral("org.example.Mail"), QStringLiteral("Inbox"), 0, {0.1, 0.1, 0.3, 0.3}),
                             layout(QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), 0, {0.5, 0.5, 0.4, 0.4}),
                             layout(QStringLiteral("org.example.Terminal"), QStringLiteral("sh"), 1,
                                    {0.2, 0.2, 0.5, 0.5})});
    }

    std::unique_ptr<LayoutTabView> tab(Workspace* w, LayoutTabView::AppChooser chooser = {}) {
        auto t = std::make_unique<LayoutTabView>(w, *appState, *controller, context(), clock, std::move(chooser));
        LayoutTabView::Live live;
        live.needsActivation = [this](const QList<int>&, const Workspace&) { return needsActivation; };
        live.applyLayout = [this](QList<int> p, Workspace*) {
            applied.append({QStringLiteral("layout"), p});
            return done();
        };
        live.applyLayoutActivating = [this](QList<int> p, Workspace*) {
            applied.append({QStringLiteral("activating"), p});
            return done();
        };
        live.refreshOutsideWindows = [this](Workspace*) {
            applied.append({QStringLiteral("outside"), {}});
            return done();
        };
        live.appIsActive = [] { return true; };
        live.bringToFront = [this] { applied.append({QStringLiteral("front"), {}}); };
        t->setLive(live);
        t->resize(1000, 800);
        t->show();
        settle();
        saves = 0;
        return t;
    }

    static DisplayFigure* figure(LayoutTabView& t, int i) { return t.diagram()->figures().at(i); }
    static const LayoutDiagram::Window& window(LayoutTabView& t, int box, int id) {
        for (const auto& w : figure(t, box)->display().windows)
            if (w.id == id)
                return w;
        throw std::runtime_error("no such window");
    }

    static void mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::KeyboardModifiers modifiers = {}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, modifiers);
        QApplication::sendEvent(target, &event);
    }
    // Press, move in two steps, release, all on `area` (which keeps the pointer while pressed).
    static void drag(QWidget* area, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        mouse(area, QEvent::MouseMove, from, modifiers);
        mouse(area, QEvent::MouseButtonPress, from, modifiers);
        mouse(area, QEvent::MouseMove, from + (to - from) / 2, modifiers);
        mouse(area, QEvent::MouseMove, to, modifiers);
        mouse(area, QEvent::MouseButtonRelease, to, modifiers);
    }

    WindowEntry* entry(Workspace* w, int position) { return w->windowsInOrder().at(position); }

    int saves = 0;
    bool needsActivation = false;
    QList<QPair<QString, QList<int>>> applied;
};

TEST_F(LayoutEditorWidgetTest, DraggingATileMovesItWithSnappingAndSavesOnce) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    ASSERT_FALSE(t->isShowingEmptyState());
    ASSERT_EQ(t->diagram()->figures().size(), 2);
    ScreenArea* area = figure(*t, 0)->screenArea();
    const QSizeF size = area->tileArea().size();
    const QPointF start = area->tileRect(window(*t, 0, 0)).center();

    // 50 points right: x lands near 0.24 and snaps to the quarter line.
    drag(area, start, start + QPointF(50, 0));
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.25, 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitY(), 0.1, 1e-9);
    EXPECT_EQ(entry(w, 0)->display(), display(0).ref);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots().first()->title(), std::optional<QString>(QStringLiteral("Layout edited")));
    // Inactive: nothing applied live.
    settle();
    EXPECT_TRUE(applied.isEmpty());

    // Shift moves freely: exactly the pointer's translation.
    settle();
    const QPointF again = area->tileRect(window(*t, 0, 0)).center();
    drag(area, again, again + QPointF(-20, 10), Qt::ShiftModifier);
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.25 - 20 / size.width(), 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitY(), 0.1 + 10 / size.height(), 1e-9);
}

TEST_F(LayoutEditorWidgetTest, ACornerHandleResizesTheTile) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    ScreenArea* area = figure(*t, 0)->screenArea();
    const QSizeF size = area->tileArea().size();
    const QRectF tile = area->tileRect(window(*t, 0, 0));
    // Hover shows the handles; the bottom-right one sits 2 points inside the corner.
    const QPointF handle = tile.bottomRight() + QPointF(-2, -2);
    drag(area, handle, handle + QPointF(20, 10));
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.1, 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitY(), 0.1, 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitWidth(), 0.3 + 20 / size.width(), 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitHeight(), 0.3 + 10 / size.height(), 1e-9);
    EXPECT_EQ(saves, 1);
}

TEST_F(LayoutEditorWidgetTest, DroppingATileOnAnotherDisplayMovesTheWindowThere) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    ScreenArea* left = figure(*t, 0)->screenArea();
    ScreenArea* right = figure(*t, 1)->screenArea();
    const QPointF start = left->tileRect(window(*t, 0, 0)).center();
    const QPointF target = left->mapFromGlobal(right->mapToGlobal(right->tileArea().center()));

    mouse(left, QEvent::MouseMove, start);
    mouse(left, QEvent::MouseButtonPress, start);
    mouse(left, QEvent::MouseMove, start + QPointF(10, 0));
    mouse(left, QEvent::MouseMove, target);
    const auto ghost = t->diagram()->ghost();
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->displayID, figure(*t, 1)->display().id);
    EXPECT_GE(ghost->tile.width(), 4);
    mouse(left, QEvent::MouseButtonRelease, target);
    EXPECT_FALSE(t->diagram()->ghost());

    EXPECT_EQ(entry(w, 0)->display(), display(1).ref);
    // Centred under the pointer with its own size.
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.35, 0.01);
    EXPECT_NEAR(entry(w, 0)->unitY(), 0.35, 0.01);
    EXPECT_NEAR(entry(w, 0)->unitWidth(), 0.3, 1e-9);
    EXPECT_EQ(saves, 1);
    settle();
    EXPECT_EQ(figure(*t, 1)->display().windows.size(), 2);
}

TEST_F(LayoutEditorWidgetTest, ListRowsReorderInTheirListAndMoveIntoAnother) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    DisplayWindowList* left = figure(*t, 0)->windowList();
    DisplayWindowList* right = figure(*t, 1)->windowList();
    ASSERT_TRUE(left && right);
    ASSERT_EQ(left->height(), DisplayWindowList::listHeight(2));
    const auto drop = [](DisplayWindowList* list, const QString& text, QPoint pos) {
        QMimeData data;
        data.setText(text);
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(pos, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QDropEvent event(QPointF(pos), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &event);
    };

    // Notes (second row of LEFT) dropped below Terminal in RIGHT's list.
    const QRect terminalRow = right->visualRect(right->model()->index(0, 0));
    drop(right, left->payload(1), terminalRow.center() + QPoint(0, 4));
    EXPECT_EQ(saves, 0);  // handed to the next turn of the event loop
    settle();
    EXPECT_EQ(saves, 1);
    WindowEntry* notes = nullptr;
    for (WindowEntry* e : w->windows())
        if (e->bundleID() == QStringLiteral("org.example.Notes"))
            notes = e;
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->display(), display(1).ref);
    EXPECT_EQ(notes->frame(), (UnitRect{0.5, 0.5, 0.4, 0.4}));
    EXPECT_EQ(notes->order(), 2);  // behind Terminal
    EXPECT_EQ(w->snapshots().size(), 1);  // both commits in one snapshot

    // Within a list: Notes dropped above Terminal comes to the front.
    settle();
    right = figure(*t, 1)->windowList();
    ASSERT_EQ(right->windows().size(), 2);
    saves = 0;
    drop(right, right->payload(1), right->visualRect(right->model()->index(0, 0)).topLeft() + QPoint(4, 2));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(notes->order(), 1);
    EXPECT_EQ(w->windowsInOrder().at(2)->bundleID(), QStringLiteral("org.example.Terminal"));
}

TEST_F(LayoutEditorWidgetTest, ARowRemovedWithItsCrossComesBackWithUndo) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    DisplayWindowList* left = figure(*t, 0)->windowList();
    ASSERT_EQ(left->windows().size(), 2);
    EXPECT_FALSE(shown(t.get(), "undoRemovalBar"));
    // The × of the second row (Notes) removes Notes, and only it.
    const QPoint cross = left->removeButtonRect(1).center();
    mouse(left->viewport(), QEvent::MouseMove, cross);
    mouse(left->viewport(), QEvent::MouseButtonPress, cross);
    mouse(left->viewport(), QEvent::MouseButtonRelease, cross);
    settle();
    QStringList apps;
    for (WindowEntry* e : w->windowsInOrder())
        apps.append(e->bundleID());
    EXPECT_EQ(apps, (QStringList{"org.example.Mail", "org.example.Terminal"}));
    EXPECT_TRUE(shown(t.get(), "undoRemovalBar"));
    EXPECT_EQ(text(t.get(), "undoRemovalText"), QStringLiteral("Notes removed from the layout."));

    // Undo puts it back where it was, frame, display, title and launch profile with it.
    child<QPushButton>(t.get(), "undoRemovalButton")->click();
    settle();
    apps.clear();
    for (WindowEntry* e : w->windowsInOrder())
        apps.append(e->bundleID());
    EXPECT_EQ(apps, (QStringList{"org.example.Mail", "org.example.Notes", "org.example.Terminal"}));
    WindowEntry* notes = entry(w, 1);
    EXPECT_EQ(notes->title(), QStringLiteral("Notes"));
    EXPECT_EQ(notes->frame(), (UnitRect{0.5, 0.5, 0.4, 0.4}));
    EXPECT_EQ(notes->display(), display(0).ref);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_FALSE(shown(t.get(), "undoRemovalBar"));
    EXPECT_EQ(figure(*t, 0)->windowList()->windows().size(), 2);
    EXPECT_FALSE(t->canUndoRemoval());

    // Another edit after a removal ends the chance to undo it.
    t->removeWindow(figure(*t, 0)->display().windows.first());
    EXPECT_TRUE(t->canUndoRemoval());
    t->raiseWindow(figure(*t, 0)->display().windows.first());
    EXPECT_FALSE(t->canUndoRemoval());
    EXPECT_FALSE(shown(t.get(), "undoRemovalBar"));
}

TEST_F(LayoutEditorWidgetTest, TilesWorkFromTheKeyboard) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    QApplication::setActiveWindow(t.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
    ScreenArea* area = figure(*t, 0)->screenArea();
    const int mail = window(*t, 0, 0).id;
    const int notes = window(*t, 0, 1).id;
    const auto frameIs = [](const UnitRect& a, const UnitRect& b) {
        return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.width - b.width) < 1e-9 &&
               std::abs(a.height - b.height) < 1e-9;
    };

    // Tab arrives at the frontmost tile and goes on front to back, then past the area.
    EXPECT_NE(area->focusPolicy() & Qt::TabFocus, 0);
    area->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(area->hasFocus());
    EXPECT_EQ(area->focusedID(), mail);
    QTest::keyClick(area, Qt::Key_Tab);
    EXPECT_EQ(area->focusedID(), notes);
    QTest::keyClick(area, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(area->focusedID(), mail);

    // An arrow moves Mail (0.1 … 0.4 across) until an edge meets the next line: its right edge
    // onto Notes' left edge at 0.5. One commit, as a drag makes.
    QTest::keyClick(area, Qt::Key_Right);
    settle();
    EXPECT_TRUE(frameIs(entry(w, 0)->frame(), {0.2, 0.1, 0.3, 0.3}));
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(w->snapshots().size(), 1);
    EXPECT_EQ(w->snapshots().first()->title(), std::optional<QString>(QStringLiteral("Layout edited")));

    // Shift+arrow resizes: the bottom edge from 0.4 to the next line, 0.5.
    QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
    settle();
    EXPECT_TRUE(frameIs(entry(w, 0)->frame(), {0.2, 0.1, 0.3, 0.4}));
    EXPECT_EQ(saves, 2);

    // A held key steps on each repeat and commits once, when it is let go; Alt steps freely.
    QTest::keyPress(area, Qt::Key_Left, Qt::AltModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier, QString(), true);
    QApplication::sendEvent(area, &repeat);
    EXPECT_EQ(saves, 2);
    QTest::keyRelease(area, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.18, 1e-9);
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(area->focusedID(), window(*t, 0, 0).id);

    // Delete removes it as the × does, with the same Undo.
    QTest::keyClick(area, Qt::Key_Delete);
    settle();
    ASSERT_EQ(w->windowsInOrder().size(), 2);
    EXPECT_EQ(entry(w, 0)->bundleID(), QStringLiteral("org.example.Notes"));
    EXPECT_TRUE(shown(t.get(), "undoRemovalBar"));
    EXPECT_TRUE(area->hasFocus());
    EXPECT_EQ(area->focusedID(), window(*t, 0, 0).id);   // the tile now in its place: Notes
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    settle();
    ASSERT_EQ(w->windowsInOrder().size(), 3);
    EXPECT_EQ(entry(w, 0)->bundleID(), QStringLiteral("org.example.Mail"));
    EXPECT_NEAR(entry(w, 0)->unitX(), 0.18, 1e-9);
    EXPECT_NEAR(entry(w, 0)->unitHeight(), 0.4, 1e-9);

    // Return brings the focused tile to the front, and the keyboard stays with it.
    QTest::keyClick(area, Qt::Key_Tab);
    ASSERT_EQ(area->focusedID(), window(*t, 0, 1).id);
    QTest::keyClick(area, Qt::Key_Return);
    settle();
    EXPECT_EQ(entry(w, 0)->bundleID(), QStringLiteral("org.example.Notes"));
    const auto focused = area->focusedID();
    ASSERT_TRUE(focused);
    EXPECT_EQ(area->display().windows.last().id, *focused);
}

// Ctrl+Z takes the keyboard's moves and resizes back one key release at a time, latest first.
TEST_F(LayoutEditorWidgetTest, CtrlZUndoesKeyboardMovesAndResizesOneKeyReleaseAtATime) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    QApplication::setActiveWindow(t.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
    ScreenArea* area = figure(*t, 0)->screenArea();
    area->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(area->focusedID(), window(*t, 0, 0).id);
    const auto frame = [&] {
        const UnitRect f = entry(w, 0)->frame();
        return std::array<double, 4>{f.x, f.y, f.width, f.height};
    };
    const auto near = [](const std::array<double, 4>& a, const std::array<double, 4>& b) {
        for (int i = 0; i < 4; ++i)
            if (std::abs(a[i] - b[i]) > 1e-9)
                return false;
        return true;
    };
    const std::array<double, 4> start = frame();
    QTest::keyClick(area, Qt::Key_Right);
    settle();
    const std::array<double, 4> moved = frame();
    QTest::keyClick(area, Qt::Key_Down, Qt::ShiftModifier);
    settle();
    const std::array<double, 4> resized = frame();
    // A held key: its repeats are one step.
    QTest::keyPress(area, Qt::Key_Left, Qt::AltModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier, QString(), true);
    QApplication::sendEvent(area, &repeat);
    QTest::keyRelease(area, Qt::Key_Left, Qt::AltModifier);
    settle();
    ASSERT_FALSE(near(frame(), resized));
    const int savesBefore = saves;

    for (const auto& expected : {resized, moved, start}) {
        QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(near(frame(), expected)) << frame()[0] << " " << frame()[3];
    }
    EXPECT_EQ(saves, savesBefore + 3);
    // Nothing more to undo.
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(near(frame(), start));
    EXPECT_EQ(saves, savesBefore + 3);
}

TEST_F(LayoutEditorWidgetTest, ListRowsReorderMoveAndGoFromTheKeyboard) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    QApplication::setActiveWindow(t.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(t.get()));
    const auto bundleOf = [&](int position) { return entry(w, position)->bundleID().mid(12); };
    DisplayWindowList* left = figure(*t, 0)->windowList();
    EXPECT_NE(left->focusPolicy() & Qt::TabFocus, 0);
    left->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(left->hasFocus());
    ASSERT_EQ(left->currentIndex().row(), 0);
    // The keyboard's row lights up its tile.
    EXPECT_EQ(figure(*t, 0)->screenArea()->hoveredID(), left->windows().at(0).id);
    QTest::keyClick(left, Qt::Key_Down);
    EXPECT_EQ(figure(*t, 0)->screenArea()->hoveredID(), left->windows().at(1).id);

    // Alt+Up brings Notes in front of Mail; the keyboard stays on Notes.
    QTest::keyClick(left, Qt::Key_Up, Qt::AltModifier);
    settle();
    EXPECT_EQ(bundleOf(0), QStringLiteral("Notes"));
    EXPECT_EQ(bundleOf(1), QStringLiteral("Mail"));
    EXPECT_EQ(saves, 1);
    left = figure(*t, 0)->windowList();
    EXPECT_EQ(left->currentIndex().row(), 0);
    EXPECT_TRUE(left->hasFocus());

    // Alt+Right moves it to the top of the display on the right, whose list takes the keyboard.
    QTest::keyClick(left, Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(entry(w, 0)->bundleID(), QStringLiteral("org.example.Notes"));
    EXPECT_EQ(entry(w, 0)->display(), display(1).ref);
    DisplayWindowList* right = figure(*t, 1)->windowList();
    ASSERT_EQ(right->windows().size(), 2);
    EXPECT_TRUE(right->hasFocus());
    EXPECT_EQ(right->currentIndex().row(), 0);
    EXPECT_EQ(right->windows().at(0).appName, entry(w, 0)->appName());
    // There is nothing further right.
    saves = 0;
    QTest::keyClick(right, Qt::Key_Right, Qt::AltModifier);
    settle();
    EXPECT_EQ(saves, 0);

    // The menu key lists the row's actions, each with its key; "Move to" takes it back.
    QTest::keyClick(right, Qt::Key_Menu);
    auto* menu = right->findChild<QMenu*>(QStringLiteral("windowRowMenu"));
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts.append(a->text() + QLatin1Char('|') + a->shortcut().toString());
    EXPECT_EQ(texts, (QStringList{"Move &Up|Alt+Up", "Move &Down|Alt+Down",
                                  QStringLiteral("Move &to “%1”|Alt+Left").arg(display(0).ref.name),
                                  "&Remove from the Layout|Del"}));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("moveRowToDisplay"))->trigger();
    menu->close();
    settle();
    EXPECT_EQ(entry(w, 0)->display(), display(0).ref);
    // (The window's focus: the offscreen platform leaves no window active after a popup.)
    EXPECT_EQ(t->focusWidget(), figure(*t, 0)->windowList());

    // Delete removes the row, with the same Undo as its ×.
    QTest::keyClick(figure(*t, 0)->windowList(), Qt::Key_Delete);
    settle();
    EXPECT_EQ(w->windowsInOrder().size(), 2);
    EXPECT_TRUE(shown(t.get(), "undoRemovalBar"));
    EXPECT_EQ(text(t.get(), "undoRemovalText"), QStringLiteral("Notes removed from the layout."));
}

TEST_F(LayoutEditorWidgetTest, RowsStayUnderThePointerWhenTheLaunchedWindowIsRecorded) {
    Workspace* w = threeWindows();
    auto t = tab(w, [](QWidget*, const QString&, std::function<void(QStringList)> completion) {
        completion({QStringLiteral("org.example.New")});
    });
    appState->setActiveWorkspaceID(w->id());
    settle();
    figure(*t, 0)->findChild<QAbstractButton*>(QStringLiteral("addAppButton"))->click();
    settle();
    const auto rows = [&t] {
        QStringList names;
        for (const auto& row : figure(*t, 0)->windowList()->windows())
            names.append(row.appName);
        return names;
    };
    ASSERT_EQ(rows(), (QStringList{"org.example.New", "Mail", "Notes"}));
    DisplayWindowList* left = figure(*t, 0)->windowList();
    const QPoint notesCross = left->removeButtonRect(2).center();
    mouse(left->viewport(), QEvent::MouseMove, notesCross);

    // The launch wait ends: the new window is paired with its entry (it gets its title) and
    // the live stacking, recorded, puts it behind Mail and Notes.
    const auto restack = [w](const QStringList& frontToBack) {
        for (WindowEntry* e : w->windows())
            e->setOrder(int(frontToBack.indexOf(e->bundleID().section(QLatin1Char('.'), -1))));
    };
    entry(w, 0)->setTitle(QStringLiteral("~/src"));
    restack({"Mail", "Notes", "New", "Terminal"});
    ASSERT_TRUE(context().save().ok());
    settle();
    ASSERT_EQ(figure(*t, 0)->windowList(), left);
    EXPECT_EQ(rows(), (QStringList{"org.example.New", "Mail", "Notes"}));
    EXPECT_EQ(left->windows().first().title, QStringLiteral("~/src"));

    // The × under the pointer removes the row drawn there, Notes, and only it.
    mouse(left->viewport(), QEvent::MouseButtonPress, notesCross);
    mouse(left->viewport(), QEvent::MouseButtonRelease, notesCross);
    settle();
    QStringList apps;
    for (WindowEntry* e : w->windowsInOrder())
        apps.append(e->bundleID().section(QLatin1Char('.'), -1));
    EXPECT_EQ(apps, (QStringList{"Mail", "New", "Terminal"}));
    EXPECT_EQ(rows(), (QStringList{"Mail", "org.example.New"}));

    // A new order held back while the pointer is over the list shows once it leaves.
    restack({"New", "Mail", "Terminal"});
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(rows(), (QStringList{"Mail", "org.example.New"}));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(figure(*t, 0)->windowList(), &leave);
    EXPECT_EQ(rows(), (QStringList{"org.example.New", "Mail"}));
}

TEST_F(LayoutEditorWidgetTest, ActiveWorkspaceAppliesEditsLive) {
    WindowLayout tab0 = layout(QStringLiteral("org.example.Safari"), QStringLiteral("a"), 0, {0.1, 0.1, 0.5, 0.5});
    tab0.tab = SavedTab{2, 0, false};
    WindowLayout tab1 = tab0;
    tab1.tab = SavedTab{2, 1, true};
    WindowLayout tab2 = tab0;
    tab2.tab = SavedTab{2, 2, false};
    Workspace* w = addWorkspace(QStringLiteral("Web"), 0, {},
                                {layout(QStringLiteral("org.example.Mail"), QStringLiteral("Inbox"), 0,
                                        {0.6, 0.6, 0.3, 0.3}),
                                 tab0, tab1, tab2});
    auto t = tab(w, [](QWidget*, const QString& prompt, std::function<void(QStringList)> completion) {
        EXPECT_EQ(prompt, QStringLiteral("Add"));
        completion({QStringLiteral("org.example.A"), QStringLiteral("org.example.B"), QStringLiteral("org.example.A")});
    });
    const QString inactiveHint = t->hintText();
    appState->setActiveWorkspaceID(w->id());
    settle();
    EXPECT_NE(t->hintText(), inactiveHint);
    EXPECT_TRUE(t->findChild<QLabel*>(QStringLiteral("layoutHint"))->text().endsWith(QStringLiteral("follow right away.")));

    // A click on the tab group's tile raises its three windows.
    ScreenArea* area = figure(*t, 0)->screenArea();
    const auto& group = window(*t, 0, 1);
    ASSERT_EQ(group.tabCount, 3);
    const QPointF p = area->tileRect(group).center();
    mouse(area, QEvent::MouseMove, p);
    mouse(area, QEvent::MouseButtonPress, p);
    mouse(area, QEvent::MouseButtonRelease, p);
    settle();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], qMakePair(QStringLiteral("layout"), QList<int>{0, 1, 2}));

    // Adding two applications (the chooser's duplicate counted once) applies the new entries.
    applied.clear();
    auto* add = figure(*t, 0)->findChild<QAbstractButton*>(QStringLiteral("addAppButton"));
    ASSERT_TRUE(add);
    add->click();
    settle();
    EXPECT_EQ(w->windows().size(), 6);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], qMakePair(QStringLiteral("activating"), QList<int>{0, 1}));
    EXPECT_EQ(entry(w, 0)->appName(), QStringLiteral("org.example.B"));

    // Removing recomputes the outside windows and moves nothing.
    applied.clear();
    settle();
    t->removeWindow(window(*t, 0, 0));
    settle();
    EXPECT_EQ(w->windows().size(), 5);
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0].first, QStringLiteral("outside"));

    // An application that needs activation gets the whole display, then Zenspan comes back.
    applied.clear();
    needsActivation = true;
    settle();
    const auto& mail = window(*t, 0, 2);
    t->applyEdit(mail, UnitRect{0.5, 0.5, 0.3, 0.3}, display(0).ref);
    settle();
    ASSERT_EQ(applied.size(), 2);
    EXPECT_EQ(applied[0].first, QStringLiteral("layout"));
    EXPECT_EQ(applied[0].second.size(), 5);
    EXPECT_EQ(applied[1].first, QStringLiteral("front"));
}

TEST_F(LayoutEditorWidgetTest, AddingAnApplicationWithSavedWindowsAppliesThemTogetherWithTheNewOne) {
    // The existing Terminal window goes with the new Terminal entry, so that the live terminal
    // stays with its own entry and a new window is opened for the added one; a new application
    // goes alone.
    Workspace* w = threeWindows();
    auto t = tab(w, [](QWidget*, const QString&, std::function<void(QStringList)> completion) {
        completion({QStringLiteral("org.example.Terminal"), QStringLiteral("org.example.New")});
    });
    appState->setActiveWorkspaceID(w->id());
    settle();
    auto* add = figure(*t, 1)->findChild<QAbstractButton*>(QStringLiteral("addAppButton"));
    ASSERT_TRUE(add);
    add->click();
    settle();
    QStringList order;
    for (const WindowEntry* e : w->windowsInOrder())
        order.append(e->bundleID().section(QLatin1Char('.'), -1));
    EXPECT_EQ(order, (QStringList{"New", "Terminal", "Mail", "Notes", "Terminal"}));
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], qMakePair(QStringLiteral("activating"), QList<int>{0, 1, 4}));
    // Still one launch profile per application.
    QStringList profiles;
    for (const LaunchProfile* p : w->launchProfilesInOrder())
        profiles.append(p->bundleID());
    EXPECT_EQ(profiles.count(QStringLiteral("org.example.Terminal")), 1);
}

TEST_F(LayoutEditorWidgetTest, ReorderingRaisesOnlyTheRowsThatMovedForward) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    appState->setActiveWorkspaceID(w->id());
    settle();
    const QList<QList<int>> left = figure(*t, 0)->display().rowSources();
    ASSERT_EQ(left, (QList<QList<int>>{{0}, {1}}));
    // The same order: nothing to raise.
    t->reorderWindows(left, t->shownDisplays());
    settle();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_EQ(saves, 1);
    // Notes in front of Mail: only Notes is raised, now at position 0.
    t->reorderWindows({{1}, {0}}, t->shownDisplays());
    settle();
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied[0], qMakePair(QStringLiteral("layout"), QList<int>{0}));
    EXPECT_EQ(entry(w, 0)->bundleID(), QStringLiteral("org.example.Notes"));
    EXPECT_EQ(entry(w, 2)->bundleID(), QStringLiteral("org.example.Terminal"));
}

TEST_F(LayoutEditorWidgetTest, ALiveApplicationForAWorkspaceDeletedMeanwhileDoesNothing) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    appState->setActiveWorkspaceID(w->id());
    settle();
    const auto mail = window(*t, 0, 0);
    t->applyEdit(mail, UnitRect{0.5, 0.5, 0.3, 0.3}, display(0).ref);
    // The task starts on the next turn of the event loop; the workspace is gone by then.
    deleteWorkspace(w);
    settle();
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_TRUE(t->isShowingEmptyState());
}

TEST_F(LayoutEditorWidgetTest, AddedApplicationsAreNamedByTheirInstalledNameWithoutDotApp) {
    Workspace* w = threeWindows();
    auto t = tab(w);
    t->setAppNameLookup([](const QString& bundleID) -> std::optional<QString> {
        if (bundleID == QStringLiteral("org.example.A"))
            return QStringLiteral("Sketch.app Pro.app");
        return std::nullopt;
    });
    t->addApps({QStringLiteral("org.example.A"), QStringLiteral("org.example.Unknown")}, display(1).ref);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(entry(w, 1)->appName(), QStringLiteral("Sketch Pro"));
    EXPECT_EQ(entry(w, 0)->appName(), QStringLiteral("org.example.Unknown"));
    EXPECT_EQ(entry(w, 0)->display(), display(1).ref);
    EXPECT_EQ(w->snapshots().size(), 1);
    // Inactive: nothing applied.
    settle();
    EXPECT_TRUE(applied.isEmpty());
    // A cancelled chooser adds nothing.
    t->addApps({}, display(1).ref);
    EXPECT_EQ(w->windows().size(), 5);
}

TEST_F(LayoutEditorWidgetTest, EmptyStateUntilADisplayIsKnown) {
    appState->setConnectedDisplays({});
    Workspace* w = addWorkspace(QStringLiteral("Apps only"), 0, {QStringLiteral("Mail")});
    auto t = tab(w);
    EXPECT_TRUE(t->isShowingEmptyState());
    EXPECT_TRUE(t->findChild<QWidget*>(QStringLiteral("layoutEmptyState"))->isVisible());
    appState->setConnectedDisplays(dependencies->displays().currentDisplays());
    settle();
    EXPECT_FALSE(t->isShowingEmptyState());
    ASSERT_EQ(t->diagram()->figures().size(), 2);
    // Empty boxes take rows from other lists; no add button without a chooser.
    EXPECT_TRUE(figure(*t, 0)->dropZone());
    EXPECT_FALSE(figure(*t, 0)->findChild<QAbstractButton*>(QStringLiteral("addAppButton")));
    EXPECT_EQ(figure(*t, 0)->captionText(), QStringLiteral("LEFT · 1920 × 1200 — main"));
}

// A workspace too large to rebuild in one go is read in slices and built off the GUI thread; a
// change that comes while that runs is shown too, never the state the build began with.
TEST_F(LayoutEditorWidgetTest, ALargeWorkspaceShowsEveryChangeMadeWhileItsBoxesWereBuilt) {
    QList<WindowLayout> saved;
    for (int i = 0; i <= LayoutTabView::largeWorkspace; ++i)
        saved.append(layout(QStringLiteral("org.example.Mail"), QStringLiteral("Mail %1").arg(i), i % 2,
                            {0.1, 0.1, 0.3, 0.3}));
    Workspace* w = addWorkspace(QStringLiteral("Large"), 0, {}, saved);
    auto t = tab(w);
    const auto shownWindows = [&] {
        qsizetype n = 0;
        for (const LayoutTabView::Display& d : t->diagram()->displays())
            n += d.windows.size();
        return n;
    };
    ASSERT_EQ(shownWindows(), saved.size());

    const auto waitForTheBuild = [&] {
        return QTest::qWaitFor([&] { return !t->isBuilding(); }, 20000);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a window added", [&] { w->addWindow(new WindowEntry(layout(QStringLiteral("org.example.Notes"),
                                                                     QStringLiteral("Late"), 1, {0.5, 0.5, 0.4, 0.4}),
                                                              int(w->windows().size()))); }},
        {"a title changed", [&] { entry(w, 7)->setTitle(QStringLiteral("Renamed meanwhile")); }},
        {"a window removed", [&] { context().remove(entry(w, 3)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A first change starts a build; the case's change comes once it has begun.
        entry(w, 0)->setTitle(QStringLiteral("Start %1").arg(c.what));
        ASSERT_TRUE(QTest::qWaitFor([&] { return t->isBuilding(); }, 5000));
        QCoreApplication::processEvents();
        ASSERT_TRUE(t->isBuilding());
        c.change();
        ASSERT_TRUE(waitForTheBuild());
        settle();
        ASSERT_TRUE(waitForTheBuild());
        EXPECT_EQ(t->shownDisplays(), t->displayDiagrams());
        EXPECT_EQ(t->diagram()->displays(), t->shownDisplays());
        EXPECT_EQ(shownWindows(), w->windows().size());
    }
}

} // namespace
} // namespace zenspan::screenstest
