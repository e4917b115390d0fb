// logind's PrepareForSleep, sent by a small fake on the session's private bus, reaches the
// automation service through the real Linux workspace: waking up ticks the minute clock at once.
#include "automation/AutomationService.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "restore/RestoreWorld.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

using namespace std::chrono_literals;

class WakeRuleTest : public restoretest::RestoreWorld {
protected:
    void SetUp() override {
        // Checked before the base class builds anything. TearDown runs even after a skip, which is
        // why it tests login1 before using it.
        X11Connection* connection = testkit::x11Session();
        if (!connection || !QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs the headless X session of scripts/test";
        RestoreWorld::SetUp();
        // A second connection under its own name makes the fake a separate peer, so its signals
        // travel through the bus like those of another process.
        login1 = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-login1")));
        ASSERT_TRUE(login1->registerService(QStringLiteral("org.freedesktop.login1")));
        // Created before the service, which gets it as a plain pointer.
        linuxWorkspace = std::make_unique<LinuxPlatformWorkspace>(connection);
        // The session bus stands in for the system bus.
        linuxWorkspace->listenForSessionSignals(QDBusConnection::sessionBus(), QDBusConnection(QStringLiteral("no-session-bus")));
        AutomationService::Sources sources;
        sources.workspace = linuxWorkspace.get();
        service = std::make_unique<AutomationService>(*appState, *controller, context(), sources, clock);
        // Rule times are then read in UTC, whatever the time zone of the machine.
        service->timeZone = QTimeZone::utc();
        // Records the name in place of running a shortcut, and reports success.
        service->runShortcutTool = [this](QString name) -> QCoro::Task<bool> {
            ran.append(name);
            co_return true;
        };
    }
    void TearDown() override {
        // The service goes first because it still points to the workspace.
        service.reset();
        linuxWorkspace.reset();
        if (login1) {
            login1->unregisterService(QStringLiteral("org.freedesktop.login1"));
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-login1"));
        }
        RestoreWorld::TearDown();
    }
    // True announces that sleep is about to begin, false that the machine has woken. The message
    // is only queued here, so its effect has to be waited for.
    void prepareForSleep(bool start) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal.setArguments({start});
        login1->send(signal);
    }

    std::unique_ptr<QDBusConnection> login1;
    std::unique_ptr<LinuxPlatformWorkspace> linuxWorkspace;
    std::unique_ptr<AutomationService> service;
    QStringList ran;
};

TEST_F(WakeRuleTest, WakingFiresAScheduleRuleOfAMinuteMissedInSleep) {
    // The manual clock starts Monday 2026-01-05 09:00 UTC; a rule for 09:03 on Mondays.
    Workspace* w = storedWorkspace(QStringLiteral("Morning"));
    // The time is in minutes after midnight: 9 * 60 + 3 = 543 is 09:03. Day 2 is Monday, which
    // counts from Sunday as 1.
    auto* rule = new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::Schedule{9 * 60 + 3, {2}}),
                                    AutomationRule::Action::runShortcut, true);
    rule->setShortcutName(QStringLiteral("Coffee"));
    w->addRule(rule);
    ASSERT_TRUE(context().save().ok());
    // A tick at 09:00, three minutes before the rule is due.
    service->tick();
    prepareForSleep(true);
    QCoreApplication::processEvents();
    // The clock jumps to 09:05, past 09:03 without ever showing it. A check of the current minute
    // alone would miss the rule.
    clock.setWallTime(clock.now().addSecs(5 * 60));
    prepareForSleep(false);
    EXPECT_TRUE(testkit::waitUntil([&] { return !ran.isEmpty(); }, 5000)) << "waking did not run the rule";
    // Exactly one entry: the missed minute is made up for once.
    EXPECT_EQ(ran, QStringList{QStringLiteral("Coffee")});
}

} // namespace
} // namespace zenspan
