/*
 * Drives the automation service with a fake Wi-Fi client, platform signals and a clock moved by
 * hand, and follows an event to its effect: a countdown, a switch of workspace or a shortcut run.
 * Started tasks progress only while the event loop is served and the clock is moved, so tests call
 * `pump` before they look at results that take time. The tests at the end compare
 * `RuleSnapshotBuffer`, which is kept between reads, with snapshots built afresh from the same
 * workspaces.
 */
#include "automation/AutomationService.h"
#include "fakes/FakeWiFiClient.h"
#include "model/AutomationRule.h"
#include "restore/RestoreWorld.h"
#include "services/WiFiMonitor.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

using namespace std::chrono_literals;
using Action = AutomationRule::Action;
using Trigger = AutomationRule::Trigger;

// Adds a Wi-Fi monitor and the service under test to the world of the base class, which supplies
// the state, controller, store, platform and clock. The service works on these very objects, so it
// has to be made after them and destroyed before them.
class AutomationServiceTest : public restoretest::RestoreWorld {
protected:
    // The base class goes first, because everything below uses the objects it sets up.
    void SetUp() override {
        RestoreWorld::SetUp();
        // With asking off, a decision is carried out without a countdown. The countdown tests turn
        // it on again.
        appState->setAskBeforeSwitching(false);
        wifi = std::make_unique<WiFiMonitor>(wifiClient);
        AutomationService::Sources sources;
        sources.workspace = &platform;
        // A plain pointer: the fixture keeps the monitor and must not replace it while the service
        // is alive.
        sources.wifi = wifi.get();
        service = std::make_unique<AutomationService>(*appState, *controller, context(), sources, clock);
        // Pinned to UTC, so that schedule rules fire at the same minute on every machine. The time
        // zone test clears it again.
        service->timeZone = QTimeZone::utc();
        // Records the shortcut instead of running a tool. The suffix "@active" is added when a
        // workspace is active at that moment, which lets a test prove that the switch came before
        // the shortcut.
        service->runShortcutTool = [this](QString name) -> QCoro::Task<bool> {
            shortcuts.append(name + (appState->activeWorkspaceID() ? QStringLiteral("@active") : QString()));
            co_return true;
        };
    }
    void TearDown() override {
        // Released before the base class takes down what the service refers to.
        service.reset();
        RestoreWorld::TearDown();
    }

    // Stores a workspace with a single enabled rule and saves it. The sort index decides which
    // workspace's rule is looked at first when several match.
    Workspace* workspaceWithRule(const QString& name, qint64 sortIndex, const Trigger& trigger,
                                 Action action = Action::activateWorkspace, std::optional<QString> shortcut = {}) {
        Workspace* w = storedWorkspace(name);
        w->setSortIndex(sortIndex);
        auto* rule = new AutomationRule(trigger, action, true);
        rule->setShortcutName(shortcut);
        w->addRule(rule);
        // `EXPECT_TRUE` and not `ASSERT_TRUE`, since the latter can only be used in a function
        // that returns void.
        EXPECT_TRUE(context().save().ok());
        return w;
    }

    // Lets started tasks run, moving time on in small steps.
    void pump(Duration total = 2s) {
        // Two seconds make 40 steps. Serving the events before each step lets a task that has just
        // woken start its next sleep, so a chain of several sleeps can finish within one call; one
        // big jump would serve only the first of them.
        for (Duration t{0}; t < total; t += 50ms) {
            QCoreApplication::processEvents();
            clock.advance(50ms);
        }
        // Handles what the last step of the clock has woken.
        QCoreApplication::processEvents();
    }

    FakeWiFiClient wifiClient;
    std::unique_ptr<WiFiMonitor> wifi;
    std::unique_ptr<AutomationService> service;
    QStringList shortcuts;
};

TEST_F(AutomationServiceTest, ALaunchSwitchesThenRunsTheShortcut) {
    Workspace* w = workspaceWithRule(QStringLiteral("Mail"), 0, Trigger(Trigger::AppLaunched{QStringLiteral("org.example.Mail")}),
                                     Action::activateWorkspace, QStringLiteral("Lights"));
    runApp(QStringLiteral("org.example.Mail"));
    RunningApplication app;
    // This id has to equal the one in the rule's trigger; the other fields keep their defaults.
    app.bundleIdentifier = QStringLiteral("org.example.Mail");
    emit platform.didLaunchApplication(app);
    pump();
    EXPECT_EQ(appState->activeWorkspaceID(), w->id());
    // The suffix shows that the workspace was active already when the shortcut ran.
    EXPECT_EQ(shortcuts, QStringList{QStringLiteral("Lights@active")});
}

TEST_F(AutomationServiceTest, AskingShowsTheCountdownWhichSwitchesAfterTenSeconds) {
    appState->setAskBeforeSwitching(true);
    Workspace* w = workspaceWithRule(QStringLiteral("Office"), 0, Trigger(Trigger::WifiNetwork{QStringLiteral("Office")}));
    // Goes through the client and the monitor, so the connection to the service is tested as well.
    // The tests below call `wifiJoined` directly.
    wifiClient.join(QStringLiteral("Office"));
    // Serves events without moving the clock, so the countdown still has its full ten seconds.
    QCoreApplication::processEvents();
    ASSERT_TRUE(service->countdown().isCounting());
    // Holds when the attribute is set: the panel must appear without taking the focus from the
    // window in use.
    EXPECT_FALSE(service->countdown().panel()->testAttribute(Qt::WA_ShowWithoutActivating) == false);
    // Nine seconds are one short of the countdown, and the two that follow carry it past the end.
    // Together they pin the switch to between second 9 and second 11.
    pump(9s);
    EXPECT_FALSE(appState->activeWorkspaceID());
    pump(2s);
    EXPECT_FALSE(service->countdown().isCounting());
    EXPECT_EQ(appState->activeWorkspaceID(), w->id());
}

TEST_F(AutomationServiceTest, CancelOrAConfirmationWhileBusyOrForADeletedWorkspaceDoesNothing) {
    appState->setAskBeforeSwitching(true);
    Workspace* w = workspaceWithRule(QStringLiteral("Office"), 0, Trigger(Trigger::WifiNetwork{QStringLiteral("Office")}));
    service->wifiJoined(QStringLiteral("Office"));
    ASSERT_TRUE(service->countdown().isCounting());
    // The button is looked up by its object name, so renaming it in the panel breaks this test.
    service->countdown().panel()->findChild<QPushButton*>(QStringLiteral("countdownCancel"))->click();
    // Longer than the ten seconds, so a countdown that was still running would have switched by
    // now.
    pump(12s);
    EXPECT_FALSE(appState->activeWorkspaceID());

    // Switch Now after the workspace was deleted: nothing is touched.
    service->wifiJoined(QStringLiteral("Office"));
    ASSERT_TRUE(service->countdown().isCounting());
    // Deleted while the countdown for it is still running, so the confirmation refers to a
    // workspace that no longer exists. `w` is not used after this.
    deleteWorkspace(w);
    service->countdown().panel()->findChild<QPushButton*>(QStringLiteral("countdownSwitchNow"))->click();
    pump(12s);
    EXPECT_FALSE(appState->activeWorkspaceID());
}

TEST_F(AutomationServiceTest, ANewCountdownReplacesTheOldOneWhichNeverAnswers) {
    appState->setAskBeforeSwitching(true);
    workspaceWithRule(QStringLiteral("A"), 0, Trigger(Trigger::WifiNetwork{QStringLiteral("A")}));
    Workspace* b = workspaceWithRule(QStringLiteral("B"), 1, Trigger(Trigger::WifiNetwork{QStringLiteral("B")}));
    service->wifiJoined(QStringLiteral("A"));
    // A's countdown would end at second 10 and B's, begun at second 5, ends at 15. The next pump
    // runs to second 17, past both.
    pump(5s);
    service->wifiJoined(QStringLiteral("B"));
    pump(12s);
    EXPECT_EQ(appState->activeWorkspaceID(), b->id());
}

TEST_F(AutomationServiceTest, WakeTicksAtOnceAndTheMinuteClockCatchesUpAtMostFiveMinutes) {
    // 09:00 UTC on Monday 2026-01-05 (weekday 2); the clock starts there.
    Workspace* nine = workspaceWithRule(QStringLiteral("Nine"), 0, Trigger(Trigger::Schedule{9 * 60 + 3, {2}}));
    service->tick();   // first tick: 09:00 only
    EXPECT_FALSE(appState->activeWorkspaceID());
    // The wall clock jumps from 09:00 to 09:07, so no tick took place for the minutes between. The
    // wake signal has to bring the next one.
    clock.setWallTime(clock.now().addSecs(7 * 60));   // 09:07 after a sleep
    emit platform.didWake();
    pump(1s);
    // 09:03 is among the five latest minutes (09:03 … 09:07).
    EXPECT_EQ(appState->activeWorkspaceID(), nine->id());
}

// The minute clock reads the system's time zone at every tick: after the user changes it, a
// 09:00 rule fires at 09:00 in the new zone.
TEST_F(AutomationServiceTest, TheMinuteClockFollowsAChangeOfTheTimeZone) {
    // Both the value and whether it was set are kept, because `qgetenv` returns an empty array for
    // an unset variable too.
    const QByteArray savedTZ = qgetenv("TZ");
    const bool hadTZ = qEnvironmentVariableIsSet("TZ");
    // Removes the pinned UTC, so the service asks the system for its zone.
    service->timeZone.reset();
    qputenv("TZ", "Europe/Berlin");
    // Monday 2026-01-05, 00:59:30 in Berlin, which is 08:59:30 in Tokyo.
    Workspace* nine = workspaceWithRule(QStringLiteral("Nine"), 0, Trigger(Trigger::Schedule{9 * 60, {2}}));
    clock.setWallTime(QDateTime(QDate(2026, 1, 5), QTime(0, 59, 30), QTimeZone(QByteArrayLiteral("Europe/Berlin"))));
    // Sets the starting point at 00:59 in Berlin, which matches no rule.
    service->tick();
    qputenv("TZ", "Asia/Tokyo");
    // One minute later it is 01:00:30 in Berlin but 09:00:30 in Tokyo. A service that had kept the
    // first zone would look for minute 60 and not find the rule at 540.
    clock.setWallTime(clock.now().addSecs(60));
    service->tick();
    pump(1s);
    // The environment belongs to the whole process, so it is put back before the check, or later
    // tests would run in Tokyo time.
    if (hadTZ)
        qputenv("TZ", savedTZ);
    else
        qunsetenv("TZ");
    EXPECT_EQ(appState->activeWorkspaceID(), nine->id());
}

TEST_F(AutomationServiceTest, TheTickerWakesAboutOneSecondAfterEachMinute) {
    clock.setWallTime(QDateTime(QDate(2026, 1, 5), QTime(9, 0, 30), QTimeZone::utc()));
    // The service made before the clock change sleeps 61 − 0 s; a new one reads second 30.
    service.reset();
    AutomationService::Sources none;
    // Made at second 30, so its first sleep is 61 − 30 = 31 seconds. The extra second puts the
    // tick just after the full minute rather than on its edge.
    service = std::make_unique<AutomationService>(*appState, *controller, context(), none, clock);
    service->timeZone = QTimeZone::utc();
    clock.advance(30s);
    // It is 09:01:00 now, 30 seconds on, and the ticker must still be asleep.
    EXPECT_FALSE(service->lastTick());
    clock.advance(1s);
    // Stops the test here if there was no tick, before the value is read below.
    ASSERT_TRUE(service->lastTick());
    EXPECT_EQ(service->lastTick()->time(), QTime(9, 1, 1));
}

TEST_F(AutomationServiceTest, DisplayChangesGiveConnectThenDisconnectEvents) {
    const DisplayInfo left = display(0);
    const DisplayInfo right = display(1);
    Workspace* gone = workspaceWithRule(QStringLiteral("Gone"), 0, Trigger(Trigger::DisplayDisconnected{right.ref}),
                                        Action::runShortcut, QStringLiteral("Gone"));
    workspaceWithRule(QStringLiteral("Came"), 1, Trigger(Trigger::DisplayConnected{left.ref}), Action::runShortcut,
                      QStringLiteral("Came"));
    Q_UNUSED(gone);
    // The old displays come first and the new ones second: right has gone and left has come.
    service->displaysChanged({right}, {left});
    pump(1s);
    // "Gone" has the lower sort index but runs second, so the order comes from the two events and
    // not from the rules. No workspace is active, hence no suffix.
    EXPECT_EQ(shortcuts, (QStringList{QStringLiteral("Came"), QStringLiteral("Gone")}));
    shortcuts.clear();
    // The same display before and after is no change, so neither event may be sent.
    service->displaysChanged({left}, {left});
    pump(1s);
    EXPECT_TRUE(shortcuts.isEmpty());
}

TEST_F(AutomationServiceTest, NothingHappensWhileAutomationIsOff) {
    appState->setAutoSwitchEnabled(false);
    workspaceWithRule(QStringLiteral("Mail"), 0, Trigger(Trigger::AppLaunched{QStringLiteral("org.example.Mail")}));
    // Hands the event straight to the service, so the switch for automation is the only thing that
    // can stop it.
    service->handle(AutomationEvent::appLaunched(QStringLiteral("org.example.Mail")));
    pump();
    EXPECT_FALSE(appState->activeWorkspaceID());
}

} // namespace
} // namespace zenspan

namespace zenspan {
namespace {

// The snapshots kept from one event to the next follow every change of the rules in between, as
// snapshots made afresh do.
TEST(RuleSnapshotBufferTest, FollowsEveryChangeBetweenReads) {
    using Trigger = AutomationRule::Trigger;
    const QDateTime date = QDateTime::currentDateTimeUtc();
    Workspace home(QStringLiteral("Home"), WorkspaceColor::blue, QStringLiteral("star"), 0, date);
    Workspace work(QStringLiteral("Work"), WorkspaceColor::red, QStringLiteral("star"), 1, date);
    auto* display = new AutomationRule(Trigger(Trigger::DisplayConnected{DisplayRef{"U", "Dell", 2560, 1440}}),
                                       AutomationRule::Action::activateWorkspace, true);
    auto* schedule = new AutomationRule(Trigger(Trigger::Schedule{540, {2, 3}}), AutomationRule::Action::activateWorkspace, true);
    auto* launch = new AutomationRule(Trigger(Trigger::AppLaunched{"org.example.Mail"}), AutomationRule::Action::runShortcut, true);
    launch->setShortcutName(QStringLiteral("Lights"));
    home.addRule(display);
    home.addRule(schedule);
    work.addRule(launch);
    QList<Workspace*> workspaces{&home, &work};

    // The changes are applied in turn to the same objects and add up: each one starts from the
    // state the last one left. Moving an entry therefore changes what the later ones test, and the
    // count checked after the loop.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"trigger", [&] { display->setTriggerData(Trigger(Trigger::WifiNetwork{"Office"}).encoded()); }},
        {"weekdays", [&] { schedule->setTriggerData(Trigger(Trigger::Schedule{540, {2, 3, 4}}).encoded()); }},
        {"action", [&] { schedule->setActionRaw(QStringLiteral("rearrangeForBuiltInDisplay")); }},
        {"shortcut", [&] { launch->setShortcutName(QStringLiteral("Music")); }},
        {"no shortcut", [&] { launch->setShortcutName(std::nullopt); }},
        {"enabled", [&] { display->setIsEnabled(false); }},
        {"order", [&] { work.setSortIndex(-1); }},
        {"id", [&] { home.setId(QUuid::createUuid()); }},
        {"moved", [&] { schedule->setWorkspace(&work); }},
        {"moved back", [&] { schedule->setWorkspace(&home); }},
        {"unchanged", [] {}},
        {"undecodable", [&] { display->setTriggerData("not a trigger"); }},
        {"decodable again", [&] { display->setTriggerData(Trigger(Trigger::WifiNetwork{"Home"}).encoded()); }},
        {"swapped", [&] { workspaces.swapItemsAt(0, 1); }},
        {"swapped back", [&] { workspaces.swapItemsAt(0, 1); }},
        {"fewer", [&] { workspaces.removeLast(); }},
        {"more", [&] {
             // Disabled from the start, yet it still gets a snapshot. Leaving out disabled rules
             // is the work of the decision, not of the buffer.
             home.addRule(new AutomationRule(Trigger(Trigger::AppLaunched{"org.example.Notes"}),
                                             AutomationRule::Action::activateWorkspace, false));
             workspaces.prepend(&work);
         }},
    };
    // A single buffer serves all the reads; a new one for each step would have nothing old to hold
    // on to and would prove nothing.
    RuleSnapshotBuffer buffer;
    ASSERT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces));
    for (const auto& [name, change] : changes) {
        change();
        // Snapshots made afresh are the reference, so this holds the buffer to the same content
        // and the same order after each change.
        EXPECT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces)) << name;
    }
    // One rule in `work` and three in `home`, two of them disabled.
    EXPECT_EQ(buffer.read(workspaces).size(), 4);

    // A rule destroyed, and one made in its place (as often at the same address).
    delete launch;
    EXPECT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces)) << "destroyed";
    // A buffer that knew rules by address alone could take this one for the deleted rule and go on
    // returning the Mail launch.
    work.addRule(new AutomationRule(Trigger(Trigger::WifiNetwork{"Office"}), AutomationRule::Action::activateWorkspace, true));
    EXPECT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces)) << "made";
}

// Rules and workspaces deleted from the store leave the snapshots at once, also while a caller
// still lists the deleted workspace.
TEST_F(AutomationServiceTest, SnapshotsFollowDeletionsFromTheStore) {
    Workspace* home = workspaceWithRule(QStringLiteral("Home"), 0, Trigger(Trigger::WifiNetwork{"Home"}));
    Workspace* work = workspaceWithRule(QStringLiteral("Work"), 1, Trigger(Trigger::AppLaunched{"org.example.Mail"}));
    work->addRule(new AutomationRule(Trigger(Trigger::WifiNetwork{"Office"}), Action::activateWorkspace, true));
    const QList<Workspace*> workspaces{home, work};
    RuleSnapshotBuffer buffer;
    ASSERT_EQ(buffer.read(workspaces).size(), 3);
    // Removed through the store and not through the workspace, so the buffer has to notice a
    // change that no setter announced. Three snapshots become two.
    context().remove(work->rules().constFirst());
    EXPECT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces));
    EXPECT_EQ(buffer.read(workspaces).size(), 2);
    // `workspaces` still lists `home` after this, so its rule has to be left out although the
    // caller passes the pointer. One snapshot remains, from `work`.
    context().remove(home);
    EXPECT_EQ(buffer.read(workspaces), AutomationService::snapshots(workspaces));
    EXPECT_EQ(buffer.read(workspaces).size(), 1);
}

} // namespace
} // namespace zenspan
