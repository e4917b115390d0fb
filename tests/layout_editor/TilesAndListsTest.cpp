/*
 * Drives the tiles, the window lists and the whole display figure with synthetic events and checks
 * what they report through their action callbacks. A press on a tile becomes either a click, which
 * raises the window, or a drag, which reports its progress and ends in an edit. Rows dropped on a
 * list are told apart by the display id in their payload: own rows are reordered at once, others
 * are handed over on a later turn of the event loop. Tests that depend on such delayed work
 * therefore let the loop run before they look at the results, and a manual clock stands in for
 * waiting.
 */
#include "layout_editor/DisplayFigure.h"
#include "layout_editor/DisplayWindowList.h"
#include "layout_editor/WindowTile.h"

#include "support/Localization.h"
#include "support/ManualClock.h"
#include "widgets/PlainText.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTextDocument>
#include <QToolTip>
#include <chrono>

namespace zenspan {
namespace {

using namespace std::chrono_literals;
using LayoutDiagram::Window;

// The position label is fixed and does not follow from the frame, so texts can be compared without
// depending on how labels are worked out.
Window win(int id, UnitRect frame, QList<int> sources, const QString& title = {}) {
    Window w;
    w.id = id;
    w.appName = QStringLiteral("App %1").arg(id);
    w.title = title;
    w.frame = frame;
    w.positionLabel = QStringLiteral("left 50%");
    w.sources = std::move(sources);
    return w;
}

// Runs what was queued for a later turn of the event loop. Several passes leave room for queued
// work that queues more.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void mouse(QWidget* target, QEvent::Type type, QPointF pos) {
    // Qt distinguishes the button that caused an event from those held down after it. A move has
    // no causing button, and after a release nothing is held. Moves report the left button as held
    // even without a press before them, so hover tests send that state too.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    // Delivery is direct, so the handlers have run when this returns; only work they postpone
    // needs settling.
    QApplication::sendEvent(target, &event);
}

class TilesAndListsTest : public ::testing::Test {
protected:
    void SetUp() override { installTranslations(); }
};

TEST_F(TilesAndListsTest, TileLinesColoursAndTexts) {
    Window w = win(0, {}, {0}, QStringLiteral("Report"));
    // Each text line needs enough room: a tile 39 wide shows none however tall it is, and 40 of
    // height is not enough for all three. A missing title also drops its line, whatever the size.
    EXPECT_EQ(WindowTile::lines(39, 100, w), (WindowTile::Lines{false, false, false}));
    EXPECT_EQ(WindowTile::lines(60, 40, w), (WindowTile::Lines{true, true, false}));
    EXPECT_EQ(WindowTile::lines(80, 56, w), (WindowTile::Lines{true, true, true}));
    w.title.clear();
    EXPECT_FALSE(WindowTile::lines(80, 56, w).title);
    EXPECT_EQ(WindowTile::helpText(w), QStringLiteral("App 0"));
    EXPECT_EQ(WindowTile::positionText(w), QStringLiteral("left 50%"));
    w.tabCount = 3;
    // The tab count is added only for a group; a single window shows the bare label.
    EXPECT_EQ(WindowTile::positionText(w), QStringLiteral("left 50% · 3 tabs"));
    EXPECT_EQ(WindowTile::appColor(7), WorkspaceColor(WorkspaceColor::graphite));
    EXPECT_EQ(WindowTile::appColor(5), WorkspaceColor(WorkspaceColor::blue));
    EXPECT_EQ(WindowTile::appColor(1), WorkspaceColor(WorkspaceColor::orange));
}

TEST_F(TilesAndListsTest, ListMovesRowsAsThePlatformMoveDoesAndReceivesDrops) {
    const QList<Window> rows{win(2, {}, {0}), win(1, {}, {1, 2}), win(0, {}, {3})};
    using Rows = DisplayWindowList::Rows;
    // The target index counts the gaps between rows before the dragged row is taken out. Moving
    // row 0 to gap 2 therefore puts it behind row 1 and not behind row 2; gap 3 is the end of the
    // list.
    EXPECT_EQ(DisplayWindowList::movedRows(rows, 0, 2), (Rows{{1, 2}, {0}, {3}}));
    EXPECT_EQ(DisplayWindowList::movedRows(rows, 2, 0), (Rows{{3}, {0}, {1, 2}}));
    EXPECT_EQ(DisplayWindowList::movedRows(rows, 1, 1), (Rows{{0}, {1, 2}, {3}}));
    EXPECT_EQ(DisplayWindowList::movedRows(rows, 0, 3), (Rows{{1, 2}, {3}, {0}}));
    EXPECT_EQ(DisplayWindowList::listHeight(5), 144);

    QList<Rows> reordered;
    QList<QPair<QList<int>, int>> movedIn;
    DisplayWindowList::Actions actions;
    actions.reorder = [&](const Rows& r) { reordered.append(r); };
    actions.moveIn = [&](const QList<int>& r, int at) { movedIn.append({r, at}); };
    DisplayWindowList list(rows, QStringLiteral("D"), actions);
    EXPECT_EQ(list.payload(1), QStringLiteral("zenspan-layout-row|D|1,2"));
    // Own rows reorder at once; other lists' rows move in on the next turn.
    EXPECT_TRUE(list.receiveDrop(list.payload(2), 0));
    ASSERT_EQ(reordered.size(), 1);
    EXPECT_EQ(reordered[0], (Rows{{3}, {0}, {1, 2}}));
    // The display id here is "Other|1|2x3", as only the last bar separates the positions. The call
    // already reports success, although the move itself waits for the next turn.
    EXPECT_TRUE(list.receiveDrop(QStringLiteral("zenspan-layout-row|Other|1|2x3|7"), 1));
    EXPECT_TRUE(movedIn.isEmpty());
    settle();
    ASSERT_EQ(movedIn.size(), 1);
    EXPECT_EQ(movedIn[0], qMakePair(QList<int>{7}, 1));
    EXPECT_FALSE(list.receiveDrop(QStringLiteral("something else"), 0));

    // Without moveIn, drops from elsewhere change nothing.
    DisplayWindowList::Actions noMove;
    // Reordering stays possible here, which shows that the refusal comes from the missing callback
    // alone.
    noMove.reorder = actions.reorder;
    DisplayWindowList plain(rows, QStringLiteral("E"), noMove);
    EXPECT_FALSE(plain.receiveDrop(QStringLiteral("zenspan-layout-row|D|1"), 0));

    // The empty zone takes other displays' rows at index 0 and ignores its own.
    EmptyListDropZone zone(QStringLiteral("Z"), [&](const QList<int>& r, int at) { movedIn.append({r, at}); });
    EXPECT_FALSE(zone.receiveDrop(QStringLiteral("zenspan-layout-row|Z|4")));
    EXPECT_TRUE(zone.receiveDrop(QStringLiteral("zenspan-layout-row|D|4,5")));
    settle();
    ASSERT_EQ(movedIn.size(), 2);
    EXPECT_EQ(movedIn[1], qMakePair(QList<int>{4, 5}, 0));
}

TEST_F(TilesAndListsTest, AGestureEndingWhereItStartedStillCommitsAndThePreviewEndsAfterTwoSeconds) {
    // The area keeps a pointer to the clock, so the clock is declared first and outlives it. The
    // callbacks write to the call list by reference, which puts the same condition on that list.
    ManualClock clock;
    QStringList calls;
    DisplayFigureActions actions;
    actions.edit = [&](const Window& w, const UnitRect& r, std::optional<QPointF> at) {
        calls.append(QStringLiteral("edit %1 %2 %3").arg(w.id).arg(r.x).arg(at ? "at" : "none"));
    };
    actions.drag = [&](const Window&, std::optional<QPointF> at) {
        calls.append(at ? QStringLiteral("drag") : QStringLiteral("drag none"));
    };
    actions.raise = [&](const Window& w) { calls.append(QStringLiteral("raise %1").arg(w.id)); };
    ScreenArea area(actions, &clock, nullptr);
    LayoutDiagram::Display d;
    d.id = QStringLiteral("D");
    d.isConnected = true;
    d.windows = {win(0, {0.1, 0.1, 0.4, 0.4}, {0})};
    area.setDisplay(d);
    area.resize(412, 212);  // a tile area of 400 x 200
    area.show();

    // The start is the tile's centre as the widget computes it, so the press hits the tile
    // whatever the margins are.
    const QPointF start = area.tileRect(d.windows[0]).center();
    mouse(&area, QEvent::MouseMove, start);
    mouse(&area, QEvent::MouseButtonPress, start);
    // The first move goes far enough to turn the press into a drag. The second returns to the
    // start, so the gesture ends as a drag without any change and not as a click.
    mouse(&area, QEvent::MouseMove, start + QPointF(40, 0));
    mouse(&area, QEvent::MouseMove, start);
    mouse(&area, QEvent::MouseButtonRelease, start);
    ASSERT_GE(calls.size(), 3);
    // The end of the drag is reported before the edit, so a receiver has cleared its drag state
    // when the edit arrives. The edit still carries a pointer position, since the drop may lie on
    // another display.
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"drag none", "edit 0 0.1 at"}));
    EXPECT_FALSE(area.preview(0));

    // A real move keeps its preview for two seconds (or until the saved frame changes).
    calls.clear();
    mouse(&area, QEvent::MouseButtonPress, start);
    // The move totals 40 points on a tile area 400 wide, which is 0.1, so x goes from 0.1 to 0.2.
    mouse(&area, QEvent::MouseMove, start + QPointF(20, 0));
    mouse(&area, QEvent::MouseMove, start + QPointF(40, 0));
    mouse(&area, QEvent::MouseButtonRelease, start + QPointF(40, 0));
    ASSERT_TRUE(area.preview(0));
    EXPECT_NEAR(area.preview(0)->x, 0.2, 1e-9);
    settle();
    // The saved frame never changes in this test, so only time can end the preview: it is still
    // there after 1900 ms and gone at exactly 2000 ms.
    clock.advance(1900ms);
    settle();
    EXPECT_TRUE(area.preview(0));
    clock.advance(100ms);
    settle();
    EXPECT_FALSE(area.preview(0));

    // A press that does not move is a click.
    calls.clear();
    mouse(&area, QEvent::MouseButtonPress, start);
    // One point in each direction is too little for a drag. The call list must hold the raise
    // alone, with no drag or edit before it.
    mouse(&area, QEvent::MouseMove, start + QPointF(1, 1));
    mouse(&area, QEvent::MouseButtonRelease, start + QPointF(1, 1));
    EXPECT_EQ(calls, QStringList{"raise 0"});

    // Each tile is one accessible button; pressing raises, removing does nothing without a
    // remove action.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&area);
    ASSERT_TRUE(element);
    ASSERT_EQ(element->childCount(), 1);
    QAccessibleInterface* tile = element->child(0);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), QStringLiteral("App 0, left 50%"));
    calls.clear();
    tile->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // No remove callback was set, so the action must be harmless: the list still holds just the
    // raise from the press.
    tile->actionInterface()->doAction(QStringLiteral("Remove from the layout"));
    EXPECT_EQ(calls, QStringList{"raise 0"});
}

TEST_F(TilesAndListsTest, HoverPrefersTheTopmostTileAndIsSharedWithTheList) {
    DisplayFigureActions actions;
    actions.reorder = [](const DisplayWindowList::Rows&) {};
    actions.bundleID = [](const Window&) { return QString(); };
    LayoutDiagram::Display d;
    d.id = QStringLiteral("D");
    d.isConnected = true;
    // The frames overlap between 0.25 and 0.5 in both directions. The sources run against the list
    // order, because the list here is back to front.
    d.windows = {win(0, {0, 0, 0.5, 0.5}, {1}), win(1, {0.25, 0.25, 0.5, 0.5}, {0})};
    DisplayFigure figure(d, QSizeF(412, 212), 212, actions, nullptr);
    figure.show();
    ScreenArea* area = figure.screenArea();
    ASSERT_TRUE(figure.windowList());
    // Over the overlap: the later (topmost) window, in the list too.
    mouse(area, QEvent::MouseMove, QPointF(6 + 150, 6 + 70));
    EXPECT_EQ(area->hoveredID(), 1);
    EXPECT_EQ(figure.windowList()->hoveredID(), 1);
    // The list's hover lights the tile.
    const QRect second = figure.windowList()->visualRect(figure.windowList()->model()->index(1, 0));
    mouse(figure.windowList()->viewport(), QEvent::MouseMove, second.center());
    EXPECT_EQ(figure.windowList()->hoveredID(), 0);
    EXPECT_EQ(area->hoveredID(), 0);
    // Without an edit action the tiles take no gestures (no click raise).
    EXPECT_FALSE(area->isEditable());
}

TEST_F(TilesAndListsTest, AWindowTitleWithMarkupIsShownAsWrittenInTheTileHelp) {
    const QString title = QStringLiteral("<img src=file:///etc/hostname> <b>bold</b> & more");
    DisplayFigureActions actions;
    actions.bundleID = [](const Window&) { return QString(); };
    LayoutDiagram::Display d;
    d.id = QStringLiteral("D");
    d.isConnected = true;
    // The tile fills the whole area, so the point used for the tool tip is certain to lie on it.
    d.windows = {win(0, {0, 0, 1, 1}, {0}, title)};
    DisplayFigure figure(d, QSizeF(412, 212), 212, actions, nullptr);
    figure.show();
    ScreenArea* area = figure.screenArea();
    const QPoint inside(100, 100);
    QHelpEvent help(QEvent::ToolTip, inside, area->mapToGlobal(inside));
    QApplication::sendEvent(area, &help);
    // Tool tips are shared by the whole application, so the text can be read without a pointer to
    // the tip. For the same reason it is hidden again below, before it can reach another test.
    const QString shown = QToolTip::text();
    ASSERT_FALSE(shown.isEmpty());
    // Marked up only by the escape: read back as a document, it is the title as written.
    QTextDocument document;
    // Qt renders text that looks like HTML as rich text. Reading the tip back as a document shows
    // what a user would see: the title with its tags as literal characters, and no image element.
    document.setHtml(shown);
    EXPECT_TRUE(document.toPlainText().contains(title));
    EXPECT_FALSE(shown.contains(QStringLiteral("<img")));
    QToolTip::hideText();
    // The same for any text handed to a tool tip, and an "&" in a menu or a button.
    document.setHtml(PlainText::toolTip(title));
    EXPECT_EQ(document.toPlainText(), title);
    // Empty text must stay empty and gain no markup around it, because Qt shows no tool tip for an
    // empty string.
    EXPECT_TRUE(PlainText::toolTip(QString()).isEmpty());
    // Menus and buttons take a single "&" as the mark of a shortcut letter and do not draw it; a
    // doubled one is drawn as one.
    EXPECT_EQ(PlainText::withoutMnemonic(QStringLiteral("Tom & Jerry")), QStringLiteral("Tom && Jerry"));
}

} // namespace
} // namespace zenspan
