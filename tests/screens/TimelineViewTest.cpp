/*
 * Drives the timeline as a user would: opens sections, clicks row and trash buttons, answers the
 * questions and checks both the widgets and the stored snapshots. Snapshots are saved through the
 * shared context, and a view that is already open follows those saves, so the tests call settle()
 * between a change and the checks on it. Widgets are found by object name, and rows are looked up
 * again after a rebuild because it can replace them. The last test stands apart and checks the
 * arithmetic of the small layout pictures on plain values.
 */
#include "ScreensWorld.h"

#include "model/Snapshot.h"
#include "screens/MiniLayout.h"
#include "screens/SnapshotWindowList.h"
#include "screens/TimelineRow.h"
#include "screens/TimelineView.h"
#include "widgets/DisclosureGroup.h"

#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace zenspan::screenstest {
namespace {

class TimelineViewTest : public ScreensWorld {
protected:
    // The view is really shown, since rows read their windows only once they are visible. The
    // caller owns it, so it must outlive the row pointers taken from it.
    std::unique_ptr<TimelineView> view(Workspace* w) {
        auto v = std::make_unique<TimelineView>(w, environment());
        v->resize(800, 900);
        v->show();
        return v;
    }
    // Saves at once, because an open view picks up a new snapshot from the save. Adding the newest
    // one also changes which row is the current state.
    Snapshot* add(Workspace* w, const QDateTime& at, const QString& title, const QList<WindowLayout>& windows = {}) {
        auto* s = new Snapshot(Snapshot::Reason::autoSave, windows, at, title);
        w->addSnapshot(s);
        EXPECT_TRUE(context().save().ok());
        return s;
    }
    static QStringList titles(const QList<Snapshot*>& list) {
        QStringList out;
        for (Snapshot* s : list)
            out << s->title().value_or("-");
        return out;
    }
    DisclosureGroup* section(TimelineView* v, const QString& key) {
        for (DisclosureGroup* g : v->sections())
            if (g->property("key").toString() == key)
                return g;
        return nullptr;
    }
    // Gives null when the snapshot has no row, as in a section that was never opened. Ask again
    // after each rebuild instead of keeping the result.
    TimelineRow* rowOf(TimelineView* v, Snapshot* s) {
        for (TimelineRow* r : v->rows())
            if (r->snapshot() == s)
                return r;
        return nullptr;
    }
    QMessageBox* question(const QString& name) { return topLevel<QMessageBox>(name); }
};

TEST_F(TimelineViewTest, SectionsTodayYesterdayAndMonths) {
    Workspace* w = addWorkspace("Work", 0);
    auto empty = view(w);
    EXPECT_TRUE(shown(empty.get(), "timelineEmpty"));
    EXPECT_TRUE(empty->sections().isEmpty());

    const QDateTime now = clock.now();
    // 95 days back is past the days that get their own section, so this one lands in a month.
    add(w, now.addDays(-95), "old");
    add(w, now.addDays(-1), "yesterday");
    Snapshot* current = add(w, now.addSecs(-60), "latest", {layout("org.example.A", "a"), layout("org.example.B", "b", 1)});
    auto v = view(w);
    EXPECT_FALSE(shown(v.get(), "timelineEmpty"));
    ASSERT_EQ(v->sections().size(), 3);
    EXPECT_EQ(v->groups()[0].key, "today");
    EXPECT_TRUE(v->sections()[0]->isExpanded());
    EXPECT_FALSE(v->sections()[1]->isExpanded());
    EXPECT_FALSE(v->sections()[2]->isExpanded());
    EXPECT_TRUE(v->groups()[2].key.startsWith("month-"));
    // Only the open section has rows so far.
    ASSERT_EQ(v->rows().size(), 1);
    TimelineRow* row = v->rows().first();
    EXPECT_TRUE(row->isCurrent());
    EXPECT_EQ(text(row, "timelineTitle"), "Current state");
    EXPECT_EQ(text(row, "timelineSubtitle"), "Auto-saved · latest");
    EXPECT_TRUE(shown(row, "timelineNow"));
    // The current state cannot be restored onto itself: its row has neither the button nor a
    // context menu.
    EXPECT_EQ(child(row, "timelineRestore"), nullptr);
    EXPECT_EQ(row->makeContextMenu(v.get()), nullptr);
    // A section whose only snapshot is the current one has no trash.
    EXPECT_EQ(child(v->sections()[0], "sectionDelete"), nullptr);
    // A click on the header shows the windows, naming their displays (two of them).
    QTest::mouseClick(child(row, "timelineRowHeader"), Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(row->findChildren<QWidget*>("snapshotWindowRow").size(), 2);
    EXPECT_EQ(row->findChildren<QLabel*>("snapshotWindowDisplay").size(), 2);

    // The month section holds its day as a nested, collapsed group.
    v->sections()[2]->toggle();
    auto* day = v->sections()[2]->findChild<DisclosureGroup*>("timelineDay");
    ASSERT_NE(day, nullptr);
    EXPECT_FALSE(day->isExpanded());
    day->toggle();
    // One row from today and one from the day just opened.
    EXPECT_EQ(v->rows().size(), 2);
    // Expansion survives a rebuild for as long as the view lives.
    v->rebuild();
    settle();
    EXPECT_TRUE(v->sections()[2]->isExpanded());
    // Two rows again means that the nested day stayed open as well, not just its month.
    EXPECT_EQ(v->rows().size(), 2);
    (void)current;
}

// The newest snapshot, c, is the current state and survives every step; a, b and later d go one
// after the other, each by a different path.
TEST_F(TimelineViewTest, DeletingAsksUntilTheUserSaysNotTo) {
    Workspace* w = addWorkspace("Work", 0);
    const QDateTime now = clock.now();
    Snapshot* a = add(w, now.addSecs(-300), "a");
    add(w, now.addSecs(-200), "b");
    Snapshot* c = add(w, now.addSecs(-100), "c");
    auto v = view(w);
    ASSERT_EQ(v->rows().size(), 3);

    // A section: the question counts the deletable ones; confirming keeps the current one.
    child<QAbstractButton>(v->sections()[0], "sectionDelete")->click();
    QMessageBox* box = question("deleteSnapshotsConfirmation");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete the snapshots of Today?");
    EXPECT_TRUE(box->informativeText().startsWith("2 snapshots will be removed"));
    child<QPushButton>(box, "cancelDeleteButton")->click();
    settle();
    EXPECT_EQ(w->snapshots().size(), 3);

    // One snapshot, which Auto Save prunes while the question is open: nothing else goes.
    rowOf(v.get(), a)->findChild<QAbstractButton*>("timelineDelete")->click();
    box = question("deleteSnapshotConfirmation");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete this snapshot?");
    SqliteSnapshotStore store(context());
    // Deletes a behind the open question, so the confirmation that follows refers to a snapshot
    // that is already gone.
    ASSERT_TRUE(TimelineGroups::deleteSnapshot(a, *w, store).ok());
    child<QPushButton>(box, "confirmDeleteButton")->click();
    settle();
    EXPECT_EQ(titles(TimelineModel::sortedSnapshots(*w)), (QStringList{"c", "b"}));

    // Ticking "Don't ask again" and confirming deletes and turns the questions off.
    Snapshot* b = TimelineModel::sortedSnapshots(*w)[1];
    rowOf(v.get(), b)->findChild<QAbstractButton*>("timelineDelete")->click();
    box = question("deleteSnapshotConfirmation");
    ASSERT_NE(box, nullptr);
    child<QCheckBox>(box, "dontAskAgain")->setChecked(true);
    child<QPushButton>(box, "confirmDeleteButton")->click();
    settle();
    EXPECT_EQ(titles(TimelineModel::sortedSnapshots(*w)), QStringList{"c"});
    EXPECT_EQ(defaults->boolValue(TimelineView::askBeforeDeletingSnapshotsKey), std::optional<bool>(false));
    EXPECT_FALSE(v->asksBeforeDeleting());

    // From now on a trash button deletes at once.
    Snapshot* d = add(w, now.addSecs(-400), "d");
    // The row of d exists only after the view has followed the save.
    settle();
    rowOf(v.get(), d)->findChild<QAbstractButton*>("timelineDelete")->click();
    // Checked before settling, so a question that opened on the click would still be found.
    EXPECT_EQ(question("deleteSnapshotConfirmation"), nullptr);
    settle();
    EXPECT_EQ(titles(TimelineModel::sortedSnapshots(*w)), QStringList{"c"});
    EXPECT_FALSE(c->isDeleted());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(TimelineViewTest, RestoreIsDisabledWhileBusyAndCreateNeedsAccessibility) {
    Workspace* w = addWorkspace("Work", 0);
    Snapshot* old = add(w, clock.now().addSecs(-300), "old", {layout("org.example.A", "a")});
    // Being newer, this one becomes the current state, which leaves "old" with a Restore button.
    add(w, clock.now().addSecs(-100), "new");
    auto v = view(w);
    TimelineRow* row = rowOf(v.get(), old);
    ASSERT_NE(row, nullptr);
    auto* restore = child<QPushButton>(row, "timelineRestore");
    auto* create = child<QPushButton>(v.get(), "createSnapshotButton");
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(create->isEnabled());
    // Any busy workspace disables both buttons, not just the one shown; the tooltip of Create
    // stays the ordinary one.
    controller->setBusyWorkspaceID(QUuid::createUuid());
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->toolTip(), "Save the current windows of this workspace's apps");
    // The context menu's Restore stays enabled and does nothing while busy.
    QMenu* menu = row->makeContextMenu(v.get());
    ASSERT_NE(menu, nullptr);
    QAction* menuRestore = menu->findChild<QAction*>("timelineMenuRestore");
    ASSERT_TRUE(menuRestore && menuRestore->isEnabled());
    menuRestore->trigger();
    settle();
    // The workspace began without windows, so a restore that slipped through would have left one
    // here.
    EXPECT_EQ(w->windows().size(), 0);
    controller->setBusyWorkspaceID(std::nullopt);
    EXPECT_TRUE(restore->isEnabled());

    ax.setTrusted(false);
    // Changing the trust alone is not enough in this test: the app state has to read it again
    // before the button follows.
    appState->refreshAccessibilityTrust();
    EXPECT_FALSE(create->isEnabled());
    EXPECT_EQ(create->toolTip(), "Needs Accessibility access");
}

TEST_F(TimelineViewTest, FollowsNewSnapshotsButNotOtherSaves) {
    Workspace* w = addWorkspace("Work", 0);
    add(w, clock.now().addSecs(-300), "first");
    auto v = view(w);
    ASSERT_EQ(v->rows().size(), 1);
    // A QPointer turns null when its row is destroyed, so the comparison below fails after a
    // rebuild even if a new row got the same address.
    QPointer<TimelineRow> row = v->rows().first();
    // A save that touches the workspace but none of its snapshots.
    w->setName("Renamed");
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(v->rows().size(), 1);
    EXPECT_EQ(v->rows().first(), row.data());   // nothing rebuilt
    Snapshot* second = add(w, clock.now().addSecs(-100), "second");
    settle();
    ASSERT_EQ(v->rows().size(), 2);
    EXPECT_EQ(rowOf(v.get(), second)->isCurrent(), true);
    EXPECT_EQ(text(rowOf(v.get(), second), "timelineTitle"), "Current state");
}

TEST_F(TimelineViewTest, RowsReadTheirWindowsWhenShownAndFollowAChangeOfThem) {
    Workspace* w = addWorkspace("Work", 0);
    const QList<WindowLayout> two{layout("org.example.A", "a"), layout("org.example.B", "b", 1)};
    // One minute apart, s0 the newest and s39 the oldest, 40 minutes back; all of them share the
    // open section, so each has a row.
    for (int i = 0; i < 40; ++i)
        add(w, clock.now().addSecs(-60 * (i + 1)), QStringLiteral("s%1").arg(i), two);
    // Only 400 pixels high, so that most of the forty rows start out of sight. The scroll area
    // takes ownership of the view put into it.
    QScrollArea area;
    area.setWidgetResizable(true);
    auto* v = new TimelineView(w, environment());
    area.setWidget(v);
    area.resize(800, 400);
    area.show();
    QTest::qWait(50);
    settle();
    ASSERT_EQ(v->rows().size(), 40);
    // The topmost row is found by position, without relying on the order in which rows() lists
    // them.
    TimelineRow* top = v->rows().first();
    for (TimelineRow* r : v->rows())
        if (r->y() < top->y())
            top = r;
    // Last added is the oldest, and so the lowest row.
    TimelineRow* bottom = rowOf(v, w->snapshots().last());
    ASSERT_NE(bottom, top);
    // A row on screen names its window count; one below the fold has decoded nothing yet.
    EXPECT_EQ(text(rowOf(v, w->snapshots()[1]), "timelineSubtitle"), "Auto-saved · 2 windows");
    EXPECT_EQ(text(bottom, "timelineSubtitle"), "");
    area.ensureWidgetVisible(bottom);
    QTest::qWait(50);
    settle();
    EXPECT_EQ(text(bottom, "timelineSubtitle"), "Auto-saved · 2 windows");

    // New windows written into a snapshot rebuild its row; other saves rebuild nothing.
    Snapshot* changed = w->snapshots()[1];
    // Title and date stay as they were, so the windows are the only difference the view can
    // notice.
    changed->update({layout("org.example.C", "c")}, changed->title(), changed->createdAt());
    ASSERT_TRUE(context().save().ok());
    settle();
    // The view was scrolled to the bottom, and the rebuilt row reads its windows only when it is
    // on screen.
    area.ensureWidgetVisible(rowOf(v, changed));
    QTest::qWait(50);
    settle();
    EXPECT_EQ(text(rowOf(v, changed), "timelineSubtitle"), "Auto-saved · 1 window");
    QPointer<TimelineRow> kept = rowOf(v, changed);
    w->setName("Renamed");
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(rowOf(v, changed), kept.data());
    // The expanded list holds the one new window, not the two from before the update.
    kept->toggleExpanded();
    EXPECT_EQ(kept->findChildren<QWidget*>("snapshotWindowRow").size(), 1);
}

TEST(MiniLayoutTest, TilesAndShownWindows) {
    UnitRect frame{-0.1, 0.5, 0.01, 0.5};
    // On 44 by 26 pixels, x is -4.4 and is raised to 0, y is 13, the width of 0.44 is raised to
    // the minimum of 2, and the height of 13 comes out one pixel smaller.
    EXPECT_EQ(MiniLayout::tileRect(frame, 44, 26), QRect(0, 13, 2, 12));
    const double inf = std::numeric_limits<double>::infinity();
    // Values that are not finite count as nothing: positions become 0 and sizes the minimum of 2.
    EXPECT_EQ(MiniLayout::tileRect(UnitRect{std::nan(""), inf, inf, -inf}, 44, 26), QRect(0, 0, 2, 2));
    // Huge but finite values stop at a quarter of the int range, so adding a position and a size
    // still fits in an int.
    EXPECT_EQ(MiniLayout::tileRect(UnitRect{1e300, 0, 1e300, 0}, 44, 26).x(), std::numeric_limits<int>::max() / 4);
    // Converting a double outside the int range is undefined in C++, so the value is clamped
    // first, and NaN becomes 0.
    EXPECT_EQ(MiniLayout::checkedInt(-1e300), std::numeric_limits<int>::min());
    EXPECT_EQ(MiniLayout::checkedInt(std::nan("")), 0);

    WindowLayout a, b, c;
    a.display = DisplayRef{QString("u1"), "LEFT", 1920, 1200};
    b.display = DisplayRef{QString("u2"), "RIGHT", 1920, 1200};
    c.display = a.display;
    // The result holds indexes into the list, not windows: a and c share a display, b is on
    // another and is left out.
    EXPECT_EQ(MiniLayout::shownWindows({a, b, c}), (QList<int>{0, 2}));
    EXPECT_TRUE(MiniLayout::shownWindows({}).isEmpty());
    WindowLayout noUuid = a;
    noUuid.display.uuid.reset();
    // a and c share one uuid and count once. The two without a uuid count once together, but apart
    // from the first although name and size match: 1 + 1 = 2.
    EXPECT_EQ(SnapshotWindowList::displayCount({a, c, noUuid, noUuid}), 2);
}

} // namespace
} // namespace zenspan::screenstest
