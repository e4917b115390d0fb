#pragma once

#include "support/Clock.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <coroutine>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

namespace zenspan {

// Runs `work` on a thread of the shared pool and waits for it without blocking the calling
// (GUI) thread, polling every `poll` on `clock`. None when it has not finished within
// `timeout`: the work then runs on to its end and its result is dropped. `work` must own
// everything it touches (capture values, never the caller's objects).
template <typename T, typename F>
QCoro::Task<std::optional<T>> runOffThread(F work, Clock& clock, Duration timeout,
                                          Duration poll = std::chrono::milliseconds(10)) {
    struct Shared {
        std::atomic<bool> done{false};
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    QThreadPool::globalInstance()->start([shared, work = std::move(work)]() mutable {
        try {
            shared->value = work();
        } catch (...) {
            shared->value.reset();
        }
        shared->done.store(true, std::memory_order_release);
    });
    const Clock::Instant limit = clock.monotonicNow() + timeout;
    while (!shared->done.load(std::memory_order_acquire)) {
        if (clock.monotonicNow() >= limit)
            co_return std::nullopt;
        const bool slept = co_await clock.sleep(poll);
        (void)slept;
    }
    std::optional<T> result = std::move(shared->value);
    co_return result;
}

// Threads for long background work (large sync batches, freeing large containers): they run
// at a lower scheduling priority than the GUI thread, so that on a busy machine the event loop
// is served before them. Never destroyed: a pool waits for its threads when it goes.
QThreadPool& backgroundThreads();
// Lowers the calling thread's scheduling priority below the GUI thread's, once per thread.
void lowerThisThread();

// Runs `work` on a thread of `pool` (lowered first when `lowered`) and resumes the caller on its
// own thread with the result, however long that takes. The result is moved, never copied: no
// copy of a large one is left behind to be freed on the caller's thread. `work` (and all it
// holds) is destroyed on the pool thread. `work` must own everything it touches.
template <typename T, typename F>
QCoro::Task<T> onThreadOf(QThreadPool& pool, F work, bool lowered = false) {
    struct Shared {
        std::optional<T> value;
    };
    auto shared = std::make_shared<Shared>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    pool.start([promise, shared, lowered, work = std::move(work)]() mutable {
        if (lowered)
            lowerThisThread();
        shared->value.emplace(work());
        promise->finish();
    });
    co_await future;
    T result = std::move(*shared->value);
    co_return result;
}

// The same on the shared pool.
template <typename T, typename F>
QCoro::Task<T> onPoolThread(F work) {
    return onThreadOf<T>(*QThreadPool::globalInstance(), std::move(work));
}

// The same on the background threads.
template <typename T, typename F>
QCoro::Task<T> inBackground(F work) {
    return onThreadOf<T>(backgroundThreads(), std::move(work), true);
}

// Lets a background thread destroy `value` (a large container about to go): freeing hundreds of
// thousands of elements would otherwise hold up the GUI thread.
template <typename T>
void releaseOffThread(T&& value) {
    backgroundThreads().start([held = std::move(value)]() mutable {
        lowerThisThread();
        T gone = std::move(held);
    });
}

// Resumes coroutines of this thread from zero-length timers. A timer, unlike a posted event,
// is taken in turn with the thread's other timers that are due: the GLib event loop runs
// timers only on every other turn of a chain of posted events, so slices resumed by posted
// events would hold every timer of the thread back for two slices.
class TurnTimers : public QObject {
public:
    static TurnTimers& ofThisThread();
    void resumeSoon(std::coroutine_handle<> handle);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QHash<int, std::coroutine_handle<>> m_waiting;
};

// `co_await NextTurn{}` lets the event loop run (input, painting, timers) and resumes the
// coroutine on the same thread right after: long work on the GUI thread cut into slices.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { TurnTimers::ofThisThread().resumeSoon(handle); }
    void await_resume() const noexcept {}
};

// Long work on the GUI thread that gives the event loop a turn whenever a slice of time is
// used up: `co_await slices.turn()` goes on at once while the slice lasts. Without a length it
// never suspends, so the same code also runs straight through.
class TimeSlices {
public:
    explicit TimeSlices(std::optional<std::chrono::milliseconds> length) : m_length(length) { m_timer.start(); }
    bool sliced() const { return m_length.has_value(); }
    // The slice is used up: the next turn() suspends.
    bool due() const { return m_length && (m_ended || m_timer.elapsed() >= m_length->count()); }
    // The slice would be used up by work of `more` time still to come in it.
    bool dueWith(std::chrono::nanoseconds more) const {
        return m_length && (m_ended || std::chrono::nanoseconds(m_timer.nsecsElapsed()) + more >= *m_length);
    }
    // Ends the slice now: the next turn() suspends.
    void end() { m_ended = m_length.has_value(); }
    auto turn() {
        struct Awaiter {
            TimeSlices* slices;
            bool due() const { return slices->due(); }
            bool await_ready() const { return !due(); }
            void await_suspend(std::coroutine_handle<> handle) const { NextTurn{}.await_suspend(handle); }
            void await_resume() const {
                if (due()) {
                    slices->m_timer.restart();
                    slices->m_ended = false;
                }
            }
        };
        return Awaiter{this};
    }

private:
    std::optional<std::chrono::milliseconds> m_length;
    QElapsedTimer m_timer;
    bool m_ended = false;
};

} // namespace zenspan
