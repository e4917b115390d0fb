#pragma once

#include "support/Coroutines.h"
#include "support/ManualClock.h"

#include <stdexcept>

namespace zenspan::testing_await {

// Runs a task that needs no time to pass (over fakes that answer at once) to its end and
// returns its value; an exception thrown by the task is rethrown here.
template <typename T>
T await(QCoro::Task<T> task) {
    ManualClock clock;
    if constexpr (std::is_void_v<T>) {
        if (!runToCompletion(std::move(task), clock, Duration::zero()))
            throw std::runtime_error("task did not finish");
    } else {
        auto value = runToCompletion(std::move(task), clock, Duration::zero());
        if (!value)
            throw std::runtime_error("task did not finish");
        return std::move(*value);
    }
}

} // namespace zenspan::testing_await
