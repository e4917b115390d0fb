#include "support/OffThread.h"

#include <QTimerEvent>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zenspan {

QThreadPool& backgroundThreads() {
    static QThreadPool* pool = new QThreadPool;
    return *pool;
}

void lowerThisThread() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    // A nice value applies to one thread on Linux; failing leaves the thread as it was.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
}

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
