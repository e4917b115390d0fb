#pragma once

#include "support/OffThread.h"

#include <QThreadPool>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The threads of sync's file and keyring work. Never destroyed on purpose: a thread pool waits
// for its threads when it goes, and a read stuck on a hung network share must not hold up the
// end of the process.
inline QThreadPool& fileThreads() {
    static QThreadPool* pool = new QThreadPool;
    return *pool;
}

// Runs `work` on one of those threads (below the GUI thread's priority, as background work is)
// and resumes the caller on its own thread. `work` must own everything it touches.
template <typename T, typename F>
QCoro::Task<T> onPool(F work) {
    return onThreadOf<T>(fileThreads(), std::move(work), true);
}

} // namespace zenspan
