/*
 * Works the workspace settings sheet through its widgets, then checks the workspace, the context
 * and what the sheet shows. The sheet writes edits to the workspace and saves them, so a context
 * without changes is the sign that an edit reached the store. Hot keys run through a fake desktop,
 * a service and a center built on one another, and a prepared answer replaces the app chooser.
 * Changes made outside the sheet are checked after settle(). One test opens the database file
 * directly to make a save fail.
 */
#include "ScreensWorld.h"

#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "fakes/FakeHotKeys.h"
#include "screens/ColorPalette.h"
#include "screens/ColorSwatch.h"
#include "screens/KeptAppsList.h"
#include "screens/WorkspaceSettingsView.h"
#include "screens/HotkeyRecorder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <sqlite3.h>

namespace zenspan::screenstest {
namespace {

using M = Hotkey::Modifiers;
const Hotkey ctrlAlt1{18, "1", M(3)};

class WorkspaceSettingsTest : public ScreensWorld {
protected:
    // The service is built on this object and the center on the service, so the declarations
    // follow that order.
    FakeHotKeys desktop;
    std::unique_ptr<SystemHotkeyService> service;
    std::unique_ptr<HotkeyCenter> center;
    // Gets one entry for each opening of the chooser, including those answered with nothing, so
    // cancelled openings can be counted.
    QList<QStringList> chooserCalls;
    QStringList chooserAnswer;

    void SetUp() override {
        ScreensWorld::SetUp();
        service = std::make_unique<SystemHotkeyService>(desktop);
        center = std::make_unique<HotkeyCenter>(*service);
    }
    void TearDown() override {
        // Taken down in reverse order of building, and before the base class removes its world, so
        // neither object outlives what it was built on.
        center.reset();
        service.reset();
        ScreensWorld::TearDown();
    }
    std::unique_ptr<WorkspaceSettingsView> open(Workspace* w) {
        // The answer is read when the chooser is called, so a test can change it between clicks on
        // one sheet. done runs before the chooser returns, which lets the result be checked right
        // after the click. The lambda captures the fixture, so the sheet must not outlive it.
        ChooseApps choose = [this](QWidget*, std::function<void(QStringList)> done) {
            chooserCalls.append(chooserAnswer);
            done(chooserAnswer);
        };
        auto sheet = std::make_unique<WorkspaceSettingsView>(*w, center.get(), context(), choose);
        sheet->show();
        return sheet;
    }
    // Opens a second connection to the store's file, so the schema changes without the context
    // taking part.
    void execOnStore(const char* sql) {
        sqlite3* db = nullptr;
        // A failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_EQ(sqlite3_open(dir.filePath("store/default.store").toUtf8().constData(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        // The message is null when the statement succeeded, and sqlite3_free accepts that.
        sqlite3_free(message);
        sqlite3_close(db);
    }
    static QCheckBox* box(QWidget* sheet, const char* name) { return sheet->findChild<QCheckBox*>(name); }
};

TEST_F(WorkspaceSettingsTest, EnablingRulesFootnotesAndExceptionLists) {
    Workspace* w = addWorkspace("Writing", 0, {"Editor", "Mail"});
    w->setAutoSaveEnabled(false);
    w->setKeepOtherWindowsBundleIDs({"org.example.Mail"});
    ASSERT_TRUE(context().save().ok());
    auto sheet = open(w);

    // Turning Auto Save off disables this option but does not clear it, so the choice is there
    // again when Auto Save comes back.
    EXPECT_FALSE(box(sheet.get(), "settingsAddsLaunchedApps")->isEnabled());
    EXPECT_TRUE(box(sheet.get(), "settingsAddsLaunchedApps")->isChecked());
    EXPECT_EQ(text(sheet.get(), "settingsAutoSaveNote"), "Works while Auto Save is on.");
    EXPECT_FALSE(shown(sheet.get(), "settingsKeptWindows"));
    EXPECT_FALSE(shown(sheet.get(), "settingsKeptApps"));

    box(sheet.get(), "settingsMinimizeOthers")->click();
    EXPECT_TRUE(w->minimizeOtherWindows());
    EXPECT_TRUE(shown(sheet.get(), "settingsKeptWindows"));
    box(sheet.get(), "settingsCloseOthers")->click();
    EXPECT_TRUE(w->closeOtherWindows());
    EXPECT_FALSE(context().hasChanges()); // saved at once
    EXPECT_FALSE(box(sheet.get(), "settingsMinimizeOthers")->isEnabled());
    EXPECT_TRUE(w->minimizeOtherWindows()); // kept, only disabled
    EXPECT_TRUE(text(sheet.get(), "settingsSwitchNote").startsWith("Windows of these apps that aren't part of the workspace are closed."));

    // Both off: the list goes, the stored exceptions stay.
    box(sheet.get(), "settingsCloseOthers")->click();
    // This must follow the click that turns closing off: the minimize box is disabled until then,
    // and click() does nothing on a disabled button.
    box(sheet.get(), "settingsMinimizeOthers")->click();
    EXPECT_FALSE(shown(sheet.get(), "settingsKeptWindows"));
    EXPECT_EQ(w->keepOtherWindowsBundleIDs(), QStringList{"org.example.Mail"});

    box(sheet.get(), "settingsCloseOtherApps")->click();
    // The kept apps have a list and a switch of their own, independent of the kept windows above.
    EXPECT_TRUE(shown(sheet.get(), "settingsKeptApps"));

    // Colour and icon write through; an unknown stored colour shows blue.
    w->setColorRaw("no-such-colour");
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_EQ(sheet->findChild<ColorPalette*>("settingsColor")->selection(), WorkspaceColor::blue);
    // findChildren returns siblings in the order they were created, so index 2 is the third icon
    // on offer.
    QList<QToolButton*> icons = sheet->findChildren<QToolButton*>("settingsIcon");
    ASSERT_EQ(icons.size(), 16);
    icons[2]->click();
    EXPECT_EQ(w->icon(), "terminal");
    EXPECT_TRUE(icons[2]->isChecked());
    EXPECT_FALSE(icons[0]->isChecked());
}

TEST_F(WorkspaceSettingsTest, TheNameCommitsOnReturnDoneEscapeAndClosing) {
    Workspace* w = addWorkspace("Writing", 0);
    auto sheet = open(w);
    auto* name = sheet->findChild<QLineEdit*>("settingsName");
    EXPECT_EQ(name->text(), "Writing");

    // The spaces and the line break around the name are cut off, in the workspace and in the field
    // alike.
    name->setText("  Deep Work \n");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(w->name(), "Deep Work");
    EXPECT_EQ(name->text(), "Deep Work");
    EXPECT_FALSE(context().hasChanges());
    EXPECT_TRUE(sheet->isVisible()); // Return in the field does not close the sheet

    // A name of nothing but spaces is not taken: Done still closes the sheet, and the field gets
    // the previous name back.
    name->setText("   ");
    sheet->findChild<QPushButton*>("settingsDone")->click();
    EXPECT_EQ(w->name(), "Deep Work");
    EXPECT_EQ(name->text(), "Deep Work");
    EXPECT_FALSE(sheet->isVisible());

    auto escaped = open(w);
    escaped->findChild<QLineEdit*>("settingsName")->setText("Escaped");
    // Escape keeps the typed name instead of dropping it, unlike a dialog where Escape means
    // cancel.
    QTest::keyClick(escaped.get(), Qt::Key_Escape);
    EXPECT_FALSE(escaped->isVisible());
    EXPECT_EQ(w->name(), "Escaped");

    auto closed = open(w);
    closed->findChild<QLineEdit*>("settingsName")->setText("Closed");
    // Closing the window commits as well, without any key or button.
    closed->close();
    EXPECT_EQ(w->name(), "Closed");
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(WorkspaceSettingsTest, AlsoUsedByNamesTheOthersInSidebarOrder) {
    // The workspaces are created in the order Me, Third, First but placed at 1, 2 and 0. The note
    // must therefore sort by place to name First before Third, and it leaves out the workspace
    // being edited.
    Workspace* me = addWorkspace("Me", 1);
    Workspace* third = addWorkspace("Third", 2);
    Workspace* first = addWorkspace("First", 0);
    for (Workspace* w : {me, third, first})
        w->setHotkey(ctrlAlt1);
    ASSERT_TRUE(context().save().ok());
    auto sheet = open(me);
    EXPECT_TRUE(shown(sheet.get(), "settingsAlsoUsedBy"));
    EXPECT_EQ(text(sheet.get(), "settingsAlsoUsedBy"),
              QString::fromUtf8("Also used by “First”, “Third” — the workspace higher in the sidebar gets it."));

    // Clearing this workspace's hot key hides the note.
    sheet->findChild<QToolButton*>("hotkeyClearButton")->click();
    EXPECT_FALSE(me->hotkey());
    // First and Third still share the hot key, but this workspace no longer takes part in the
    // conflict.
    EXPECT_FALSE(shown(sheet.get(), "settingsAlsoUsedBy"));
}

TEST_F(WorkspaceSettingsTest, AHotKeyThatCannotBeSavedIsTakenBackAndTheReasonShown) {
    Workspace* w = addWorkspace("Writing", 0);
    w->setHotkey(ctrlAlt1);
    ASSERT_TRUE(context().save().ok());
    auto sheet = open(w);
    auto* recorder = sheet->findChild<HotkeyRecorder*>("settingsHotkey");

    // With its table renamed, the next save of the workspace must fail. The context does not know
    // about this, so the error appears in the middle of recording.
    execOnStore("ALTER TABLE workspace RENAME TO workspace_away");
    recorder->startRecording();
    // The key press is handed straight to the recorder, so no real keyboard event or grab is
    // involved.
    recorder->handleKeyDown({19, "2", HotkeyRecorder::controlFlag | HotkeyRecorder::altFlag});
    // The table gets its name back before the checks, so whatever uses the store later finds it
    // again.
    execOnStore("ALTER TABLE workspace_away RENAME TO workspace");

    // Workspace and recorder must both return to the old hot key. If just one did, the sheet would
    // show something that is not stored.
    EXPECT_EQ(w->hotkey(), ctrlAlt1);
    EXPECT_EQ(recorder->hotkey(), ctrlAlt1);
    EXPECT_TRUE(recorder->note().startsWith("The shortcut couldn't be saved")) << recorder->note().toStdString();
    // The count has to be back at zero after a failed save too; a suspension left behind by
    // recording would outlast it.
    EXPECT_EQ(center->suspendCount(), 0);
}

TEST_F(WorkspaceSettingsTest, ADeletedWorkspaceIsNeverTouchedAndTheSheetCloses) {
    Workspace* w = addWorkspace("Writing", 0);
    auto sheet = open(w);
    // This edit is left uncommitted on purpose. Closing the sheet normally commits the name, which
    // here would write to a workspace that is gone.
    sheet->findChild<QLineEdit*>("settingsName")->setText("Renamed");
    context().remove(w);
    ASSERT_TRUE(context().save().ok());
    settle();
    EXPECT_FALSE(sheet->isVisible());
    // A clean context shows that the pending name was not written while the sheet closed.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(WorkspaceSettingsTest, KeptAppsOffersTheRemainingCandidatesAndTheChoosersPicks) {
    QList<std::pair<QString, bool>> calls;
    QStringList kept{"org.example.Mail", "org.example.Editor"};
    // Both apps of the workspace are already kept, so there is no candidate left and the menu
    // starts disabled.
    KeptAppsList own(kept, "empty", KeptAppsList::WorkspaceApps{{"org.example.Editor", "org.example.Mail"}},
                     [&](const QString& id, bool k) { calls.append({id, k}); });
    auto* menu = own.findChild<QToolButton*>("keptAppsAddMenu");
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(own.findChildren<QWidget*>("keptAppRow").size(), 2);
    // Not installed: the id is the name, and it can still be removed.
    EXPECT_EQ(own.findChildren<QLabel*>("keptAppName")[0]->text(), "org.example.Mail");
    own.findChildren<QToolButton*>("keptAppRemove")[0]->click();
    EXPECT_EQ(calls, (QList<std::pair<QString, bool>>{{"org.example.Mail", false}}));
    // The list reported the removal through the callback; the new ids are then handed in from
    // outside. Mail is missing from them and becomes a candidate again.
    own.setBundleIDs({"org.example.Editor"});
    settle();
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_EQ(own.remainingCandidates(), QStringList{"org.example.Mail"});
    // The next line uses the first action, so the count is asserted before it.
    ASSERT_EQ(menu->menu()->actions().size(), 1);
    menu->menu()->actions()[0]->trigger();
    // Adding uses the same callback as removing, with true in place of false.
    EXPECT_EQ(calls.last(), (std::pair<QString, bool>{"org.example.Mail", true}));

    KeptAppsList none({}, "No exceptions", KeptAppsList::ApplicationsFolder{}, [](const QString&, bool) {});
    EXPECT_EQ(none.findChild<QLabel*>("keptAppsEmpty")->text(), "No exceptions");
    EXPECT_FALSE(none.findChild<QPushButton*>("keptAppsAddButton")->isEnabled()); // no chooser

    // Through the sheet: three chosen apps are three additions; cancelling adds nothing.
    Workspace* w = addWorkspace("Writing", 0);
    // The kept apps list is shown while this switch is on, so it is set before the sheet opens.
    w->setCloseOtherAppsWindows(true);
    ASSERT_TRUE(context().save().ok());
    auto sheet = open(w);
    auto* add = sheet->findChild<KeptAppsList*>("settingsKeptApps")->findChild<QPushButton*>("keptAppsAddButton");
    chooserAnswer = {"org.c", "org.a", "org.b"};
    add->click();
    // The chooser answered c, a, b, and the ids are stored sorted.
    EXPECT_EQ(w->keepOtherAppsBundleIDs(), (QStringList{"org.a", "org.b", "org.c"}));
    // An empty answer is what cancelling gives. The chooser is still called, so the calls go to
    // two while the stored ids stay at three.
    chooserAnswer = {};
    add->click();
    EXPECT_EQ(chooserCalls.size(), 2);
    EXPECT_EQ(w->keepOtherAppsBundleIDs().size(), 3);
    settle();
    EXPECT_EQ(sheet->findChild<KeptAppsList*>("settingsKeptApps")->findChildren<QWidget*>("keptAppRow").size(), 3);
}

TEST_F(WorkspaceSettingsTest, ColoursAndIconsAreOneTabStopEachWithArrowsWithin) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    // Swatch 2 and icon 7 are not the first of their groups, so a Tab stop on them shows that the
    // chosen one is used and not simply the first. They also leave room for the arrow keys.
    w->setColorRaw(WorkspaceColor::allCases().at(2).rawValue());
    w->setIcon(WorkspaceSettingsView::iconChoices().at(7));
    ASSERT_TRUE(context().save().ok());
    auto sheet = open(w);
    // Keyboard focus needs an active window; without one, focusWidget() could be null when the
    // keys are sent.
    QApplication::setActiveWindow(sheet.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    auto* palette = sheet->findChild<ColorPalette*>();
    const QList<QToolButton*> icons = sheet->findChildren<QToolButton*>(QStringLiteral("settingsIcon"));
    ASSERT_TRUE(palette);
    ASSERT_EQ(icons.size(), 16);

    // Going round the Tab chain once meets one swatch (the chosen one) and one icon (the
    // chosen one).
    QWidget* start = sheet->findChild<QLineEdit*>();
    ASSERT_TRUE(start);
    start->setFocus(Qt::TabFocusReason);
    QList<QWidget*> swatchStops, iconStops;
    // The loop normally ends when focus is back at the start. The limit of 60 stops it if the
    // chain never returns there.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* f = QApplication::focusWidget();
        if (f == start)
            break;
        if (palette->isAncestorOf(f))
            swatchStops.append(f);
        // The cast gives null for a widget that is not a tool button, and null is not in the list.
        if (icons.contains(qobject_cast<QToolButton*>(f)))
            iconStops.append(f);
    }
    // Comparing whole lists checks the number of stops and which widget it was in one go.
    EXPECT_EQ(swatchStops, (QList<QWidget*>{static_cast<QWidget*>(palette->swatches().at(2))}));
    EXPECT_EQ(iconStops, (QList<QWidget*>{static_cast<QWidget*>(icons.at(7))}));

    // Arrows go within the group (Down by a row of six), Space chooses; Tab then leaves it.
    icons.at(7)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(icons.at(7), Qt::Key_Right);
    EXPECT_TRUE(icons.at(8)->hasFocus());
    // Right went from 7 to 8, and Down adds a row: 8 + 6 = 14.
    QTest::keyClick(icons.at(8), Qt::Key_Down);
    ASSERT_TRUE(icons.at(14)->hasFocus());
    // Moving the focus chooses nothing: the workspace keeps choice 7 until Space is pressed on 14.
    EXPECT_EQ(w->icon(), WorkspaceSettingsView::iconChoices().at(7));
    QTest::keyClick(icons.at(14), Qt::Key_Space);
    EXPECT_EQ(w->icon(), WorkspaceSettingsView::iconChoices().at(14));
    QTest::keyClick(icons.at(14), Qt::Key_Tab);
    // Icon 15 comes next in the row, but Tab skips it and leaves the group.
    EXPECT_FALSE(icons.contains(qobject_cast<QToolButton*>(QApplication::focusWidget())));

    // The swatches follow the same rules: Left goes from 2 to 1, and the colour is stored on
    // Space.
    palette->swatches().at(2)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(palette->swatches().at(2), Qt::Key_Left);
    ASSERT_TRUE(palette->swatches().at(1)->hasFocus());
    QTest::keyClick(palette->swatches().at(1), Qt::Key_Space);
    EXPECT_EQ(w->color(), WorkspaceColor::allCases().at(1));
}

} // namespace
} // namespace zenspan::screenstest
