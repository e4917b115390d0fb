#pragma once

#include "support/Cancellation.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace zenspan {

namespace detail {

void reportUncaughtTaskException(std::exception_ptr error);

// The callable is a parameter, so it lives in this frame for as long as the coroutine it
// returns may still read its captures.
template <typename F>
QCoro::Task<> runHeld(F body) {
    try {
        co_await body();
    } catch (...) {
        reportUncaughtTaskException(std::current_exception());
    }
}

inline QCoro::Task<> awaitDetached(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        reportUncaughtTaskException(std::current_exception());
    }
}

} // namespace detail

// Lets an already started task run to its end with nobody awaiting it. (A QCoro task runs to
// its end anyway; this only makes the intent plain and reports an exception that escapes it.)
inline void detach(QCoro::Task<> task) { detail::awaitDetached(std::move(task)); }

// Starts `body()` (a callable returning a QCoro::Task) as a task on the main thread at the
// next pass of its event loop, from any thread and from code that is not a coroutine. The
// callable, with its captures, is kept alive until the task ends, so a capturing lambda
// coroutine is safe here. Owners must still be captured weakly (QPointer) and re-checked after
// every co_await. When `context` is given and is gone before the task starts, it never starts.
template <typename F>
void startMainActorTask(QObject* context, F body) {
    QObject* target = context ? context : QCoreApplication::instance();
    auto held = std::make_shared<F>(std::move(body));
    QPointer<QObject> guard = context;
    const bool guarded = context != nullptr;
    QMetaObject::invokeMethod(
        target,
        [held, guard, guarded] {
            if (guarded && !guard)
                return;
            detail::runHeld(std::move(*held));
        },
        Qt::QueuedConnection);
}

template <typename F>
void startMainActorTask(F body) {
    startMainActorTask(nullptr, std::move(body));
}

// Holds the cancel token of at most one pending task, e.g. a service's debounce task: putting a
// new task in cancels the one before, and a task that ends empties the slot only while the
// slot still holds that task itself, so an old task finishing late never clears a newer one.
// Destroying the slot (its owner going away) cancels the pending task.
class TaskSlot {
public:
    TaskSlot() : m_current(std::make_shared<std::optional<CancelToken>>()) {}
    ~TaskSlot() { cancel(); }
    TaskSlot(const TaskSlot&) = delete;
    TaskSlot& operator=(const TaskSlot&) = delete;

    // Cancels the pending task, if any, and holds a fresh token for the next one.
    CancelToken replace() {
        cancel();
        CancelToken token;
        *m_current = token;
        return token;
    }

    // Cancels the pending task, if any, and empties the slot.
    void cancel() {
        if (*m_current) {
            const CancelToken old = **m_current;
            m_current->reset();
            old.cancel();
        }
    }

    // What a task calls as it ends: empties the slot if it still holds `token`.
    bool clearIfHolding(const CancelToken& token) {
        if (!holds(token))
            return false;
        m_current->reset();
        return true;
    }

    bool holds(const CancelToken& token) const { return *m_current && **m_current == token; }
    bool isEmpty() const { return !*m_current; }
    std::optional<CancelToken> token() const { return *m_current; }

    // replace(), then starts `body(token)` as a main-actor task (see startMainActorTask) that
    // empties the slot when it ends, if the slot still holds it and still exists.
    template <typename F>
    CancelToken start(F body) {
        const CancelToken token = replace();
        std::weak_ptr<std::optional<CancelToken>> slot = m_current;
        startMainActorTask([body = std::move(body), token, slot]() -> QCoro::Task<> {
            co_await body(token);
            if (auto current = slot.lock(); current && *current && **current == token)
                current->reset();
        });
        return token;
    }

private:
    std::shared_ptr<std::optional<CancelToken>> m_current;
};

namespace detail {

template <typename T>
struct Completion {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
template <>
struct Completion<void> {
    bool done = false;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> awaitInto(QCoro::Task<T> task, std::shared_ptr<Completion<T>> completion) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            completion->value.emplace(co_await task);
    } catch (...) {
        completion->error = std::current_exception();
    }
    completion->done = true;
}

} // namespace detail

// For tests: advances `clock` from deadline to deadline until `task` has finished or `limit`
// has passed. Returns the task's value (true for a void task), or nothing (false) when it did
// not finish in time; an exception thrown by the task is rethrown here.
template <typename T>
auto runToCompletion(QCoro::Task<T> task, ManualClock& clock, Duration limit = std::chrono::hours(24))
    -> std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> {
    auto completion = std::make_shared<detail::Completion<T>>();
    detail::awaitInto(std::move(task), completion);
    clock.runUntil([&] { return completion->done; }, limit);
    if (completion->error)
        std::rethrow_exception(completion->error);
    if constexpr (std::is_void_v<T>)
        return completion->done;
    else
        return completion->done ? std::move(completion->value) : std::nullopt;
}

} // namespace zenspan
