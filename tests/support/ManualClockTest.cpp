/*
 * Drives ManualClock through coroutines that sleep on it and record how and when they woke. Time
 * stands still until a test calls advance, blockFor, runUntilIdle or runUntil, so hours pass
 * without real waiting and each wake can be compared with an exact instant. Sleeps are resumed in
 * deadline order, and the event loop gets its turn between them. Cancellation takes the event
 * loop's path too: it ends a sleep with false and does not resume the task inside cancel().
 */
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

// A record of one wake-up. passed is the result of the sleep: true when the time went by, false
// when it was cancelled. The defaulted comparison lets a test check a whole record at once.
struct Wake {
    QString label;
    bool passed;
    Clock::Instant at;
    QDateTime wall;
    bool operator==(const Wake&) const = default;
};

class ManualClockTest : public ::testing::Test {
protected:
    // The clock has to be declared before t0 and w0, because members are initialized in this order
    // and both read it.
    ManualClock clock;
    std::vector<Wake> wakes;
    Clock::Instant t0 = clock.monotonicNow();
    QDateTime w0 = clock.now();

    // A QCoro task runs at once up to its first suspension, so the sleep is registered when this
    // call returns, and it carries on even if the returned task is dropped. The parameters are
    // taken by value so that they live in the coroutine as long as it does.
    QCoro::Task<> sleeper(QString label, Duration d, CancelToken token = {}) {
        const bool passed = co_await clock.sleep(d, token);
        wakes.push_back({label, passed, clock.monotonicNow(), clock.now()});
    }
    std::vector<QString> labels() const {
        std::vector<QString> out;
        for (const auto& w : wakes)
            out.push_back(w.label);
        return out;
    }
};

TEST_F(ManualClockTest, WakesInDeadlineOrderEachAtItsOwnDeadline) {
    sleeper("30", 30s);
    sleeper("10a", 10s);
    sleeper("20", 20s);
    sleeper("10b", 10s); // same deadline as 10a: start order decides
    EXPECT_EQ(clock.sleeperCount(), 4);

    // Two deadlines fall within 15 s. The clock then goes on to the full 15 s, although the last
    // wake was at 10 s.
    clock.advance(15s);
    EXPECT_EQ(labels(), (std::vector<QString>{"10a", "10b"}));
    EXPECT_EQ(clock.monotonicNow(), t0 + 15s);
    EXPECT_EQ(clock.sleeperCount(), 2);

    // This ends exactly at 30 s, and a deadline equal to the end of the window is due.
    clock.advance(15s);
    ASSERT_EQ(wakes.size(), 4u);
    const std::vector<std::pair<QString, Duration>> expected{{"10a", 10s}, {"10b", 10s}, {"20", 20s}, {"30", 30s}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wakes[i].label, expected[i].first);
        EXPECT_TRUE(wakes[i].passed);
        EXPECT_EQ(wakes[i].at, t0 + expected[i].second) << i;
        EXPECT_EQ(wakes[i].wall, w0.addSecs(std::chrono::duration_cast<std::chrono::seconds>(expected[i].second).count()));
    }
    EXPECT_EQ(clock.sleeperCount(), 0);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
}

TEST_F(ManualClockTest, SleepsStartedByAWokenTaskWithinTheWindowWakeInTheSameAdvance) {
    // The closure holds the captured this, so it needs a name and must outlive the suspended
    // coroutine. A temporary would be gone at the first resumption.
    auto chain = [this]() -> QCoro::Task<> {
        co_await clock.sleep(10s);
        wakes.push_back({"a1", true, clock.monotonicNow(), clock.now()});
        co_await clock.sleep(5s); // deadline 15, before b's 20
        wakes.push_back({"a2", true, clock.monotonicNow(), clock.now()});
        co_await clock.sleep(10s); // deadline 25, beyond this window
        wakes.push_back({"a3", true, clock.monotonicNow(), clock.now()});
    };
    auto task = chain();
    sleeper("b", 20s);
    // The window is 20 s: a1 wakes at 10 and sleeps until 15, a2 wakes there, then b at 20. Had
    // the due sleepers been collected beforehand, b would have come before a2.
    clock.advance(20s);
    EXPECT_EQ(labels(), (std::vector<QString>{"a1", "a2", "b"}));
    EXPECT_EQ(wakes[1].at, t0 + 15s);
    EXPECT_EQ(clock.sleeperCount(), 1);
    clock.advance(5s);
    EXPECT_EQ(labels().back(), "a3");
    EXPECT_EQ(wakes.back().at, t0 + 25s);
}

TEST_F(ManualClockTest, WorkPostedToTheEventLoopByAWokenTaskProgressesInTheSameAdvance) {
    auto poster = [this]() -> QCoro::Task<> {
        co_await clock.sleep(1s);
        // The new sleep starts from the event loop, not from the woken task. It is due at 2 s only
        // if events are processed while the clock still shows 1 s; otherwise it would start later
        // and miss this window.
        QTimer::singleShot(0, qApp, [this] { sleeper("posted", 1s); });
    };
    auto task = poster();
    clock.advance(2s);
    ASSERT_EQ(labels(), (std::vector<QString>{"posted"}));
    EXPECT_EQ(wakes[0].at, t0 + 2s);
}

TEST_F(ManualClockTest, ZeroAndNegativeSleepsWaitForTheNextAdvance) {
    sleeper("zero", 0s);
    // A negative duration counts as due now, not as earlier than zero, so the start order is kept.
    sleeper("negative", -5s);
    EXPECT_TRUE(wakes.empty());
    // Running the event loop alone wakes nobody here, as time-based wakes need an advance, even
    // one of zero.
    QCoreApplication::processEvents();
    EXPECT_TRUE(wakes.empty());
    clock.advance(0s);
    EXPECT_EQ(labels(), (std::vector<QString>{"zero", "negative"}));
    EXPECT_TRUE(wakes[0].passed && wakes[1].passed);
    EXPECT_EQ(clock.monotonicNow(), t0);
}

TEST_F(ManualClockTest, CancellingWakesTheSleeperFromTheEventLoopWithFalse) {
    CancelToken token;
    sleeper("cancelled", 1h, token);
    sleeper("other", 10s);
    token.cancel();
    EXPECT_TRUE(wakes.empty()) << "never resumed inside cancel()";
    QCoreApplication::processEvents();
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0], (Wake{"cancelled", false, t0, w0}));
    EXPECT_EQ(clock.sleeperCount(), 1);

    token.cancel(); // again, and after the wake: nothing happens
    // The other sleeper shows that cancelling one token leaves sleeps without that token
    // untouched.
    clock.advance(1h);
    EXPECT_EQ(labels(), (std::vector<QString>{"cancelled", "other"}));
    EXPECT_TRUE(wakes[1].passed);
}

TEST_F(ManualClockTest, CancellationIsSeenByAdvanceAndAnAlreadyCancelledTokenDoesNotSleep) {
    CancelToken token;
    sleeper("a", 10s, token);
    token.cancel();
    clock.advance(20s); // the wake-up comes before any time passes
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_FALSE(wakes[0].passed);
    EXPECT_EQ(wakes[0].at, t0);

    // The token stays cancelled, so this sleep returns false without suspending and the record is
    // there before any event runs.
    sleeper("b", 10s, token);
    ASSERT_EQ(wakes.size(), 2u) << "an already cancelled token returns at once";
    EXPECT_FALSE(wakes[1].passed);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

TEST_F(ManualClockTest, CancellingOneOfTwoSleepersWithTheSameDeadlineLeavesTheOther) {
    CancelToken first;
    sleeper("first", 10s, first);
    sleeper("second", 10s);
    clock.advance(5s);
    first.cancel();
    // The cancelled sleeper wakes at the start of this call, while the clock still shows 5 s; the
    // second one follows at 10 s.
    clock.advance(5s);
    ASSERT_EQ(wakes.size(), 2u);
    EXPECT_EQ(wakes[0], (Wake{"first", false, t0 + 5s, w0.addSecs(5)}));
    EXPECT_EQ(wakes[1], (Wake{"second", true, t0 + 10s, w0.addSecs(10)}));
}

TEST_F(ManualClockTest, BlockForMovesTimeAtOnceAndDueSleepersWakeAtTheNextAdvance) {
    sleeper("a", 100ms);
    // Blocking stands for a thread that is held up: time moves by 300 and 60 ms, the pauses are
    // recorded, but no task gets to run in between.
    clock.blockFor(300ms);
    clock.blockFor(60ms);
    EXPECT_EQ(clock.blockedPauses(), (std::vector<Duration>{300ms, 60ms}));
    EXPECT_EQ(clock.monotonicNow(), t0 + 360ms);
    EXPECT_TRUE(wakes.empty());
    clock.advance(0s);
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].at, t0 + 360ms) << "time never goes back to an overdue deadline";
}

TEST_F(ManualClockTest, RunUntilIdleAndRunUntil) {
    sleeper("a", 3s);
    sleeper("b", 7s);
    // The result is the time that was advanced. With no sleepers left, the next call returns zero.
    EXPECT_EQ(clock.runUntilIdle(), 7s);
    EXPECT_EQ(labels(), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(clock.runUntilIdle(), 0s);

    // A loop that never ends stops at the limit.
    int ticks = 0;
    auto loop = [&]() -> QCoro::Task<> {
        while (co_await clock.sleep(10s))
            ++ticks;
    };
    auto task = loop();
    const auto start = clock.monotonicNow();
    // Ticks come at 10, 20 and 30 s, and the clock still moves on to the full 35 s.
    EXPECT_EQ(clock.runUntilIdle(35s), 35s);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(clock.monotonicNow(), start + 35s);

    // The next ticks are at 40 and 50 s. The run stops as soon as the condition holds, not at a
    // later deadline.
    EXPECT_TRUE(clock.runUntil([&] { return ticks == 5; }));
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(clock.monotonicNow(), start + 50s);
    // A condition that stays false uses up the limit: ticks at 60 and 70 s, and the end at 75 s.
    EXPECT_FALSE(clock.runUntil([] { return false; }, 25s));
    EXPECT_EQ(ticks, 7);
    EXPECT_EQ(clock.monotonicNow(), start + 75s);
}

TEST_F(ManualClockTest, RunUntilSeesWorkDoneByPostedEventsWithoutSleepers) {
    bool done = false;
    QTimer::singleShot(0, qApp, [&] { done = true; });
    // The condition is checked again after events have run, so no sleeper is needed and no time
    // passes.
    EXPECT_TRUE(clock.runUntil([&] { return done; }));
    EXPECT_EQ(clock.monotonicNow(), t0);
}

TEST_F(ManualClockTest, SetWallTimeMovesOnlyTheWallClock) {
    const QDateTime later(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
    clock.setWallTime(later);
    EXPECT_EQ(clock.monotonicNow(), t0);
    sleeper("a", 90s);
    // After the jump the wall clock runs on from its new value at the same pace as the monotonic
    // one.
    clock.advance(90s);
    EXPECT_EQ(wakes[0].wall, later.addSecs(90));
}

TEST(ManualClockLifetime, DestroyingTheClockWithSleepersOrCancellingAfterwardsIsSafe) {
    CancelToken token;
    bool resumed = false;
    {
        ManualClock clock;
        auto body = [&]() -> QCoro::Task<> {
            co_await clock.sleep(1s, token);
            resumed = true;
        };
        // The task is still asleep when the scope ends. It refers to the clock and the closure,
        // both gone by then, so neither the destruction nor the later cancel may resume it.
        body();
        EXPECT_EQ(clock.sleeperCount(), 1);
    }
    token.cancel();
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

} // namespace
