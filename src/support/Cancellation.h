#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

namespace zenspan {

// Emits cancelled() once, from the thread that called CancelToken::cancel(). Connect with a
// context object (queued across threads) and check isCancelled() after connecting: a token
// cancelled before the connection was made does not emit again.
class CancelNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void cancelled();
};

// A shared cancellation flag, the stand-in for a task's cancellation: the owner of a task keeps
// a token, hands copies to the task, and calls cancel() to stop it. A task checks
// isCancelled() after each wait; Clock::sleep wakes early when its token is cancelled.
// Copies share one state. Every newly constructed token has a state of its own and starts
// uncancelled; one that nobody else holds a copy of is thus never cancelled.
// cancel() and isCancelled() may be called from any thread.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool isCancelled() const;

    // Emits cancelled() once when cancel() is first called; for awaiters that wake early.
    // Made on first use, in the calling thread.
    CancelNotifier* notifier() const;

    friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.m_state == b.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zenspan
