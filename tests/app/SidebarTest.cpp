/*
 * Drives the workspace sidebar through the fixture's real store, controller and app state, and
 * checks the list functions of SidebarLogic directly where no widget is needed. A typical test
 * adds workspaces to the store, hands them to a SidebarView with setWorkspaces(), acts on the view
 * or on a context menu, and reads the rows back by object name. Some effects are seen at once,
 * such as the active mark, while edits and menu commands need settle() to give the event loop its
 * turn. Long operations also need the fixture's clock to be run until the controller is free.
 */
#include "../screens/ScreensWorld.h"

#include "app/SidebarLogic.h"
#include "app/SidebarView.h"
#include "widgets/ElidedLabel.h"

#include <QAccessible>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace zenspan::screenstest {
namespace {

using namespace std::chrono_literals;

class SidebarTest : public ScreensWorld {
protected:
    // The view is shown before it has any workspaces. Tests about what exists at the first paint
    // therefore build their own view and call show() after setWorkspaces().
    std::unique_ptr<SidebarView> sidebar(SidebarActions actions = {}) {
        auto view = std::make_unique<SidebarView>(environment(), std::move(actions));
        view->resize(300, 600);
        view->show();
        return view;
    }

    // Turns pointers into names so that one comparison covers both content and order, and a
    // failure prints something readable.
    QStringList names(const QList<Workspace*>& list) {
        QStringList n;
        for (Workspace* w : list)
            n.append(w->name());
        return n;
    }

    // The label and the key code are independent: rows print the label, so "1" gives "Ctrl+Alt+1"
    // whatever the code is.
    static Hotkey controlOption(const QString& label, quint32 code) {
        return Hotkey{code, label, Hotkey::Modifiers(Hotkey::Modifiers::control | Hotkey::Modifiers::option)};
    }
};

TEST_F(SidebarTest, SearchMatchesNamesAndApplications) {
    // The applications overlap with the names: "saf" is inside "Unsafe code" and also begins
    // Safari, an application of Browsing.
    Workspace* research = addWorkspace(QStringLiteral("Research"), 0, {"Notes"});
    Workspace* browse = addWorkspace(QStringLiteral("Browsing"), 1, {"Mail", "Safari"});
    Workspace* safe = addWorkspace(QStringLiteral("Unsafe code"), 2, {"Terminal"});
    Workspace* other = addWorkspace(QStringLiteral("Home"), 3, {"Music"});
    const QList<Workspace*> all{research, browse, safe, other};

    // Each search is trimmed, compared without regard to case and found anywhere in a name or
    // application. "  mail " becomes "mail" and hits Browsing through its Mail, and "search" sits
    // inside "Research". Text of nothing but blanks filters nothing, and matches keep the order of
    // the input.
    const QList<std::pair<QString, QStringList>> cases{
        {QString(), {"Research", "Browsing", "Unsafe code", "Home"}},
        {QStringLiteral("   \t"), {"Research", "Browsing", "Unsafe code", "Home"}},
        {QStringLiteral("saf"), {"Browsing", "Unsafe code"}},
        {QStringLiteral("SAF"), {"Browsing", "Unsafe code"}},
        {QStringLiteral("  mail "), {"Browsing"}},
        {QStringLiteral("search"), {"Research"}},
        {QStringLiteral("nothing"), {}},
    };
    for (const auto& [search, expected] : cases)
        EXPECT_EQ(names(SidebarLogic::filtered(all, search)), expected) << search.toStdString();

    // This rule is stricter than the filter: one space hides no row, yet it already forbids
    // reordering, since the text is not trimmed here.
    EXPECT_TRUE(SidebarLogic::canReorder(QString()));
    EXPECT_FALSE(SidebarLogic::canReorder(QStringLiteral(" ")));

    auto view = sidebar();
    view->setWorkspaces(all);
    view->setSearchText(QStringLiteral("saf"));
    EXPECT_EQ(view->rows().size(), 2);
    // The drag mode of the list has to follow canReorder(), or rows could be dragged in a narrowed
    // list.
    EXPECT_FALSE(view->canReorder());
    EXPECT_EQ(view->list()->dragDropMode(), QAbstractItemView::NoDragDrop);
    // All four rows are back, but the text isn't empty, so reordering stays off until it is
    // cleared.
    view->setSearchText(QStringLiteral("  "));
    EXPECT_EQ(view->rows().size(), 4);
    EXPECT_FALSE(view->canReorder());
    view->setSearchText(QString());
    EXPECT_TRUE(view->canReorder());
    EXPECT_EQ(view->list()->dragDropMode(), QAbstractItemView::InternalMove);
}

TEST_F(SidebarTest, ReorderingRenumbersOnlyWhatMovedAndSaves) {
    QList<Workspace*> ws;
    for (const char* n : {"A", "B", "C", "D"})
        ws.append(addWorkspace(QString::fromLatin1(n), ws.size()));
    // Counts the announced changes of sortIndex for each workspace. The signal carries the
    // property's name, so changes to other properties are left out.
    QHash<Workspace*, int> writes;
    for (Workspace* w : ws)
        QObject::connect(w, &PersistentModel::changed, [&writes, w](const char* p) {
            if (QByteArray(p) == "sortIndex")
                ++writes[w];
        });
    auto view = sidebar();
    view->setWorkspaces(ws);

    // B dropped below C.
    view->moveRows({1}, 3);
    EXPECT_EQ(names(view->listedWorkspaces()), (QStringList{"A", "C", "B", "D"}));
    EXPECT_EQ(ws[0]->sortIndex(), 0);
    EXPECT_EQ(ws[2]->sortIndex(), 1);
    EXPECT_EQ(ws[1]->sortIndex(), 2);
    EXPECT_EQ(ws[3]->sortIndex(), 3);
    // A and D keep their indexes 0 and 3, so they must not be written at all. A workspace without
    // an entry reads as 0.
    EXPECT_EQ(writes.value(ws[0]), 0);
    EXPECT_EQ(writes.value(ws[3]), 0);
    // The new order is in the store, not waiting for a save that nobody makes.
    EXPECT_FALSE(context().hasChanges());

    // The first dragged below the last.
    view->moveRows({0}, 4);
    EXPECT_EQ(names(view->listedWorkspaces()), (QStringList{"C", "B", "D", "A"}));
    EXPECT_EQ(ws[0]->sortIndex(), 3);
    EXPECT_FALSE(context().hasChanges());

    // No reordering while a search narrows the list.
    view->setSearchText(QStringLiteral("A"));
    // The narrowed list holds A alone, at row 0, while its place in the full order is 3.
    // Renumbering from the visible rows would give it index 0.
    view->moveRows({0}, 0);
    EXPECT_EQ(ws[0]->sortIndex(), 3);
}

TEST_F(SidebarTest, MovedKeepsTheOrderOfTheMovedRows) {
    QList<Workspace*> ws;
    // The stored indexes are 0, 10, 20 and so on, so a function that mixed them up with list
    // positions would give a wrong order.
    for (const char* n : {"A", "B", "C", "D", "E"})
        ws.append(addWorkspace(QString::fromLatin1(n), ws.size() * 10));
    // Taking out A and C leaves B, D, E. Both stood above gap 5, so the insertion point becomes 5
    // - 2 = 3, the end, and A still precedes C.
    EXPECT_EQ(names(SidebarLogic::moved(ws, {0, 2}, 5)), (QStringList{"B", "D", "E", "A", "C"}));
    EXPECT_EQ(names(SidebarLogic::moved(ws, {3, 4}, 0)), (QStringList{"D", "E", "A", "B", "C"}));
    // Gaps 2 and 3 are the upper and lower edges of row 2 itself, so either drop leaves the order
    // as it was.
    EXPECT_EQ(names(SidebarLogic::moved(ws, {2}, 2)), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(names(SidebarLogic::moved(ws, {2}, 3)), (QStringList{"A", "B", "C", "D", "E"}));
}

TEST_F(SidebarTest, ADropLandsBeforeOrAfterTheRowUnderThePointer) {
    for (int i = 0; i < 3; ++i)
        addWorkspace(QStringLiteral("W%1").arg(i), i);
    auto view = sidebar();
    SidebarView* v = view.get();
    QList<Workspace*> all;
    for (int i = 0; i < 3; ++i)
        all.append(context().fetchWorkspaces()->at(i));
    v->setWorkspaces(all);
    // The row rectangles are read next, so the list gets its turn to lay them out first.
    settle();
    SidebarList* list = v->list();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // A quarter of the height above the centre is in the upper half of row 1 and gives gap 1,
    // before it. The same distance below the centre gives gap 2, after it.
    EXPECT_EQ(list->dropRow(second.center() - QPoint(0, second.height() / 4)), 1);
    EXPECT_EQ(list->dropRow(second.center() + QPoint(0, second.height() / 4)), 2);
    // Near the lower edge of the viewport the answer is the row count, 3, which puts the drop at
    // the end.
    EXPECT_EQ(list->dropRow(QPoint(5, list->viewport()->height() - 2)), 3);
}

// A screen reader names each row by its workspace, a renamed one by its new name.
TEST_F(SidebarTest, ScreenReadersHearEachRowByItsWorkspacesName) {
    Workspace* home = addWorkspace(QStringLiteral("Home"), 0);
    Workspace* office = addWorkspace(QStringLiteral("Office"), 1);
    auto view = sidebar();
    view->setWorkspaces({home, office});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->list());
    ASSERT_NE(list, nullptr);
    // Walks the accessible tree afresh at each call. The role is checked because a child of the
    // list need not be a row, and a null child is skipped.
    const auto heard = [&] {
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface* row = list->child(i); row && row->role() == QAccessible::ListItem)
                names.append(row->text(QAccessible::Name));
        return names;
    };
    EXPECT_EQ(heard(), (QStringList{"Home", "Office"}));
    office->setName(QStringLiteral("Studio"));
    ASSERT_TRUE(context().save().ok());
    settle();
    // The same two workspaces are listed again, and the interface obtained before the renaming
    // must report the new name.
    view->setWorkspaces({home, office});
    EXPECT_EQ(heard(), (QStringList{"Home", "Studio"}));
}

TEST_F(SidebarTest, RowsShowNameAppsActiveMarkAndHotkey) {
    // With five applications the row spells out the first three and counts the others, 5 - 3 = 2,
    // as "+2".
    Workspace* busy = addWorkspace(QStringLiteral("Five"), 0, {"Safari", "Mail", "Notes", "Music", "Maps"});
    Workspace* none = addWorkspace(QStringLiteral("Empty"), 1);
    busy->setHotkey(controlOption(QStringLiteral("1"), 18));
    // The callback holds this set by reference, so the set is declared before the view and
    // outlives it. Changing it later changes the answer the view gets.
    QSet<QUuid> conflicts;
    SidebarActions actions;
    actions.hasHotkeyConflict = [&](const QUuid& id) { return conflicts.contains(id); };
    auto view = sidebar(actions);
    view->setWorkspaces({busy, none});
    WorkspaceRow* five = view->row(busy->id());
    WorkspaceRow* empty = view->row(none->id());
    ASSERT_TRUE(five && empty);

    EXPECT_EQ(text(five, "workspaceRowName"), QStringLiteral("Five"));
    EXPECT_EQ(text(five, "workspaceRowApps"), QStringLiteral("Safari · Mail · Notes +2"));
    EXPECT_EQ(text(empty, "workspaceRowApps"), QStringLiteral("No apps"));
    EXPECT_TRUE(shown(five, "workspaceRowHotkey"));
    EXPECT_EQ(text(five, "workspaceRowHotkeyText"), QStringLiteral("Ctrl+Alt+1"));
    EXPECT_FALSE(shown(five, "workspaceRowHotkeyWarning"));
    // No hot key and idle: nothing at the trailing end.
    EXPECT_FALSE(shown(empty, "workspaceRowHotkey"));
    EXPECT_FALSE(shown(empty, "workspaceRowSpinner"));

    // The warning follows the hot-key plan; the text stays beside it.
    conflicts.insert(busy->id());
    // A plain set announces nothing, so the view has to be told to ask the callback again.
    view->hotkeyConflictsChanged();
    EXPECT_TRUE(shown(five, "workspaceRowHotkeyWarning"));
    EXPECT_TRUE(shown(five, "workspaceRowHotkeyText"));

    // A narrow row ends its lines with "…" where they are cut, rather than clipping a letter.
    five->resize(200, five->height());
    auto* apps = five->findChild<ElidedLabel*>(QStringLiteral("workspaceRowApps"));
    ASSERT_TRUE(apps);
    // Applies the new width to the labels now; otherwise the label could still have its old width
    // when its text is read.
    five->layout()->activate();
    // More than three characters shows that some of the text is left beside the ellipsis. What
    // precedes the ellipsis must be an unchanged beginning of the full line, and the whole must
    // fit the label's width. text() keeps the full line, so a wider row can show it again.
    EXPECT_GT(apps->shownText().size(), 3);
    EXPECT_TRUE(apps->shownText().endsWith(QChar(0x2026))) << apps->shownText().toStdString();
    EXPECT_TRUE(QStringLiteral("Safari · Mail · Notes +2").startsWith(apps->shownText().chopped(1)));
    EXPECT_LE(apps->fontMetrics().horizontalAdvance(apps->shownText()), apps->contentsRect().width());
    EXPECT_EQ(apps->text(), QStringLiteral("Safari · Mail · Notes +2"));

    // Exactly one green mark, on the active workspace; none after Turn Off.
    appState->setActiveWorkspaceID(none->id());
    // The mark follows the app state directly, with no settle() between the change and the check,
    // unlike the edits further down.
    EXPECT_FALSE(shown(five, "workspaceRowActiveDot"));
    EXPECT_TRUE(shown(empty, "workspaceRowActiveDot"));
    appState->setActiveWorkspaceID(busy->id());
    EXPECT_TRUE(shown(five, "workspaceRowActiveDot"));
    EXPECT_FALSE(shown(empty, "workspaceRowActiveDot"));
    controller->turnOff();
    EXPECT_FALSE(shown(five, "workspaceRowActiveDot"));
    EXPECT_FALSE(shown(empty, "workspaceRowActiveDot"));

    // Edits show at the next turn of the event loop.
    busy->setName(QStringLiteral("Renamed"));
    settle();
    EXPECT_EQ(text(five, "workspaceRowName"), QStringLiteral("Renamed"));
    busy->setHotkey(std::nullopt);
    settle();
    EXPECT_FALSE(shown(five, "workspaceRowHotkey"));
}

TEST_F(SidebarTest, ASwitchShowsItsSpinnerAndDisablesTheOperations) {
    platform.install(QStringLiteral("org.example.Safari"), QStringLiteral("Safari"));
    // The layout names the same application identifier that was installed on the platform above.
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {"Safari"}, {layout("org.example.Safari", "Docs")});
    Workspace* home = addWorkspace(QStringLiteral("Home"), 1);
    work->setHotkey(controlOption(QStringLiteral("1"), 18));
    auto view = sidebar();
    view->setWorkspaces({work, home});
    WorkspaceRow* row = view->row(work->id());

    // The caller owns the menu that makeContextMenu() returns, hence the smart pointer.
    std::unique_ptr<WorkspaceContextMenu> menu(view->makeContextMenu(work));
    ASSERT_TRUE(menu->switchAction()->isEnabled());
    menu->switchAction()->trigger();
    // The trigger only starts a task; the controller turns busy once the event loop has run it.
    settle();
    ASSERT_EQ(controller->busyWorkspaceID(), work->id());
    EXPECT_TRUE(shown(row, "workspaceRowSpinner"));
    // The spinner takes the place of the hot key in the row being switched; the other row gets no
    // spinner.
    EXPECT_FALSE(shown(row, "workspaceRowHotkey"));
    EXPECT_FALSE(shown(view->row(home->id()), "workspaceRowSpinner"));
    // Menus made during a switch block switching and snapshots for both workspaces, not just the
    // busy one. Settings stay within reach.
    for (Workspace* w : {work, home}) {
        std::unique_ptr<WorkspaceContextMenu> m(view->makeContextMenu(w));
        EXPECT_FALSE(m->switchAction()->isEnabled());
        EXPECT_FALSE(m->snapshotAction()->isEnabled());
        EXPECT_TRUE(m->settingsAction()->isEnabled());
    }

    // Moves the clock on until the switch has ended; settle() then lets the row catch up with the
    // controller.
    clock.runUntil([&] { return !controller->isBusy(); }, 5min);
    settle();
    EXPECT_FALSE(shown(row, "workspaceRowSpinner"));
    EXPECT_TRUE(shown(row, "workspaceRowHotkey"));
    // The temporary pointer lives to the end of the expression, so the action is read before its
    // menu is deleted.
    EXPECT_TRUE(std::unique_ptr<WorkspaceContextMenu>(view->makeContextMenu(home))->switchAction()->isEnabled());
}

TEST_F(SidebarTest, UpdateSnapshotReportsItsFailureAndSettingsOpenTheSheet) {
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {"Safari"});
    auto view = sidebar();
    view->setWorkspaces({work});
    std::unique_ptr<WorkspaceContextMenu> menu(view->makeContextMenu(work));
    // No window of the workspace's applications is open: the snapshot fails into the alert.
    menu->snapshotAction()->trigger();
    settle();
    clock.runUntil([&] { return !controller->isBusy(); }, 1min);
    settle();
    EXPECT_TRUE(controller->alertMessage().has_value());
    EXPECT_FALSE(controller->isBusy());

    // No settle() is needed here: the workspace's ID is reported while the action is being
    // triggered.
    menu->settingsAction()->trigger();
    EXPECT_EQ(settingsOpened, QList<QUuid>{work->id()});
}

TEST_F(SidebarTest, AMenuActionForAWorkspaceGoneMeanwhileDoesNothing) {
    Workspace* work = addWorkspace(QStringLiteral("Work"), 0, {"Safari"}, {layout("org.example.Safari", "Docs")});
    auto view = sidebar();
    view->setWorkspaces({work});
    std::unique_ptr<WorkspaceContextMenu> menu(view->makeContextMenu(work));
    // Both commands are now pending but have not run, which leaves room for the deletion below.
    menu->switchAction()->trigger();
    menu->snapshotAction()->trigger();
    // Deleted before the started tasks get their turn.
    SqliteSnapshotStore store(context());
    store.deleteWorkspace(work);
    ASSERT_TRUE(store.save().ok());
    settle();
    // The tasks find their workspace gone and end quietly: nothing stays busy, no alert is raised
    // and no workspace becomes active.
    EXPECT_FALSE(controller->isBusy());
    EXPECT_FALSE(controller->alertMessage().has_value());
    EXPECT_FALSE(appState->activeWorkspaceID().has_value());
}

TEST_F(SidebarTest, ALongListHasEveryRowOnceDrawnOrWhenAskedFor) {
    // More rows than a screen holds: the ones below are made after the list is first drawn.
    QList<Workspace*> ws;
    for (int i = 0; i < 80; ++i)
        ws.append(addWorkspace(QStringLiteral("W%1").arg(i), i));
    // The rows must be completed in two ways: by the event loop after the list is drawn, or by
    // rows() on a view that is never shown.
    for (const bool drawn : {true, false}) {
        SCOPED_TRACE(drawn ? "drawn" : "asked for");
        auto view = std::make_unique<SidebarView>(environment(), SidebarActions{});
        view->resize(300, 600);
        view->setWorkspaces(ws);
        view->setSelection(ws.last()->id());
        QListWidget* list = view->list();
        ASSERT_EQ(list->count(), 80);
        // The selected row is there at once, wherever it is.
        EXPECT_NE(list->itemWidget(list->item(79)), nullptr);
        if (drawn) {
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
            // Gives the rows that are made after the first drawing their turn.
            QCoreApplication::processEvents();
        } else {
            // This call is more than a check: asking for the rows makes the missing ones, which
            // the loop below relies on.
            EXPECT_EQ(view->rows().size(), 80);
        }
        for (int i = 0; i < 80; ++i) {
            auto* r = qobject_cast<WorkspaceRow*>(list->itemWidget(list->item(i)));
            ASSERT_NE(r, nullptr) << i;
            // Making rows out of order, the last one first, must not attach a widget to another
            // workspace's item.
            EXPECT_EQ(r->workspaceID(), ws[i]->id());
            EXPECT_EQ(r->findChild<QLabel*>("workspaceRowName")->text(), ws[i]->name());
            // The item's height decides the space in the list; a different height would clip the
            // row or leave a gap.
            EXPECT_EQ(list->item(i)->sizeHint().height(), r->sizeHint().height()) << i;
        }
        EXPECT_TRUE(list->item(79)->isSelected());
    }
}

namespace {

// Notes, at every paint of a list, the rows in sight that have no row widget yet.
class RowsInSightCheck final : public QObject {
public:
    // Paint events of a scroll area arrive at its viewport, so the filter sits there and sees the
    // list just before it is painted. The list must outlive this object, which keeps a plain
    // pointer.
    explicit RowsInSightCheck(QListWidget* list) : m_list(list) { list->viewport()->installEventFilter(this); }
    // Guards against an empty pass: without a single paint, missing would be empty too.
    int paints = 0;
    // Collects row numbers over the object's whole life; a row missing at several paints appears
    // several times.
    QList<int> missing;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints;
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            // A row that is only partly in sight counts as well.
            if (m_list->visualItemRect(item).intersects(m_list->viewport()->rect()) && !m_list->itemWidget(item))
                missing.append(i);
        }
        // The event is passed on, so the list still paints itself.
        return false;
    }

private:
    QListWidget* m_list;
};

} // namespace

TEST_F(SidebarTest, EveryRowInSightIsThereWhenTheListIsDrawn) {
    QList<Workspace*> ws;
    for (int i = 0; i < 60; ++i)
        ws.append(addWorkspace(QStringLiteral("W%1").arg(i), i));
    for (const bool tallFirst : {false, true}) {
        SCOPED_TRACE(tallFirst ? "first row taller than the others" : "rows alike");
        // A first row taller than the rest holds the others' places at its height: once made, more
        // of them come in sight.
        ws.first()->setName(tallFirst ? QStringLiteral("W0\nof\nfour\nlines") : QStringLiteral("W0"));
        auto view = std::make_unique<SidebarView>(environment(), SidebarActions{});
        // At 200 pixels few rows fit. Growing to 700 before the first show brings more into sight,
        // and they too must exist at the first paint.
        view->resize(300, 200);
        view->setWorkspaces(ws);
        QListWidget* list = view->list();
        RowsInSightCheck check(list);
        // Made taller before it first shows (a window put back at its last size).
        view->resize(300, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QCoreApplication::processEvents();
        EXPECT_GT(check.paints, 0);
        EXPECT_EQ(check.missing, QList<int>{});
        // Listed anew while shown, scrolled down.
        list->scrollToItem(list->item(40));
        // Three listings follow each other without a turn of the event loop: "W" keeps all 60
        // rows, "W1" keeps 11 (W1 and W10 to W19), and the empty text brings back 60.
        view->setSearchText(QStringLiteral("W"));
        view->setSearchText(QStringLiteral("W1"));
        view->setSearchText(QString());
        // Starts the count anew so that only a paint after the relisting can satisfy the check.
        check.paints = 0;
        QTest::qWait(50);
        EXPECT_GT(check.paints, 0);
        EXPECT_EQ(check.missing, QList<int>{});
        EXPECT_EQ(view->rows().size(), 60);
    }
}

TEST_F(SidebarTest, ChoosingARowReportsTheSelection) {
    Workspace* a = addWorkspace(QStringLiteral("A"), 0);
    Workspace* b = addWorkspace(QStringLiteral("B"), 1);
    auto view = sidebar();
    view->setWorkspaces({a, b});
    view->setSelection(a->id());
    QList<QUuid> chosen;
    QObject::connect(view.get(), &SidebarView::selectionChosen, [&](const QUuid& id) { chosen.append(id); });
    // Selecting in the list itself stands for a user's choice. It yields one report, for B, and
    // none for A.
    view->list()->item(1)->setSelected(true);
    EXPECT_EQ(chosen, QList<QUuid>{b->id()});
    // A row that leaves the list does not clear the selection.
    view->setSelection(b->id());
    // The search hides B, the selected row. Its disappearance must not be reported as a new
    // choice, so the count stays at 1.
    view->setSearchText(QStringLiteral("A"));
    EXPECT_EQ(chosen.size(), 1);

    int captures = 0;
    QObject::connect(view.get(), &SidebarView::captureRequested, [&] { ++captures; });
    child<QPushButton>(view.get(), "sidebarCaptureButton")->click();
    EXPECT_EQ(captures, 1);
}

TEST_F(SidebarTest, BottomBarOpensStatisticsAndSettings) {
    QStringList opened;
    int settings = 0;
    SidebarActions actions;
    // Both callbacks write to locals declared before the view, so these outlive it.
    actions.openWindow = [&](const QString& id) { opened.append(id); };
    actions.openSettings = [&] { ++settings; };
    auto view = sidebar(actions);
    auto* statistics = child<QAbstractButton>(view.get(), "sidebarStatisticsButton");
    // The tool tip explains the button at length, while the accessible name stays a single word.
    EXPECT_EQ(statistics->toolTip(), QStringLiteral("Statistics — time spent in each workspace"));
    EXPECT_EQ(statistics->accessibleName(), QStringLiteral("Statistics"));
    statistics->click();
    child<QAbstractButton>(view.get(), "sidebarSettingsButton")->click();
    EXPECT_EQ(opened, QStringList{"statistics"});
    EXPECT_EQ(settings, 1);
}

} // namespace
} // namespace zenspan::screenstest
