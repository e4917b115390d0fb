#include "statistics/RecorderFixture.h"

using namespace zenspan;
using namespace zenspan::testing;

namespace {

const QString editor = QStringLiteral("org.example.Editor");
const QString browser = QStringLiteral("org.example.Browser");

} // namespace

using ActivityRecorderTest = RecorderFixture;

TEST_F(ActivityRecorderTest, ALockCutsTheSessionAndTheAppTimeGoesToTheRightApps) {
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(10);
    start();
    ASSERT_TRUE(recorder->currentRecord());
    EXPECT_EQ(recorder->focusedBundleID(), editor);

    advance(30);
    session.lock();   // a session of 30 s: deleted, its app time stays
    EXPECT_FALSE(recorder->currentRecord());
    EXPECT_TRUE(records().isEmpty());
    advance(170);
    session.unlock();   // at 200 s
    ASSERT_TRUE(recorder->currentRecord());
    advance(30);
    front(20);   // the browser, which has no name of its own
    advance(30);
    setActive(std::nullopt);   // at 260 s: exactly 60 s, kept

    EXPECT_EQ(recordLengths(), QList<qint64>{60});
    EXPECT_EQ(records().first()->start(), clock.now().addSecs(-60));
    EXPECT_EQ(secondsOf(editor), 60);
    EXPECT_EQ(secondsOf(browser), 30);
    for (AppUsage* u : usage()) {
        EXPECT_EQ(u->workspaceID(), workspaceA);
        EXPECT_EQ(u->day(), QDateTime(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC));
        EXPECT_FALSE(u->deviceID());
        EXPECT_EQ(u->appName(), u->bundleID() == editor ? QStringLiteral("Editor") : browser);
    }
    EXPECT_FALSE(context().hasChanges());   // the end of the session saved
}

TEST_F(ActivityRecorderTest, FocusAcrossMidnightGivesOneRowPerDayAndOneSession) {
    clock.setWallTime(QDateTime(QDate(2026, 1, 5), QTime(23, 58), Qt::UTC));
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(10);
    start();
    advance(150);   // two checkpoints on the way, one before and one after midnight
    EXPECT_FALSE(context().hasChanges());
    advance(90);
    setActive(workspaceB);   // at 00:02, B begins with the editor in front
    advance(60);
    setActive(std::nullopt);

    QList<std::pair<QDate, double>> rows;
    for (AppUsage* u : usage())
        if (u->workspaceID() == workspaceA)
            rows.append({u->day().toUTC().date(), u->seconds()});
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<std::pair<QDate, double>>{{QDate(2026, 1, 5), 120}, {QDate(2026, 1, 6), 120}}));
    EXPECT_EQ(recordLengths(), (QList<qint64>{240, 60}));
    EXPECT_EQ(secondsOf(editor), 300);
}

TEST_F(ActivityRecorderTest, WakingWhileLockedRecordsNothingUntilTheUnlock) {
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(10);
    start();
    advance(100);
    session.lock();
    session.sleep();
    advance(1000);
    session.wake();
    EXPECT_EQ(recorder->pauseReasons(), int(ActivityRecorder::locked));
    EXPECT_FALSE(recorder->currentRecord());
    advance(500);
    session.unlock();
    advance(100);
    recorder->applicationWillTerminate();
    EXPECT_EQ(recordLengths(), (QList<qint64>{100, 100}));
    EXPECT_EQ(secondsOf(editor), 200);

    // Screens asleep and the system asleep pause on their own; each wake lifts only its reason.
    setActive(workspaceB);
    session.screensSleep();
    session.sleep();
    session.screensWake();
    EXPECT_FALSE(recorder->currentRecord());
    session.wake();
    EXPECT_TRUE(recorder->currentRecord());
}

TEST_F(ActivityRecorderTest, AnUnlockLostWhileAsleepIsFoundOnWaking) {
    appState->setActiveWorkspaceID(workspaceA);
    start();
    session.lock();
    session.sleep();
    session.setLockedSilently(false);
    session.wake();
    EXPECT_EQ(session.refreshCount(), 1);
    EXPECT_EQ(recorder->pauseReasons(), 0);
    EXPECT_TRUE(recorder->currentRecord());
}

TEST_F(ActivityRecorderTest, StartUpDeletesShortRecordsOfEveryOriginAndKeepsSixtySeconds) {
    const QDateTime t = clock.now().addDays(-1);
    auto add = [&](qint64 length, std::optional<QString> device = std::nullopt) {
        auto* r = new ActivityRecord(workspaceA, t, t.addSecs(length));
        r->setDeviceID(device);
        context().insert(r);
    };
    add(60);
    add(59);
    add(-10);
    add(30, QStringLiteral("other"));
    add(61, QStringLiteral("other"));
    ASSERT_TRUE(context().save().ok());
    container.reset();
    openStore();

    start();   // no workspace active: no session
    EXPECT_FALSE(recorder->currentRecord());
    EXPECT_EQ(recordLengths(), (QList<qint64>{60, 61}));
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(ActivityRecorderTest, OwnWindowsInFrontCountForNoAppAndChangesToTheSameWorkspaceKeepTheSession) {
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(1);
    start();
    EXPECT_FALSE(recorder->focusedBundleID());
    ActivityRecord* first = recorder->currentRecord();
    setActive(workspaceA);
    EXPECT_EQ(recorder->currentRecord(), first);
    advance(90);
    front(10);
    advance(10);
    // Known by its process alone (run without a desktop entry of its own): still nobody's time.
    desktop.addRunning(1, QStringLiteral("python3"), QStringLiteral("Python"));
    front(1);
    EXPECT_FALSE(recorder->focusedBundleID());
    advance(5);
    recorder->applicationWillTerminate();
    EXPECT_EQ(recordLengths(), QList<qint64>{105});
    EXPECT_EQ(secondsOf(editor), 10);
    EXPECT_EQ(secondsOf(QStringLiteral("zenspan")), 0);
}

TEST_F(ActivityRecorderTest, AnUnreadableUsageTableAddsNoRowAndTheTimeFollowsWithTheNextFlush) {
    // A row of this computer from an earlier day's run, and one of another computer.
    const QDateTime today(QDate(2026, 1, 5), QTime(0, 0), Qt::UTC);
    context().insert(new AppUsage(workspaceA, editor, QStringLiteral("Editor"), today, 100));
    auto* other = new AppUsage(workspaceA, editor, QStringLiteral("Editor"), today, 1000);
    other->setDeviceID(QStringLiteral("other"));
    context().insert(other);
    ASSERT_TRUE(context().save().ok());
    container.reset();
    openStore();

    execRaw(storePath, "ALTER TABLE app_usage RENAME TO app_usage_away");
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(10);
    start();
    advance(60);   // the checkpoint cannot read the rows
    EXPECT_FALSE(context().hasChanges());
    execRaw(storePath, "ALTER TABLE app_usage_away RENAME TO app_usage");
    advance(60);   // the next one adds both minutes to the existing row

    QList<double> mine, others;
    for (AppUsage* u : usage())
        (u->deviceID() ? others : mine).append(u->seconds());
    EXPECT_EQ(mine, QList<double>{220});
    EXPECT_EQ(others, QList<double>{1000});
}

// The clock set back during a session (the user, or the network's time): the session's end only
// moves forward, by the time that really passed, and no time is lost.
TEST_F(ActivityRecorderTest, TheClockSetBackLosesNoTime) {
    appState->setActiveWorkspaceID(workspaceA);
    desktop.setFrontmost(10);
    start();
    const QDateTime started = recorder->currentRecord()->start();
    advance(2 * 3600);                                        // two hours at work
    clock.setWallTime(clock.now().addSecs(-150 * 60));        // then the clock goes back 2.5 h
    advance(120);                                             // a checkpoint on the set-back clock
    ASSERT_TRUE(recorder->currentRecord());
    EXPECT_EQ(recorder->currentRecord()->end(), started.addSecs(2 * 3600 + 120));
    advance(60);
    setActive(std::nullopt);
    EXPECT_EQ(recordLengths(), QList<qint64>{2 * 3600 + 180});
    EXPECT_EQ(secondsOf(editor), 2 * 3600 + 180);
}
