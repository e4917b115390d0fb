/*
 * Checks the helpers that start, replace and cancel coroutine tasks on the main thread, and the
 * one that runs a task to its end. Time comes from a ManualClock, so a sleeping task goes on when
 * the test advances the clock, and an hour's sleep costs no waiting. A started task does not run
 * inside the starting call. Several tests therefore rely on advance to run pending starts too,
 * before the sleeps it has to end.
 */
#include "support/Coroutines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

// Counts its live instances, to see how long a captured value lives.
struct Probe {
    static inline int alive = 0;
    Probe() { ++alive; }
    // Declaring the copy constructor suppresses the implicit move, so a moved probe is counted as
    // a copy and the number stays exact.
    Probe(const Probe&) { ++alive; }
    ~Probe() { --alive; }
};

TEST(StartMainActorTask, RunsLaterAndKeepsTheCallableAliveAcrossSuspension) {
    ManualClock clock;
    std::vector<QString> seen;
    int aliveAtResume = -1;
    {
        // The inner scope destroys the local probe before the clock moves. The one instance alive
        // at resume is then the copy captured by the lambda.
        Probe probe;
        QString label = "captured";
        startMainActorTask([&clock, &seen, &aliveAtResume, probe, label]() -> QCoro::Task<> {
            co_await clock.sleep(5s);
            // Had nobody kept the lambda object alive, its captures would be gone by now.
            aliveAtResume = Probe::alive;
            seen.push_back(label);
        });
    }
    EXPECT_TRUE(seen.empty()) << "starts at the next event-loop pass, not inside the call";
    clock.advance(5s);
    EXPECT_EQ(seen, (std::vector<QString>{"captured"}));
    EXPECT_EQ(aliveAtResume, 1);
    EXPECT_EQ(Probe::alive, 0) << "the callable is released when the task ends";
}

TEST(StartMainActorTask, DoesNotStartWhenItsContextIsGone) {
    bool ran = false;
    auto* context = new QObject;
    startMainActorTask(context, [&ran]() -> QCoro::Task<> {
        ran = true;
        co_return;
    });
    // The context goes before the event loop has had a pass; processEvents then gives the pending
    // start its chance to run wrongly.
    delete context;
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(StartMainActorTask, FromAnotherThreadTheBodyRunsOnTheMainThread) {
    // Written either by the worker before join or inside processEvents below, so a plain pointer
    // is enough.
    QThread* ranOn = nullptr;
    std::thread worker([&ranOn] {
        startMainActorTask([&ranOn]() -> QCoro::Task<> {
            ranOn = QThread::currentThread();
            co_return;
        });
    });
    worker.join();
    QElapsedTimer timer;
    timer.start();
    // The worker has already ended, so only this loop can run the body. The time limit turns a
    // lost start into a failure instead of a hang.
    while (!ranOn && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST(TaskSlot, ReplacingCancelsTheOldTaskAndALateFinisherDoesNotClearTheNewOne) {
    TaskSlot slot;
    EXPECT_TRUE(slot.isEmpty());
    const CancelToken first = slot.replace();
    EXPECT_TRUE(slot.holds(first));
    const CancelToken second = slot.replace();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    // The slot compares tokens before it clears, so a replaced task that ends late finds a
    // different token and changes nothing.
    EXPECT_FALSE(slot.clearIfHolding(first)) << "the old task ends late";
    EXPECT_TRUE(slot.holds(second));
    EXPECT_TRUE(slot.clearIfHolding(second));
    EXPECT_TRUE(slot.isEmpty());
    EXPECT_FALSE(second.isCancelled()) << "a task that ends is not cancelled";

    const CancelToken third = slot.replace();
    // Unlike clearIfHolding, cancel marks the token as cancelled as well as emptying the slot.
    slot.cancel();
    EXPECT_TRUE(third.isCancelled());
    EXPECT_TRUE(slot.isEmpty());
}

TEST(TaskSlot, StartedTasksDebounceAndClearOnlyTheirOwnEntry) {
    ManualClock clock;
    TaskSlot slot;
    std::vector<QString> fired;
    auto debounce = [&](QString label) {
        // The label is captured by value because the coroutine outlives the call to debounce. The
        // sleep yields false when it is cancelled, so only a label whose 2 s ran out is recorded.
        return slot.start([&clock, &fired, label](CancelToken token) -> QCoro::Task<> {
            if (co_await clock.sleep(2s, token))
                fired.push_back(label);
        });
    };
    debounce("a");
    clock.advance(1s);
    const CancelToken b = debounce("b"); // replaces a before its 2 s are up; b sleeps till 3 s
    clock.advance(1s);                   // a wakes cancelled and ends: the slot keeps b
    EXPECT_TRUE(slot.holds(b));
    EXPECT_TRUE(fired.empty());
    clock.advance(1s);
    EXPECT_EQ(fired, (std::vector<QString>{"b"}));
    EXPECT_TRUE(slot.isEmpty()) << "b cleared its own entry";
}

TEST(TaskSlot, DestroyingTheSlotCancelsItsTaskWhichThenEndsSafely) {
    ManualClock clock;
    bool ended = false;
    // Starts as true, so that the false expected at the end can only come from the cancelled
    // sleep.
    bool passed = true;
    // Declared outside the scope to ask about the cancellation after the slot is gone.
    CancelToken token;
    {
        TaskSlot slot;
        token = slot.start([&](CancelToken t) -> QCoro::Task<> {
            passed = co_await clock.sleep(1h, t);
            ended = true;
        });
        QCoreApplication::processEvents(); // the task starts and sleeps
        EXPECT_EQ(clock.sleeperCount(), 1);
    }
    EXPECT_TRUE(token.isCancelled());
    // No time passes, but the cancelled sleeper gets its turn to resume and end.
    clock.advance(0s);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(passed);
}

// Sleeps twice, so the second sleep begins only after the clock has moved for the first: one
// advance to the first deadline is not enough.
QCoro::Task<int> slowAnswer(Clock& clock) {
    co_await clock.sleep(3s);
    co_await clock.sleep(4s);
    co_return 42;
}

QCoro::Task<> failing(Clock& clock) {
    co_await clock.sleep(1s);
    throw std::runtime_error("boom");
}

TEST(RunToCompletion, AdvancesUntilTheTaskFinishesOrTheLimit) {
    ManualClock clock;
    const auto start = clock.monotonicNow();
    EXPECT_EQ(runToCompletion(slowAnswer(clock), clock), 42);
    // The clock stops at the last deadline, 3 + 4 = 7 s, and does not run on to the limit.
    EXPECT_EQ(clock.monotonicNow() - start, 7s);

    // At 5 s the second sleep still has 2 s to go, so there is no answer and the result is empty.
    EXPECT_EQ(runToCompletion(slowAnswer(clock), clock, 5s), std::nullopt);

    ManualClock other;
    auto immediate = []() -> QCoro::Task<> { co_return; };
    EXPECT_TRUE(runToCompletion(immediate(), other));
    // The exception is thrown after a suspension, and still reaches the caller of runToCompletion.
    EXPECT_THROW(runToCompletion(failing(other), other), std::runtime_error);
}

} // namespace
