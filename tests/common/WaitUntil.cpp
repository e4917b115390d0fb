/*
 * Polls a condition while serving events. It is tested before the first wait and once more after
 * the deadline, so a late success counts.
 */
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace zenspan::testkit {

bool waitUntil(const std::function<bool()>& done, int timeoutMs, int stepMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
        QThread::msleep(stepMs);
    }
    return true;
}

} // namespace zenspan::testkit
