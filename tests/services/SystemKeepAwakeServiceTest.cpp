/*
 * Checks how on and off requests turn into at most one held display assertion, using a fake that
 * records creations and releases. Without latency the fake answers within the call, so the state
 * can be read straight after setActive(). With a latency tied to a manual clock the answer waits
 * for advance(), which lets a test place further requests, or the service's destruction, before
 * it.
 */
#include "services/SystemKeepAwakeService.h"

#include "fakes/FakePowerAssertions.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace std::chrono_literals;

TEST(SystemKeepAwakeService, HoldsOneAssertionWhileActive) {
    FakePowerAssertions power;
    SystemKeepAwakeService service(power);
    EXPECT_FALSE(service.isActive());

    service.setActive(false); // already off: nothing
    EXPECT_TRUE(power.released().isEmpty());

    service.setActive(true);
    service.setActive(true);
    EXPECT_TRUE(service.isActive());
    ASSERT_EQ(power.created().size(), 1);
    EXPECT_EQ(power.created()[0].type, PowerAssertions::AssertionType::PreventUserIdleDisplaySleep);
    EXPECT_EQ(power.created()[0].name, "Zenspan keeps the displays of the active workspace connected");
    EXPECT_EQ(service.assertion(), power.created()[0].id);

    service.setActive(false);
    EXPECT_FALSE(service.isActive());
    EXPECT_EQ(power.released(), QList<PowerAssertions::AssertionID>{power.created()[0].id});
    EXPECT_TRUE(power.held().isEmpty());
    // Zero stands for holding no assertion.
    EXPECT_EQ(service.assertion(), 0u);
}

// A refused creation must leave nothing behind: the following off has no id to release, and the
// next on asks again.
TEST(SystemKeepAwakeService, FailedCreationStaysInactiveAndIsTriedAgain) {
    FakePowerAssertions power;
    SystemKeepAwakeService service(power);
    power.setFailing(true);
    service.setActive(true);
    EXPECT_FALSE(service.isActive());
    service.setActive(false);
    EXPECT_TRUE(power.released().isEmpty());

    power.setFailing(false);
    service.setActive(true);
    EXPECT_TRUE(service.isActive());
    EXPECT_EQ(power.held().size(), 1);
}

// The desktop answers asynchronously: requests made while it has not answered yet must not
// take a second assertion, and the last request wins.
TEST(SystemKeepAwakeService, RequestsWhileTheDesktopAnswersApplyTheLastOne) {
    ManualClock clock;
    FakePowerAssertions power;
    power.setLatency(&clock, 100ms);
    SystemKeepAwakeService service(power);

    service.setActive(true);
    service.setActive(true);
    EXPECT_TRUE(service.isPending());
    EXPECT_FALSE(service.isActive());
    // Delivers the pending answer; the second on joined the first request, so only one assertion
    // was created.
    clock.advance(100ms);
    EXPECT_TRUE(service.isActive());
    EXPECT_EQ(power.created().size(), 1);

    // Off overtakes an on that is still on its way: the assertion is released once it exists.
    service.setActive(false);
    // The off above released the first assertion, so this starts a second request. The off, on and
    // off that follow only change what is wanted when it is answered, which is why the total is
    // two creations and not three.
    service.setActive(true);
    service.setActive(false);
    EXPECT_FALSE(service.isActive());
    service.setActive(true);
    EXPECT_TRUE(service.isPending());
    service.setActive(false);
    clock.advance(100ms);
    EXPECT_FALSE(service.isActive());
    EXPECT_FALSE(service.isPending());
    EXPECT_EQ(power.created().size(), 2);
    EXPECT_TRUE(power.held().isEmpty());
}

TEST(SystemKeepAwakeService, AssertionArrivingAfterTheServiceIsGoneIsReleased) {
    ManualClock clock;
    FakePowerAssertions power;
    power.setLatency(&clock, 100ms);
    {
        // The scope ends with the request still unanswered, so nobody is left to release the
        // assertion unless the pending request does it itself.
        SystemKeepAwakeService service(power);
        service.setActive(true);
    }
    clock.advance(100ms);
    EXPECT_EQ(power.created().size(), 1);
    EXPECT_TRUE(power.held().isEmpty());
}
