/*
 * Starts the whole application in the test harness and follows its statistics from the user's end:
 * how the window is opened and closed, and how time in a workspace becomes a saved record. The
 * window tests go through the real menu row, menu command and key presses. The recorder test puts
 * in a fake session monitor before the start, then plays lock, unlock, passing time and quitting
 * in that order. It checks that the record is complete in the store by the time the final sync
 * runs.
 */
#include "AppHarness.h"

#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "fakes/FakeSessionMonitor.h"
#include "model/ActivityRecord.h"
#include "statistics/ActivityRecorder.h"
#include "common/MenuBarRows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>

namespace zenspan::testing {
namespace {

using namespace std::chrono_literals;

class StatisticsScene : public AppHarness {
protected:
    FakeSessionMonitor session;

    // Starts the application like start(), but with the fake monitor put into the options
    // beforehand. The result is a variant, so its kind is checked before std::get, which would
    // throw on the wrong one.
    void startWithSession() {
        ZenspanApp::Options o = options();
        o.platform->session = &session;
        auto started = ZenspanApp::start(o);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ZenspanApp>>(started));
        app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
    }
};

TEST_F(StatisticsScene, TheStatisticsWindowOpensOnceFromTheMenuBarWindowAndTheMenu) {
    start();
    auto* row = testkit::menuBarRow(*app, "statisticsRow");
    ASSERT_TRUE(row);
    row->click();
    settle();
    QWidget* window = app->statisticsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Statistics");
    EXPECT_EQ(window->size(), QSize(520, 520));
    EXPECT_TRUE(window->findChild<QWidget*>("unavailableView"));

    MainWindow* main = app->openMainWindow();
    QAction* command = nullptr;
    // The text is compared with its "&", which marks the mnemonic and is part of what text()
    // returns.
    for (QAction* action : main->menuBar()->findChildren<QAction*>())
        if (action->text() == "&Statistics")
            command = action;
    ASSERT_TRUE(command);
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    command->trigger();
    // The second way in must lead to the window that is already open, so the pointer is the same.
    EXPECT_EQ(app->statisticsWindow(), window);
}

TEST_F(StatisticsScene, EscapeAndCtrlWCloseTheStatisticsWindow) {
    start();
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // Opened anew in each round, since the previous key has closed it.
        app->openWindow(QStringLiteral("statistics"));
        QWidget* window = app->statisticsWindow();
        ASSERT_TRUE(window);
        QApplication::setActiveWindow(window);
        // Sends the key where real typing would go, to the widget with the focus, or to the window
        // if there is none.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, keys[0].key(),
                        keys[0].keyboardModifiers());
        settle();
        // Carries out pending deleteLater() calls, which ordinary event processing may leave
        // waiting; after that the application no longer has a window to return.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(app->statisticsWindow(), nullptr) << keys.toString().toStdString();
    }
}

TEST_F(StatisticsScene, TheRecorderFollowsTheActiveWorkspaceAndEndsItsSessionOnQuit) {
    startWithSession();
    ActivityRecorder* recorder = app->activityRecorder();
    ASSERT_TRUE(recorder);
    Workspace* w = addWorkspace("Work", 0);
    state().setActiveWorkspaceID(w->id());
    settle();
    ASSERT_TRUE(recorder->currentRecord());
    session.lock();   // the platform's session reaches it
    EXPECT_FALSE(recorder->currentRecord());
    session.unlock();
    // These 90 seconds are what the single record must span from start to end.
    clock.advance(90s);

    // The session's end is saved before the final sync reads the store, so that it reaches the
    // other computers with it.
    QObject syncOwner;
    std::optional<qint64> savedWhenSyncing;
    // This coroutine plays the final sync. It notes the duration only if nothing is unsaved and
    // exactly one record exists; an end saved too late would leave savedWhenSyncing empty, and an
    // empty optional never equals 90.
    app->delegate().setSyncService(&syncOwner, {[] { return true; }, [&]() -> QCoro::Task<void> {
                                                    auto records = context().fetch<ActivityRecord>();
                                                    if (!context().hasChanges() && records.ok() &&
                                                        records.value().size() == 1)
                                                        savedWhenSyncing = records.value().first()->start().secsTo(
                                                            records.value().first()->end());
                                                    co_return;
                                                }});
    // Replaced by an empty function so that the test can go on after the request to quit.
    app->delegate().terminate = [] {};
    app->delegate().requestQuit();
    settle();
    EXPECT_EQ(savedWhenSyncing, 90);
    EXPECT_FALSE(recorder->currentRecord());
    // Reads the store again after quitting: still one record, with the same length, and nothing
    // left to save.
    auto records = context().fetch<ActivityRecord>();
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.value().size(), 1);
    EXPECT_EQ(records.value().first()->start().secsTo(records.value().first()->end()), 90);
    EXPECT_FALSE(context().hasChanges());
}

} // namespace
} // namespace zenspan::testing
