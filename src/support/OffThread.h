#pragma once

#include "support/Clock.h"

#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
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

} // namespace zenspan
