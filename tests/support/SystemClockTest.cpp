/*
 * Checks the real clock against the system's own clocks and runs its sleeps on the live Qt event
 * loop. sleepInto starts a sleep and stores its result in an Outcome, and pumpUntil then processes
 * events until that result is there. Between the two, the tests make sure that a sleep has not
 * finished synchronously, except with a token that was cancelled before.
 */
#include "support/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <ctime>

using namespace zenspan;
using namespace std::chrono_literals;

// The production clock is the one place that waits for real time, and only for a millisecond
// or two; the long sleeps here end by cancellation.
namespace {

// finished is kept apart from passed, because passed is false both for a cancelled sleep and for
// one that has not ended yet.
struct Outcome {
    bool finished = false;
    bool passed = false;
};

// The clock and out are references, so both must outlive the sleep.
QCoro::Task<> sleepInto(Clock& clock, Duration d, CancelToken token, Outcome& out) {
    out.passed = co_await clock.sleep(d, token);
    out.finished = true;
}

// Runs the event loop until `done`, for at most five seconds of real time.
template <typename Pred>
bool pumpUntil(Pred done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // Asking once more counts a condition that became true in the last round before the time ran
    // out.
    return done();
}

TEST(SystemClock, ReadsUtcWallTimeAndTheBootTimeClock) {
    SystemClock& clock = SystemClock::shared();
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    EXPECT_LE(std::abs(clock.now().msecsTo(QDateTime::currentDateTimeUtc())), 1000);
    timespec ts{};
    // This is read before the clock under test, so it cannot be the later one. Boot time includes
    // the time a machine was suspended, which CLOCK_MONOTONIC leaves out on Linux.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    const auto boot = std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    const auto a = clock.monotonicNow();
    EXPECT_LE(boot, a);
    EXPECT_LT(a - boot, 1s);
    EXPECT_LE(a, clock.monotonicNow());
}

TEST(SystemClock, ShortSleepPassesNoEarlierThanItsDeadline) {
    SystemClock clock;
    Outcome out;
    // Taken before the sleep starts, so the measured span covers all of it.
    const auto start = clock.monotonicNow();
    auto task = sleepInto(clock, 2ms, {}, out);
    EXPECT_FALSE(out.finished);
    ASSERT_TRUE(pumpUntil([&] { return out.finished; }));
    EXPECT_TRUE(out.passed);
    EXPECT_GE(clock.monotonicNow() - start, 2ms);
}

TEST(SystemClock, ZeroSleepYieldsOnceToTheEventLoop) {
    SystemClock clock;
    Outcome out;
    auto task = sleepInto(clock, 0s, {}, out);
    EXPECT_FALSE(out.finished) << "must not complete synchronously";
    ASSERT_TRUE(pumpUntil([&] { return out.finished; }));
    EXPECT_TRUE(out.passed);
}

TEST(SystemClock, CancellationWakesALongSleepEarlyButNotInsideCancel) {
    SystemClock clock;
    CancelToken token;
    Outcome out;
    auto task = sleepInto(clock, 1h, token, out);
    // The cancel only arranges the wake-up; the task resumes from the event loop, far earlier than
    // the hour it asked for.
    token.cancel();
    EXPECT_FALSE(out.finished);
    ASSERT_TRUE(pumpUntil([&] { return out.finished; }));
    EXPECT_FALSE(out.passed);

    Outcome again;
    auto second = sleepInto(clock, 1h, token, again);
    EXPECT_TRUE(again.finished) << "an already cancelled token does not sleep";
    EXPECT_FALSE(again.passed);
}

TEST(SystemClock, BlockForWaitsAtLeastTheDuration) {
    SystemClock clock;
    // The same clock measures the pause, and no event loop runs here: the call itself has to take
    // the time.
    const auto start = clock.monotonicNow();
    clock.blockFor(1ms);
    EXPECT_GE(clock.monotonicNow() - start, 1ms);
}

} // namespace
