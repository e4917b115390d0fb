#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace zenspan {

// Runs an action once for any number of requests made before it runs: at the next turn of the
// event loop, or, after a run that took long (a view that reads tens of thousands of saved
// windows), once the thread has had `idleShare` times that long for other work since. A long
// run of model changes (a sync applying a large batch) then costs the views that follow it a
// bounded share of the thread's time, however many changes there are and however large the
// views have grown, instead of one refresh per change. Main thread only.
class CoalescedCall final : public QObject {
public:
    CoalescedCall(std::function<void()> action, QObject* parent);

    // The action runs later (once, however often this is called before it does).
    void request();
    bool isPending() const { return m_pending; }
    // Runs a pending request now.
    void flush();
    // How many times the action ran.
    int runs() const { return m_runs; }

    static constexpr int idleShare = 4;

private:
    void run();

    std::function<void()> m_action;
    QTimer m_timer;
    QElapsedTimer m_sinceRun;
    qint64 m_lastCostNs = 0;
    bool m_pending = false;
    int m_runs = 0;
};

} // namespace zenspan
