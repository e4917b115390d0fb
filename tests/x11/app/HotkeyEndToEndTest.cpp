// The real application on the real X11 backings, in the headless session of scripts/test: two
// workspaces of xterms captured through the menu-bar window; pressing a workspace's hot key
// switches to it, and a hot key changed in the workspace settings sheet works at once.
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "app/LiveBackings.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "x11/app/AppSession.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/x11/X11Connection.h"
#include "screens/HotkeyRecorder.h"
#include "workspace/WorkspaceController.h"
#include "common/MenuBarRows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>
#include <cstdlib>
#include <iostream>

using namespace zenspan;

namespace {
using testkit::runTool;
using testkit::Xterm;

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    return testkit::waitUntil(done, timeoutMs, 10);
}

QString xid(const Xterm* xterm) { return QString::number(xterm->window); }

// With --shell xdotool prints lines such as X=120 and Y=140, and the number after each key is
// picked out, minus sign included. A key that is not found reads as -1, so empty output gives
// -1,-1.
QPoint positionOf(const Xterm* xterm) {
    const QString out = runTool("xdotool", {"getwindowgeometry", "--shell", xid(xterm)});
    auto value = [&](const char* key) {
        const auto match = QRegularExpression(QString("%1=(-?\\d+)").arg(key)).match(out);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QPoint(value("X"), value("Y"));
}

// The vertical slack is wider than the horizontal one: for a saved 300,500 a window passes from
// 276 to 324 across and from 460 to 540 down.
bool near(QPoint now, QPoint saved) { return std::abs(now.x() - saved.x()) <= 24 && std::abs(now.y() - saved.y()) <= 40; }

struct HotkeyEndToEndTest : apptest::AppSession {
    // Hides the fixture's function of the same name. That one clears the command; this one leaves
    // the command that XtermOptions starts with.
    Xterm* startXterm(const QString& stem, const QString& geometry) {
        testkit::XtermOptions options;
        options.title = stem + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        options.geometry = geometry;
        return xterms.start(options);
    }
    // A failed fetch counts as 0. The wait in capture() looks for at least 1, so such a poll just
    // means "not yet".
    int workspaceCount() {
        auto all = context().fetchWorkspaces();
        return all.ok() ? int(all.value().size()) : 0;
    }
    // Captures every window into a new workspace through the menu-bar window's capture row.
    Workspace* capture() {
        // The tests capture twice into one store, so a save is recognised by the count going up by
        // one, from 1 to 2 for the second, and not by the store having something in it.
        const int before = workspaceCount();
        testkit::menuBarRow(*app, "captureRow")->click();
        QPushButton* save = nullptr;
        // Every top-level window is searched, because the capture sheet need not be a child of the
        // main window. A button that is hidden or still disabled does not count.
        const bool offered = waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QPushButton* b : top->findChildren<QPushButton*>("captureSaveButton"))
                    if (b->isVisible() && b->isEnabled())
                        save = b;
            return save != nullptr;
        });
        if (!offered)
            return nullptr;
        save->click();
        if (!waitUntil([&] { return workspaceCount() == before + 1; }))
            return nullptr;
        // The new workspace is taken to be the one with the highest sort index, so the result does
        // not depend on the order of the fetch.
        Workspace* newest = nullptr;
        const QList<Workspace*> all = context().fetchWorkspaces().value();
        for (Workspace* w : all)
            if (!newest || w->sortIndex() > newest->sortIndex())
                newest = w;
        return newest;
    }
    // Waits for the controller to be idle as well as for the id, so that the caller does not press
    // the next key in the middle of a switch.
    bool switchedTo(const QUuid& id, int timeoutMs = 30000) {
        return waitUntil([&] {
            return !app->controller().isBusy() && app->appState().activeWorkspaceID() == std::optional<QUuid>(id);
        }, timeoutMs);
    }
};

} // namespace

// The steps build on one another: two captures give the hot keys 1 and 2, switches by both leave
// the first workspace active, the second is then given 5, and last the first is offered a 9 that
// another client has grabbed. Moving a step changes what the later ones start from.
TEST_F(HotkeyEndToEndTest, AWorkspaceHotKeySwitchesAndAChangedOneWorksAtOnce) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it keeps every window in its tile, so the test cannot move one away from its saved frame");
    Xterm* a = startXterm("zs-hk-a", "60x10+120+140");
    Xterm* b = startXterm("zs-hk-b", "60x10+760+160");
    ASSERT_TRUE(a && b) << "xterms did not show";

    startApp();
    if (HasFatalFailure())
        return;

    const QPoint firstA = positionOf(a), firstB = positionOf(b);
    // Where xdotool reads a window, against where it was asked to put it: the window manager's
    // decorations (Mutter's title bar and invisible borders are wider than Openbox's).
    const QPoint decoration = firstA - QPoint(120, 140);
    // If a window asked to 120,140 reads as 125,165, the decoration is 5,25; a later reading of
    // 305,525 then counts as 300,500. Without the subtraction, wide decorations could use up the
    // slack of near().
    const auto movedTo = [&](QPoint asked) { return near(positionOf(a) - decoration, asked); };
    Workspace* first = capture();
    ASSERT_NE(first, nullptr) << "the first capture was not saved";
    runTool("xdotool", {"windowmove", xid(a), "300", "500"});
    runTool("xdotool", {"windowmove", xid(b), "1000", "520"});
    ASSERT_TRUE(waitUntil([&] { return movedTo(QPoint(300, 500)); }));
    // Read only after the move was seen, since these positions are what the second layout is
    // checked against.
    const QPoint secondA = positionOf(a), secondB = positionOf(b);
    Workspace* second = capture();
    ASSERT_NE(second, nullptr) << "the second capture was not saved";
    const QUuid firstID = first->id(), secondID = second->id();
    // icewm holds Ctrl+Alt+1…9 itself, so the capture rightly proposes none of them there.
    if (!first->hotkey() && qEnvironmentVariable("ZENSPAN_WM") == QStringLiteral("icewm"))
        GTEST_SKIP() << "the window manager holds Ctrl+Alt+digits";
    ASSERT_TRUE(first->hotkey() && second->hotkey()) << "no hot key was proposed";
    // The exact texts matter, because the keys sent below are written out as ctrl+alt+1 and
    // ctrl+alt+2.
    ASSERT_EQ(first->hotkey()->displayText(), "Ctrl+Alt+1");
    ASSERT_EQ(second->hotkey()->displayText(), "Ctrl+Alt+2");

    // Away from both layouts, then the second workspace's hot key.
    runTool("xdotool", {"windowmove", xid(a), "1500", "300"});
    runTool("xdotool", {"windowmove", xid(b), "1600", "700"});
    // After the second capture the windows still stand in the second layout. Unless they are moved
    // away first, the position check after the hot key would pass with nothing having been placed.
    ASSERT_TRUE(waitUntil([&] { return movedTo(QPoint(1500, 300)); }));
    // With no window named, xdotool sends the key through the X server's test extension, so it
    // meets key grabs as a real key press does.
    runTool("xdotool", {"key", "ctrl+alt+2"});
    ASSERT_TRUE(switchedTo(secondID)) << "Ctrl+Alt+2 did not switch to the second workspace";
    EXPECT_TRUE(waitUntil([&] { return near(positionOf(a), secondA) && near(positionOf(b), secondB); }))
        << "windows not placed: " << positionOf(a).x() << "," << positionOf(a).y();

    // No move is needed here: the windows stand in the second layout, where a was asked to
    // 300,500, far from its first place near 120,140.
    runTool("xdotool", {"key", "ctrl+alt+1"});
    ASSERT_TRUE(switchedTo(firstID)) << "Ctrl+Alt+1 did not switch to the first workspace";
    EXPECT_TRUE(waitUntil([&] { return near(positionOf(a), firstA) && near(positionOf(b), firstB); }));

    // The settings sheet gives the second workspace Ctrl+Alt+5: in force at once, Ctrl+Alt+2 no more.
    MainView* view = app->mainWindow()->mainView();
    ASSERT_NE(view, nullptr);
    // Fetched again by id, so the sheet is opened on what the context holds now.
    Workspace* target = context().workspace(secondID);
    ASSERT_NE(target, nullptr);
    view->openWorkspaceSettings(*target);
    QDialog* sheet = view->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    auto* recorder = sheet->findChild<HotkeyRecorder*>("settingsHotkey");
    ASSERT_NE(recorder, nullptr);
    recorder->startRecording();
    // The key goes straight to the recorder, not through the X server, and only after recording
    // was started.
    recorder->handleKeyDown({23, "5", HotkeyRecorder::controlFlag | HotkeyRecorder::altFlag});
    // Checked before Done is clicked: the new hot key is already stored once it is recorded.
    EXPECT_EQ(context().workspace(secondID)->hotkey()->displayText(), "Ctrl+Alt+5");
    sheet->findChild<QPushButton*>("settingsDone")->click();

    runTool("xdotool", {"key", "ctrl+alt+2"});
    // Here the wait is expected to run out. The first workspace is active, so either a busy
    // controller or another active id within 1.5 seconds would show that the old key still works.
    EXPECT_FALSE(waitUntil([&] { return app->controller().isBusy() || app->appState().activeWorkspaceID() != firstID; }, 1500))
        << "Ctrl+Alt+2 still switches";
    runTool("xdotool", {"key", "ctrl+alt+5"});
    ASSERT_TRUE(switchedTo(secondID)) << "Ctrl+Alt+5 did not switch to the second workspace";
    EXPECT_TRUE(waitUntil([&] { return near(positionOf(a), secondA) && near(positionOf(b), secondB); }));

    // A key another program holds: the sheet's recorder says so.
    auto other = X11Connection::open();
    // A second connection makes the test a different client to the X server. Grabs conflict only
    // between clients, so a grab on the application's own connection would not stand in for
    // another program. It has to stay open until the recorder was asked, because the server drops
    // a client's grabs when it disconnects.
    ASSERT_TRUE(other);
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other->xcb());
    // For digits the keysym equals the character code. The list returned is allocated for the
    // caller and ends with XCB_NO_SYMBOL, so looking at its first element also catches an empty
    // list.
    xcb_keycode_t* nine = xcb_key_symbols_get_keycode(symbols, '9');
    ASSERT_TRUE(nine && *nine != XCB_NO_SYMBOL);
    // The checked request makes xcb_request_check wait for the server's answer, so the grab is in
    // force before the recorder tries the key. A null error means it was granted.
    xcb_generic_error_t* error = xcb_request_check(
        other->xcb(), xcb_grab_key_checked(other->xcb(), 1, other->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, nine[0],
                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_EQ(error, nullptr);
    std::free(error);
    std::free(nine);
    xcb_key_symbols_free(symbols);
    view->openWorkspaceSettings(*context().workspace(firstID));
    sheet = view->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    // This is a newly opened sheet, so its recorder is looked up again; the earlier pointer
    // belongs to the sheet that was closed with Done.
    recorder = sheet->findChild<HotkeyRecorder*>("settingsHotkey");
    recorder->startRecording();
    recorder->handleKeyDown({25, "9", HotkeyRecorder::controlFlag | HotkeyRecorder::altFlag});
    EXPECT_EQ(recorder->note(), "Used by another app");
    sheet->findChild<QPushButton*>("settingsDone")->click();
}

namespace {

// Without a shared connection the answer is no, which lets a waiting caller go on polling until
// its time is up.
bool hasKeyboard(xcb_window_t client) {
    X11Connection* conn = X11Connection::shared();
    return conn && apptest::hasKeyboard(*conn, client);
}

} // namespace

// The main window closed to the tray (the usual state): after each switch, by hot key or from
// the tray's window, the front window of the workspace switched to has the keyboard.
TEST_F(HotkeyEndToEndTest, AfterASwitchTheFrontWindowHasTheKeyboard) {
    Xterm* a = startXterm("zs-focus-a", "60x10+120+140");
    Xterm* b = startXterm("zs-focus-b", "60x10+760+160");
    ASSERT_TRUE(a && b) << "xterms did not show";
    startApp();
    if (HasFatalFailure())
        return;

    // Two workspaces of both windows: a in front in the first, b in the second (as far as the
    // window manager raises what is activated; the test follows what was saved).
    runTool("xdotool", {"windowactivate", "--sync", xid(a)});
    runTool("xdotool", {"windowraise", xid(a)});
    Workspace* first = capture();
    ASSERT_NE(first, nullptr);
    runTool("xdotool", {"windowactivate", "--sync", xid(b)});
    runTool("xdotool", {"windowraise", xid(b)});
    Workspace* second = capture();
    ASSERT_NE(second, nullptr);
    // The first window in the saved order counts as the front one. The random part of the titles
    // tells the two xterms apart, and a title other than a's is taken to be b's.
    auto frontOf = [&](Workspace* w) { return w->windowsInOrder().first()->title() == a->title ? a : b; };
    Xterm* firstFront = frontOf(first);
    Xterm* secondFront = frontOf(second);
    const QUuid firstID = first->id(), secondID = second->id();
    // The rounds use hot keys only if both workspaces were given one, as each round switches to
    // both; otherwise all of them go through the tray's window.
    const bool hotKeys = first->hotkey() && second->hotkey();

    ASSERT_NE(app->mainWindow(), nullptr);
    app->mainWindow()->close();
    // Closing may either destroy the window or just hide it; both count as closed.
    ASSERT_TRUE(waitUntil([&] { return !app->mainWindow() || !app->mainWindow()->isVisible(); }));
    // The keyboard is elsewhere before each switch: on the window of the other workspace.
    runTool("xdotool", {"windowactivate", "--sync", xid(a)});

    const QString wm = X11Connection::shared()->windowManagerName();
    // Failures are added with ADD_FAILURE and a return, because the ASSERT macros cannot be used
    // in a function that returns a value. The trace adds the way of switching to each failure
    // reported from inside.
    auto switchAndCheck = [&](const QUuid& id, int digit, Xterm* front, const char* how) {
        SCOPED_TRACE(how);
        if (std::string(how) == "hot key") {
            runTool("xdotool", {"key", QStringLiteral("ctrl+alt+%1").arg(digit)});
        } else {
            // The window has to be shown first, since only visible rows are accepted. The row is
            // picked by the workspace id it carries, not by its place or name.
            app->menuBarWindow()->show();
            QAbstractButton* row = nullptr;
            for (QAbstractButton* r : app->menuBarWindow()->findChildren<QAbstractButton*>("workspaceRow"))
                if (r->isVisible() && r->property("workspaceID").toUuid() == id)
                    row = r;
            if (!row) {
                ADD_FAILURE() << "no row for the workspace in the tray's window";
                return false;
            }
            row->click();
        }
        if (!switchedTo(id)) {
            ADD_FAILURE() << "no switch";
            return false;
        }
        // The keyboard gets 3 seconds more after the switch has ended. Missing it only returns
        // false here; the caller turns that into a failure naming the round.
        if (waitUntil([&] { return hasKeyboard(front->window); }, 3000))
            return true;
        std::cout << "active window " << X11Connection::shared()->activeWindow() << ", wanted " << front->window
                  << std::endl;
        return false;
    };
    int focused = 0;
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        // With hot keys, rounds 0, 2 and 4 use them and rounds 1 and 3 use the tray.
        const char* how = hotKeys && round % 2 == 0 ? "hot key" : "tray";
        // Going to the second and then back to the first means every later round starts from the
        // first workspace, so each switch is a real change.
        const bool toSecond = switchAndCheck(secondID, 2, secondFront, how);
        const bool toFirst = switchAndCheck(firstID, 1, firstFront, how);
        EXPECT_TRUE(toSecond) << "round " << round << " (" << how << "): the second's front has not the keyboard";
        EXPECT_TRUE(toFirst) << "round " << round << " (" << how << "): the first's front has not the keyboard";
        focused += (toSecond ? 1 : 0) + (toFirst ? 1 : 0);
    }
    // Printed even after failed rounds, because EXPECT does not end the test; 5 rounds of two
    // switches make the total 10. If both workspaces saved the same front window, the keyboard had
    // only one window to reach, and the line says so.
    std::cout << "[ focus ] " << focused << "/" << 2 * rounds << " switches under " << wm.toStdString()
              << (firstFront == secondFront ? " (both workspaces saved the same front window)" : "") << std::endl;
}
