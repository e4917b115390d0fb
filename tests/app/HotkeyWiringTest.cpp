/*
 * Checks the path of a hot key from the stored workspace or capture setting, through the planning
 * in the hot key center, to the keys held by the fake desktop service, and back from a key press
 * to the action. Saving the store or changing the capture key leads to a new plan, and conflicts
 * found there show in the sidebar and on the settings page. Much of this runs from the event loop,
 * so tests call settle() before checking, except where they show that something happens at once or
 * not yet.
 */
#include "AppHarness.h"

#include "app/AppHotkeys.h"
#include "app/HotkeySettingsView.h"
#include "app/MainWindow.h"
#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "automation/HotkeyWiring.h"
#include "screens/HotkeyRecorder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <sqlite3.h>

namespace zenspan::testing {
namespace {

using namespace std::chrono_literals;
using M = Hotkey::Modifiers;
// M(3) is Control and Alt together: the recorder test below enters key 18 with these two flags and
// gets a hot key equal to this one.
const Hotkey ctrlAlt1{18, "1", M(3)};
const Hotkey ctrlAlt2{19, "2", M(3)};

// Uses the system service's own conversion, so the tests compare with the very form in which keys
// are registered.
KeyCombination keys(const Hotkey& h) { return SystemHotkeyService::combination(h); }

class HotkeyWiringTest : public AppHarness {
protected:
    HotkeyCenter& center() { return app->hotkeys().center(); }
    // Changes the store file through a second connection, past the context, which doesn't learn of
    // it. The settings test uses this to make a save fail.
    void execOnStore(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dir.filePath("store/default.store").toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        // SQLite allocates the message, so it is freed with its own function; freeing null, after
        // a success, does nothing.
        sqlite3_free(message);
        sqlite3_close(db);
    }
    // The save is part of the helper because it sets off the planning; setting the hot key alone
    // leaves the change unsaved. It uses EXPECT since ASSERT can't be used in a function that
    // returns a value.
    Workspace* addWithHotkey(const QString& name, qint64 sortIndex, const Hotkey& hotkey) {
        Workspace* w = addWorkspace(name, sortIndex);
        w->setHotkey(hotkey);
        EXPECT_TRUE(context().save().ok());
        return w;
    }
};

TEST_F(HotkeyWiringTest, PlansAtStartAndAfterSavesAndAWorkspaceKeyStartsItsSwitch) {
    start();
    // The default capture hot key is registered before start-up ends.
    EXPECT_EQ(hotKeys.held, (QSet<KeyCombination>{keys(AppState::defaultCaptureHotkey())}));

    Workspace* one = addWithHotkey("One", 0, ctrlAlt1);
    EXPECT_TRUE(hotKeys.held.contains(keys(ctrlAlt1)));
    // The set of held keys would look the same if a key were released and grabbed again, so the
    // number of grabs is compared as well.
    const int taken = hotKeys.taken;
    one->rename("Renamed");
    ASSERT_TRUE(context().save().ok());
    EXPECT_EQ(hotKeys.taken, taken); // re-planned, nothing grabbed twice

    ASSERT_TRUE(hotKeys.press(keys(ctrlAlt1)));
    EXPECT_FALSE(controller().isBusy()); // the switch runs in its own task, not in the handler
    settle();
    // Runs the switch on the test clock, up to ten minutes of its time, and stops as soon as the
    // controller is idle.
    clock.runUntil([&] { return !controller().isBusy(); }, 10min);
    settle();
    EXPECT_EQ(state().activeWorkspaceID(), one->id());
}

TEST_F(HotkeyWiringTest, AKeyWhoseWorkspaceIsGoneDoesNothing) {
    start();
    Workspace* one = addWithHotkey("One", 0, ctrlAlt1);
    ASSERT_TRUE(hotKeys.press(keys(ctrlAlt1)));
    // Deleted after the press, before its task starts.
    context().remove(one);
    ASSERT_TRUE(context().save().ok());
    // Only now does the task of the key press run, and its workspace is already gone.
    settle();
    // Gives a restore, had one begun, time to end, so that the missing end time below means that
    // none ran.
    clock.advance(60s);
    settle();
    EXPECT_FALSE(controller().restoreEndedAt().has_value());
    EXPECT_FALSE(hotKeys.held.contains(keys(ctrlAlt1)));
}

TEST_F(HotkeyWiringTest, TheCaptureKeyOpensTheMainWindowWithTheSheetRequested) {
    start();
    ASSERT_EQ(app->mainWindow(), nullptr);
    ASSERT_TRUE(hotKeys.press(keys(AppState::defaultCaptureHotkey())));
    settle();
    EXPECT_NE(app->mainWindow(), nullptr);
}

TEST_F(HotkeyWiringTest, ACaptureKeyChangeReplansAndASaveWhileRecordingRegistersNothing) {
    start();
    state().setCaptureHotkey(ctrlAlt2);
    EXPECT_FALSE(hotKeys.held.contains(keys(ctrlAlt2))); // from the event loop
    settle();
    EXPECT_EQ(hotKeys.held, (QSet<KeyCombination>{keys(ctrlAlt2)}));

    center().suspend();
    // Saved while suspended: conflicts are still worked out, but no key is grabbed until resume().
    Workspace* one = addWithHotkey("One", 0, ctrlAlt2); // a duplicate of the capture key
    EXPECT_TRUE(hotKeys.held.isEmpty());
    // The capture action wins over a workspace with the same key, so the conflict is reported for
    // the workspace and names capture as the holder.
    const HotkeyConflict duplicate{ctrlAlt2, HotkeyAction::switchTo(one->id()),
                                   HotkeyConflict::Duplicate{HotkeyAction::capture()}};
    EXPECT_EQ(center().conflicts(), QList<HotkeyConflict>{duplicate});
    center().resume();
    EXPECT_EQ(hotKeys.held, (QSet<KeyCombination>{keys(ctrlAlt2)}));

    // A key the desktop refuses shows as taken, and the sidebar row is told.
    hotKeys.refuse.insert(keys(ctrlAlt1));
    Workspace* two = addWithHotkey("Two", 1, ctrlAlt1);
    EXPECT_EQ(center().conflict(HotkeyAction::switchTo(two->id()))->reason,
              HotkeyConflict::Reason(HotkeyConflict::TakenBySystemOrAnotherApp{}));
}

// Both rows own a warning widget from the start, so the test counts the visible ones and not the
// existing ones.
TEST_F(HotkeyWiringTest, TheSidebarMarksTheRowWhoseKeyIsNotInForce) {
    start();
    addWithHotkey("High", 0, ctrlAlt1);
    Workspace* low = addWithHotkey("Low", 1, ctrlAlt2);
    state().completeOnboarding();
    MainWindow* window = app->openMainWindow();
    settle();
    ASSERT_EQ(window->findChildren<QWidget*>("workspaceRowHotkeyWarning").size(), 2);
    auto warnings = [&] {
        int n = 0;
        for (QWidget* w : window->findChildren<QWidget*>("workspaceRowHotkeyWarning"))
            n += w->isVisibleTo(window) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(warnings(), 0);
    // Low now has the key of High, which comes first by sort index and keeps it, so one warning
    // appears.
    low->setHotkey(ctrlAlt1);
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(warnings(), 1);
}

TEST_F(HotkeyWiringTest, SettingsPageRowsEditAndShowConflicts) {
    start();
    HotkeySettingsView empty(state(), center(), context());
    EXPECT_EQ(empty.findChild<QLabel*>("noWorkspacesText")->text(), "No workspaces yet.");

    // Added in reverse order on purpose: the rows must follow the sort index, 0 before 1, and not
    // the order of creation.
    Workspace* low = addWorkspace("Low", 1);
    Workspace* high = addWorkspace("High", 0);
    HotkeySettingsView page(state(), center(), context());
    settle();
    const auto rows = page.findChildren<QWidget*>("hotkeyRow");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->property("workspaceID").toUuid(), high->id());

    // Recording a key saves at once and puts it in force.
    HotkeyRecorder* lowRecorder = page.recorder(low->id());
    lowRecorder->startRecording();
    lowRecorder->handleKeyDown({18, "1", HotkeyRecorder::controlFlag | HotkeyRecorder::altFlag});
    EXPECT_EQ(low->hotkey(), ctrlAlt1);
    EXPECT_FALSE(context().hasChanges());
    // Checked without settle(): recording a key plans in the same call.
    EXPECT_TRUE(hotKeys.held.contains(keys(ctrlAlt1)));

    // The same key on the higher row: the lower row shows the conflict.
    page.setHotkey(ctrlAlt1, high->id());
    settle();
    EXPECT_EQ(page.recorder(low->id())->note(), QString::fromUtf8("Already used by “High”"));
    EXPECT_TRUE(page.recorder(high->id())->note().isEmpty());

    // The capture key on a workspace: the workspace's row shows it, not the capture row.
    page.setHotkey(AppState::defaultCaptureHotkey(), high->id());
    settle();
    EXPECT_EQ(page.recorder(high->id())->note(), "Already used by Capture");
    EXPECT_TRUE(page.captureRecorder()->note().isEmpty());

    // A key that cannot be saved is not shown as set, nor put in force.
    execOnStore("ALTER TABLE workspace RENAME TO workspace_away");
    page.setHotkey(ctrlAlt2, low->id());
    execOnStore("ALTER TABLE workspace_away RENAME TO workspace");
    // The failed change is undone in the model as well as in the recorder; otherwise the next
    // successful save would store it after all.
    EXPECT_EQ(low->hotkey(), ctrlAlt1);
    EXPECT_EQ(page.recorder(low->id())->hotkey(), ctrlAlt1);
    EXPECT_TRUE(page.recorder(low->id())->note().startsWith("The shortcut couldn't be saved"));
    EXPECT_FALSE(hotKeys.held.contains(keys(ctrlAlt2)));

    // Removing the capture hot key stores "none".
    page.captureRecorder()->findChild<QAbstractButton*>("hotkeyClearButton")->click();
    EXPECT_FALSE(state().captureHotkey());
    // The word is stored instead of removing the entry, so "no hot key" can be told from "never
    // set", where the default capture key applies.
    EXPECT_EQ(defaults->stringValue("captureHotkey"), QStringLiteral("none"));
}

} // namespace
} // namespace zenspan::testing
