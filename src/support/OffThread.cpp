#include "support/OffThread.h"

#include <QTimerEvent>

namespace zenspan {

TurnTimers& TurnTimers::ofThisThread() {
    // One per thread, made on that thread (timers run on their object's thread).
    static thread_local std::unique_ptr<TurnTimers> timers(new TurnTimers);
    return *timers;
}

void TurnTimers::resumeSoon(std::coroutine_handle<> handle) {
    m_waiting.insert(startTimer(0, Qt::PreciseTimer), handle);
}

void TurnTimers::timerEvent(QTimerEvent* event) {
    killTimer(event->timerId());
    const std::coroutine_handle<> handle = m_waiting.take(event->timerId());
    if (handle)
        handle.resume();
}

} // namespace zenspan
