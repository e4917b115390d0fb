/*
 * Tests a tray icon and its drop-down window against a harness that supplies the state,
 * controller, store context and clock. The first test needs none of that: it calls the icon's pure
 * functions directly. The fixture tests call start(), usually add workspaces and build a view,
 * then change the state, click or type, and check widgets found by object name. Changes reach the
 * widgets through the event loop, so a test either calls settle() to see the view follow by
 * itself, or refresh() to force an update. The view's callbacks only count or record, so quitting
 * or opening a window has no real effect here.
 */
#include "AppHarness.h"

#include "app/MenuBarIcon.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QTest>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>

using namespace zenspan;
using namespace zenspan::testing;
using namespace std::chrono_literals;

// The icon is dimmed only when there is neither an active workspace nor a step; a step alone is
// enough to undim it. Only a placing step yields a count such as 3/7. Launching, waiting and even
// finished show an ellipsis, while their full wording goes to the accessibility label.
TEST(MenuBarIconState, IconAndProgressFollowTheActiveWorkspaceAndTheStep) {
    const QUuid id = QUuid::createUuid();
    struct Case {
        std::optional<QUuid> active;
        std::optional<RestoreStep> step;
        bool dimmed;
        std::optional<QString> text;
        QString label;
    };
    // The expected label also names the failing row in the messages below. The first two rows
    // share the label "Zenspan", so for those the dimmed value tells them apart.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true, std::nullopt, "Zenspan"},
        {id, std::nullopt, false, std::nullopt, "Zenspan"},
        {std::nullopt, RestoreStep::placing(3, 7), false, QString("3/7"), "Zenspan, Placing windows 3/7"},
        {id, RestoreStep::launching("Safari"), false, QString("…"), "Zenspan, " + RestoreStep::launching("Safari").text()},
        {id, RestoreStep::waitingForWindows(), false, QString("…"), "Zenspan, Waiting for windows…"},
        {id, RestoreStep::finished(), false, QString("…"), "Zenspan, " + RestoreStep::finished().text()},
    };
    for (const Case& c : cases) {
        const auto state = MenuBarIcon::iconAndProgress(c.active, c.step);
        EXPECT_EQ(state.dimmed, c.dimmed) << c.label.toStdString();
        EXPECT_EQ(state.progressText, c.text) << c.label.toStdString();
        EXPECT_EQ(state.accessibilityLabel, c.label);
    }
    // Without a dimmed copy the asset stands in for it.
    EXPECT_FALSE(MenuBarIcon::iconAndProgress(std::nullopt, std::nullopt, false).dimmed);
    // The dimmed copy is the asset at 35 %.
    const QImage& asset = MenuBarIcon::assetImage();
    const QImage& dimmed = MenuBarIcon::dimmedIcon();
    // The same pixel is read from both images below, so differing sizes must stop the test here.
    ASSERT_EQ(asset.size(), dimmed.size());
    const QPoint centre(asset.width() / 2 - 12, asset.height() / 2);
    // Alpha is a whole number from 0 to 255, so the product can't be matched exactly. For an
    // opaque pixel 255 * 0.35 is 89.25, and the tolerance of 2 accepts 88 to 91.
    EXPECT_NEAR(qAlpha(dimmed.pixel(centre)), qAlpha(asset.pixel(centre)) * 0.35, 2);
}

namespace {

// Google Test constructs a new fixture for each test, so the counters and the list of opened
// windows start from zero every time.
struct MenuBarTest : AppHarness {
    QStringList opened;
    int dismissals = 0, fronts = 0, quits = 0, settingsOpened = 0;
    std::unique_ptr<MenuBarView> view;

    // The callbacks capture the fixture, and the view is handed the harness's own objects, so it
    // must not outlive either. Assigning over an existing view would construct the new one before
    // destroying the old; a test that wants a fresh view resets the pointer first.
    void makeView() {
        MenuBarView::Actions actions;
        actions.openWindow = [this](const QString& id) { opened << id; };
        actions.bringAppToFront = [this] { ++fronts; };
        actions.dismiss = [this] { ++dismissals; };
        actions.quit = [this] { ++quits; };
        actions.openSettings = [this] { ++settingsOpened; };
        view = std::make_unique<MenuBarView>(state(), controller(), context(), clock, actions);
        view->show();
    }

    void TearDown() override {
        // The view goes before the harness takes down the objects it was built from.
        view.reset();
        AppHarness::TearDown();
    }

    // Searches all descendants, not just direct children, and returns null when none has both the
    // name and the type T. That null is how the tests check that a row is absent. Look widgets up
    // again after an update instead of keeping the pointer, since a rebuild may replace them.
    template <typename T = QWidget>
    T* find(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    QList<QAbstractButton*> workspaceRows() { return view->findChildren<QAbstractButton*>("workspaceRow"); }
    // The placeholder keeps a missing label distinct from one with empty text, and lets the
    // comparison fail with a readable message instead of dereferencing null.
    QString text(const char* name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QString("<none>");
    }
    // Pending events run first, so the forced update sees their results. Tests of the view
    // following changes by itself call settle() alone, because this call would hide a missing
    // notification.
    void refresh() {
        settle();
        view->refresh();
    }
};

} // namespace

TEST_F(MenuBarTest, EmptyStore) {
    start();
    makeView();
    EXPECT_EQ(text("menuBarStatus"), "No active workspace");
    ASSERT_NE(find("menuBarEmptyText"), nullptr);
    EXPECT_EQ(text("menuBarEmptyText"), "No workspaces yet");
    EXPECT_TRUE(workspaceRows().isEmpty());
    EXPECT_EQ(find("snapshotRow"), nullptr);
    EXPECT_EQ(find("menuBarTurnOffButton"), nullptr);
    EXPECT_EQ(find("menuBarSwitching"), nullptr);
    // The default capture hot key is Control-Option-C.
    EXPECT_EQ(find("captureRow")->findChild<QLabel*>("menuRowShortcut")->text(), QString("Ctrl+Alt+C"));
    // Components not built yet keep their rows away.
    EXPECT_EQ(find("statisticsRow"), nullptr);
    EXPECT_EQ(find("updatesRow"), nullptr);
    // These rows don't depend on the store holding anything, unlike the snapshot row and the Turn
    // Off button checked above.
    for (const char* row : {"captureRow", "openRow", "settingsRow", "quitRow", "autoSwitchRow"})
        EXPECT_NE(find(row), nullptr) << row;

    // An active id that names no stored workspace counts as none.
    state().setActiveWorkspaceID(QUuid::createUuid());
    refresh();
    EXPECT_EQ(text("menuBarStatus"), "No active workspace");
    EXPECT_EQ(find("menuBarTurnOffButton"), nullptr);

    // No capture hot key: no right-hand text.
    state().setCaptureHotkey(std::nullopt);
    refresh();
    EXPECT_EQ(find("captureRow")->findChild<QLabel*>("menuRowShortcut"), nullptr);
}

TEST_F(MenuBarTest, ActiveWorkspace) {
    start();
    Workspace* work = addWorkspace("Work", 0);
    Workspace* play = addWorkspace("Play", 1);
    play->setColorRaw("chartreuse"); // names no colour: blue
    ASSERT_TRUE(context().save().ok());
    // 300 seconds before the test clock gives the "5 minutes ago" expected below. The manual
    // snapshot is newer, at 10 seconds, so counting it by mistake would change the text.
    addSnapshot(work, Snapshot::Reason::autoSave, clock.now().addSecs(-300));
    addSnapshot(work, Snapshot::Reason::manual, clock.now().addSecs(-10)); // does not count
    state().setActiveWorkspaceID(work->id());
    makeView();

    EXPECT_EQ(text("menuBarStatus").toStdString(), "Active: Work · auto-saved 5 minutes ago");
    const auto rows = workspaceRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), "Work");
    EXPECT_NE(rows[0]->findChild<QWidget*>("workspaceRowCheckmark"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QWidget*>("workspaceRowCheckmark"), nullptr);
    // The colour is computed from the row's own palette, so the comparison doesn't depend on the
    // colour scheme the test runs under.
    EXPECT_EQ(rows[1]->findChild<QLabel*>("workspaceRowColor")->property("color").value<QColor>(),
              WorkspaceColor(WorkspaceColor::blue).color(rows[1]->palette()));
    auto* snapshotRow = find<QAbstractButton>("snapshotRow");
    ASSERT_NE(snapshotRow, nullptr);
    EXPECT_EQ(snapshotRow->text(), "Create “Work” snapshot");
    EXPECT_TRUE(snapshotRow->isEnabled());

    // Turn Off leaves the window open and clears the active workspace.
    auto* turnOff = find<QPushButton>("menuBarTurnOffButton");
    ASSERT_NE(turnOff, nullptr);
    turnOff->click();
    // The state is checked without running the event loop, so the click has to clear the id at
    // once. Only the widgets wait for the refresh below.
    EXPECT_FALSE(state().activeWorkspaceID().has_value());
    EXPECT_EQ(dismissals, 0);
    refresh();
    EXPECT_EQ(text("menuBarStatus"), "No active workspace");
    EXPECT_EQ(find("snapshotRow"), nullptr);
}

TEST_F(MenuBarTest, BusySwitchDisablesRowsAndShowsTheStep) {
    start();
    Workspace* work = addWorkspace("Work", 0);
    state().setActiveWorkspaceID(work->id());
    makeView();
    // The busy state is set on the controller by hand, so no restore runs and each step stays
    // until the test replaces it.
    controller().markBusy(*work);
    controller().setProgress(RestoreStep::placing(3, 7));
    refresh();

    for (QAbstractButton* row : workspaceRows())
        EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>("snapshotRow")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("menuBarTurnOffButton")->isEnabled());
    EXPECT_TRUE(find<QAbstractButton>("captureRow")->isEnabled());
    EXPECT_EQ(text("menuBarSwitchingText"), "Switching to Work · Placing windows 3/7");
    auto* bar = find<QProgressBar>("menuBarProgress");
    EXPECT_EQ(bar->maximum(), 1000);
    // The bar counts in thousandths: 3/7 of 1000 is 428.57, rounded to 429.
    EXPECT_EQ(bar->value(), 429);

    // A total of zero has no fraction to show. Qt draws a bar whose minimum and maximum are both 0
    // as a busy indicator.
    controller().setProgress(RestoreStep::placing(0, 0));
    refresh();
    EXPECT_EQ(find<QProgressBar>("menuBarProgress")->maximum(), 0); // indeterminate
    controller().setProgress(RestoreStep::finished());
    refresh();
    bar = find<QProgressBar>("menuBarProgress");
    EXPECT_EQ(bar->value(), bar->maximum());
    controller().endBusy();
    refresh();
    EXPECT_EQ(find("menuBarSwitching"), nullptr);
    EXPECT_TRUE(workspaceRows().first()->isEnabled());
}

TEST_F(MenuBarTest, WithoutAccessibilityOnlyTheSnapshotRowIsDisabled) {
    // Set before start(), so the permission is already missing when the app comes up.
    accessibility.setTrusted(false);
    start();
    Workspace* work = addWorkspace("Work", 0);
    state().setActiveWorkspaceID(work->id());
    makeView();
    EXPECT_FALSE(find<QAbstractButton>("snapshotRow")->isEnabled());
    EXPECT_TRUE(workspaceRows().first()->isEnabled());
}

TEST_F(MenuBarTest, RowsActAndTheViewFollowsTheStore) {
    start();
    makeView();
    find<QAbstractButton>("captureRow")->click();
    EXPECT_TRUE(state().isCaptureRequested());
    EXPECT_EQ(opened, QStringList{"main"});
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(fronts, 1);

    find<QAbstractButton>("quitRow")->click();
    EXPECT_EQ(quits, 1);

    auto* toggle = find<QCheckBox>("autoSwitchToggle");
    // The toggle begins switched on, so one click turns it off. The new value must reach both the
    // state and the stored defaults.
    toggle->click();
    EXPECT_FALSE(state().autoSwitchEnabled());
    EXPECT_EQ(defaults->boolValue("autoSwitchEnabled"), false);

    // A workspace saved elsewhere appears without reopening the window.
    addWorkspace("Later", 0);
    // Only the event loop runs here, with no forced refresh, so the row can appear only if the
    // view reacts to the store itself.
    settle();
    ASSERT_EQ(workspaceRows().size(), 1);
    EXPECT_EQ(workspaceRows().first()->text(), "Later");
}

TEST_F(MenuBarTest, ArrowKeysHighlightTheRowsAndReturnPressesOne) {
    start();
    addWorkspace("Home", 0);
    addWorkspace("Office", 1);
    makeView();
    QApplication::setActiveWindow(view.get());
    // Without an active window there is no focus widget, and the key presses below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Opened, nothing is highlighted; Down takes the first row, Up from there goes round.
    const QList<QAbstractButton*> rows = view->keyboardRows();
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows.first(), workspaceRows().at(0));
    for (QAbstractButton* row : rows)
        EXPECT_EQ(MenuRowButton::highlightOpacity(true, row->hasFocus(), false), 0);
    // The focus widget is looked up at each press because the press before may have moved it.
    const auto keyTo = [&](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    keyTo(Qt::Key_Down);
    EXPECT_TRUE(workspaceRows().at(0)->hasFocus());
    keyTo(Qt::Key_Down);
    EXPECT_TRUE(workspaceRows().at(1)->hasFocus());
    // From the second row, the first Up reaches the first row and the next one wraps round to the
    // last.
    keyTo(Qt::Key_Up);
    keyTo(Qt::Key_Up);
    EXPECT_TRUE(rows.last()->hasFocus());
    EXPECT_EQ(rows.last()->objectName(), QStringLiteral("quitRow"));
    // The highlighted row is drawn highlighted.
    const QImage highlighted = rows.last()->grab().toImage();
    keyTo(Qt::Key_Down);
    EXPECT_NE(rows.last()->grab().toImage(), highlighted);

    // Return presses the highlighted row.
    EXPECT_TRUE(workspaceRows().at(0)->hasFocus());
    // Two workspaces come first in the order, so two presses from the first row pass "Office" and
    // land on the capture row.
    keyTo(Qt::Key_Down);
    keyTo(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("captureRow"));
    keyTo(Qt::Key_Return);
    EXPECT_TRUE(state().isCaptureRequested());
    EXPECT_EQ(opened, QStringList{"main"});
    EXPECT_EQ(dismissals, 1);
}

// With a workspace active the header has "Turn Off": the first Down still takes the first row,
// and whatever control the keyboard is on, by arrows or by Tab, is drawn as focused.
TEST_F(MenuBarTest, TheFirstDownTakesTheFirstRowAndTheKeyboardsControlIsAlwaysDrawnFocused) {
    start();
    Workspace* home = addWorkspace("Home", 0);
    addWorkspace("Office", 1);
    state().setActiveWorkspaceID(home->id());
    makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    auto* turnOff = find<QAbstractButton>("menuBarTurnOffButton");
    ASSERT_NE(turnOff, nullptr);
    const QList<QAbstractButton*> rows = view->keyboardRows();
    ASSERT_FALSE(rows.contains(turnOff));
    ASSERT_TRUE(rows.contains(find<QAbstractButton>("autoSwitchToggle")));
    // Pictures of each row before any key is pressed, as the baseline for the focused ones. Turn
    // Off is kept separately since the arrow order leaves it out.
    QHash<QAbstractButton*, QImage> unfocused;
    for (QAbstractButton* row : rows)
        unfocused.insert(row, row->grab().toImage());
    const QImage turnOffUnfocused = turnOff->grab().toImage();

    const auto keyTo = [&](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
    keyTo(Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), workspaceRows().at(0));
    // Each pass checks the row that the previous Down reached, so the loop also proves that
    // keyboardRows() lists the rows in arrow-key order. The last press wraps round.
    for (QAbstractButton* row : rows) {
        ASSERT_EQ(QApplication::focusWidget(), row);
        EXPECT_NE(row->grab().toImage(), unfocused.value(row)) << row->objectName().toStdString() << " looks unfocused";
        keyTo(Qt::Key_Down);
    }

    // Reached by Tab from the opened window, "Turn Off" shows its focus too.
    view.reset();
    makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // The earlier pointer died with the old view, so the button is found again. Its unfocused
    // picture is a copy and remains usable.
    turnOff = find<QAbstractButton>("menuBarTurnOffButton");
    keyTo(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), turnOff);
    EXPECT_NE(turnOff->grab().toImage(), turnOffUnfocused);
    // From "Turn Off", Down goes to the first row.
    keyTo(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), workspaceRows().at(0));
}

// A closed window builds nothing for the saves and changes that come meanwhile; it shows them
// all when it opens again.
TEST_F(MenuBarTest, AClosedViewIsBuiltWhenItOpensNotOnEachChange) {
    start();
    makeView();
    view->hide();
    // QPointer becomes null if the widget is destroyed. Finding this same widget after the changes
    // therefore shows that the hidden view was not rebuilt.
    const QPointer<QWidget> row = find("captureRow");
    ASSERT_TRUE(row);
    addWorkspace("Later", 0);
    state().setCaptureHotkey(std::nullopt);
    settle();
    EXPECT_EQ(find("captureRow"), row.data());
    EXPECT_TRUE(workspaceRows().isEmpty());

    // Showing the view has to pick up both kinds of change made meanwhile: the added workspace and
    // the cleared hot key.
    view->show();
    settle();
    ASSERT_EQ(workspaceRows().size(), 1);
    EXPECT_EQ(workspaceRows().first()->text(), "Later");
    EXPECT_EQ(find("captureRow")->findChild<QLabel*>("menuRowShortcut"), nullptr);
    // Open, it follows the store again.
    addWorkspace("Sooner", 1);
    settle();
    EXPECT_EQ(workspaceRows().size(), 2);
}

TEST_F(MenuBarTest, IconFollowsTheControllerAndHandsOverTheMainWindowAction) {
    start();
    int opens = 0;
    std::function<void()> installed;
    // The constructor must hand over the action before it returns, as it is checked right after.
    // Both lambdas refer to locals declared above the icon, which therefore outlive it.
    MenuBarIcon icon(controller(), state(), [&] { ++opens; }, [&](std::function<void()> action) { installed = action; });
    EXPECT_TRUE(icon.state().dimmed);
    ASSERT_TRUE(installed);
    installed();
    EXPECT_EQ(opens, 1);

    Workspace* work = addWorkspace("Work", 0);
    controller().markBusy(*work);
    controller().setProgress(RestoreStep::placing(1, 4));
    // No event loop pass comes between the change and this check, so the icon's state must be
    // current as soon as the controller changes.
    EXPECT_EQ(icon.state().progressText, QString("1/4"));
    controller().endBusy();
    state().setActiveWorkspaceID(work->id());
    EXPECT_FALSE(icon.state().dimmed);
    EXPECT_FALSE(icon.state().progressText.has_value());
    state().setActiveWorkspaceID(std::nullopt);
    EXPECT_TRUE(icon.state().dimmed);
}

TEST_F(MenuBarTest, TasksWhoseWorkspaceIsGoneDoNothing) {
    start();
    Workspace* work = addWorkspace("Work", 0);
    state().setActiveWorkspaceID(work->id());
    makeView();
    // Both tasks start at the next pass of the event loop; the workspace is deleted first.
    find<QAbstractButton>("snapshotRow")->click();
    workspaceRows().first()->click();
    context().remove(work);
    ASSERT_TRUE(context().save().ok());
    settle();
    // Moving the test clock on by a minute gives timed work a chance to run, so a late failure or
    // alert would show in the checks below.
    clock.advance(60s);
    settle();
    EXPECT_FALSE(controller().isBusy());
    EXPECT_FALSE(controller().alertMessage().has_value());
    EXPECT_TRUE(opened.isEmpty()); // no failure to show
    EXPECT_FALSE(controller().restoreEndedAt().has_value()); // nothing ran
}

TEST_F(MenuBarTest, FromABottomPanelTheWindowSitsAboveItsItemWithTheRowsAddedWhileItWasClosed) {
    start();
    addWorkspace("One", 0);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A tray item on a panel at the bottom of the screen: the window opens above it.
    const QRect item(available.center().x(), available.y() + available.height() - 24, 24, 24);
    MenuBarWindow* window = app->menuBarWindow();
    // The second round opens the same window with five rows instead of one. Its place must follow
    // from the new height: a position kept from the first opening could let the taller window
    // cover the item.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first opening" : "after workspaces were added while closed");
        window->popup(item);
        settle();
        EXPECT_EQ(window->findChildren<QAbstractButton*>("workspaceRow").size(), round == 0 ? 1 : 5);
        EXPECT_LE(window->y() + window->height(), item.y());
        EXPECT_GE(window->y(), available.y());
        window->hide();
        settle();
        // Runs only after the first round, once the window is hidden, and adds four workspaces to
        // the one already there.
        for (int i = 1; i < 5 && round == 0; ++i)
            addWorkspace(QStringLiteral("Added %1").arg(i), i);
    }
}
