#include "support/Clock.h"

#include <QTimer>
#include <algorithm>
#include <climits>
#include <coroutine>
#include <ctime>
#include <memory>
#include <thread>

namespace zenspan {

namespace {

// State shared between a suspended sleep and the callbacks that may wake it. The callbacks can
// outlive the awaiter (a queued cancellation already on its way), so they only ever reach the
// coroutine through this, and a cleared handle means "already woken".
struct TimerSleepState {
    std::coroutine_handle<> handle;
    bool result = false;
    QTimer* timer = nullptr;
    QMetaObject::Connection cancelConnection;

    void wake(bool passed) {
        if (!handle)
            return;
        auto h = handle;
        handle = {};
        result = passed;
        QObject::disconnect(cancelConnection);
        timer->stop();
        h.resume(); // may destroy the awaiter; nothing of it is touched afterwards
    }
};

// One single-shot precise timer, raced against the token. Cancellation wakes the sleeper from the
// event loop, never from inside cancel(), so whoever cancels is not re-entered by the task.
class TimerSleep {
public:
    TimerSleep(std::chrono::milliseconds ms, CancelToken token)
        : m_ms(ms), m_token(std::move(token)), m_state(std::make_shared<TimerSleepState>()) {}
    // Movable only because co_await may move the operand; a moved-from one owns nothing.
    TimerSleep(TimerSleep&&) noexcept = default;
    TimerSleep& operator=(TimerSleep&&) = delete;

    ~TimerSleep() {
        if (!m_state)
            return;
        m_state->handle = {};
        QObject::disconnect(m_state->cancelConnection);
        if (m_state->timer) {
            m_state->timer->stop();
            // We may be running inside the timer's own timeout() emission.
            m_state->timer->deleteLater();
        }
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> h) {
        m_state->handle = h;
        auto* timer = new QTimer;
        m_state->timer = timer;
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        std::weak_ptr<TimerSleepState> weak = m_state;
        QObject::connect(timer, &QTimer::timeout, timer, [weak] {
            if (auto s = weak.lock())
                s->wake(true);
        });
        m_state->cancelConnection = QObject::connect(
            m_token.notifier(), &CancelNotifier::cancelled, timer,
            [weak] {
                if (auto s = weak.lock())
                    s->wake(false);
            },
            Qt::QueuedConnection);
        if (m_token.isCancelled()) {
            QMetaObject::invokeMethod(
                timer,
                [weak] {
                    if (auto s = weak.lock())
                        s->wake(false);
                },
                Qt::QueuedConnection);
            return;
        }
        timer->start(int(m_ms.count()));
    }

    bool await_resume() const noexcept { return m_state->result; }

private:
    std::chrono::milliseconds m_ms;
    CancelToken m_token;
    std::shared_ptr<TimerSleepState> m_state;
};

} // namespace

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

Clock::Instant SystemClock::monotonicNow() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

QCoro::Task<bool> SystemClock::sleep(Duration duration, CancelToken token) {
    if (token.isCancelled())
        co_return false;
    const Instant deadline = monotonicNow() + std::max(duration, Duration::zero());
    // Qt timers take whole milliseconds in an int; long sleeps go in chunks, and rounding is
    // upwards so a sleep never ends before its deadline.
    constexpr Duration maxChunk = std::chrono::hours(24);
    do {
        const Duration remaining = std::clamp(deadline - monotonicNow(), Duration::zero(), maxChunk);
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining);
        if (!co_await TimerSleep(ms, token))
            co_return false;
    } while (monotonicNow() < deadline);
    co_return true;
}

void SystemClock::blockFor(Duration duration) {
    if (duration > Duration::zero())
        std::this_thread::sleep_for(duration);
}

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

} // namespace zenspan
