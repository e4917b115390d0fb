#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtGlobal>
#include <algorithm>
#include <coroutine>
#include <memory>

namespace zenspan {

namespace {

struct ManualSleepState;

} // namespace

struct ManualClock::Impl {
    struct Sleeper {
        Instant deadline;
        quint64 seq; // start order, breaks deadline ties
        std::shared_ptr<ManualSleepState> state;
    };

    Instant mono{std::chrono::hours(1)};
    QDateTime wallBase;
    Instant wallBaseMono{std::chrono::hours(1)};
    std::vector<Sleeper> sleepers;
    std::vector<Duration> pauses;
    quint64 nextSeq = 0;
    // Context of the queued cancellation wake-ups; dies with the clock, which drops them.
    QObject waker;

    std::vector<Sleeper>::iterator earliest() {
        return std::min_element(sleepers.begin(), sleepers.end(), [](const Sleeper& a, const Sleeper& b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.seq < b.seq;
        });
    }
    void remove(const ManualSleepState* state);
    void wake(const std::shared_ptr<ManualSleepState>& state, bool passed);
};

namespace {

struct ManualSleepState {
    std::coroutine_handle<> handle;
    bool result = false;
    ManualClock::Impl* clock = nullptr; // null once the clock is gone
    QMetaObject::Connection cancelConnection;
};

} // namespace

void ManualClock::Impl::remove(const ManualSleepState* state) {
    sleepers.erase(std::remove_if(sleepers.begin(), sleepers.end(),
                                  [state](const Sleeper& s) { return s.state.get() == state; }),
                   sleepers.end());
}

void ManualClock::Impl::wake(const std::shared_ptr<ManualSleepState>& state, bool passed) {
    if (!state->handle)
        return;
    remove(state.get());
    auto h = state->handle;
    state->handle = {};
    state->result = passed;
    QObject::disconnect(state->cancelConnection);
    h.resume(); // may destroy the awaiter that owns `state`'s other reference
}

namespace {

// Lives in the sleeping coroutine's frame: if that frame is destroyed while suspended, the
// destructor takes the sleeper off the clock so it is never resumed.
class ManualSleep {
public:
    ManualSleep(ManualClock::Impl* clock, Clock::Instant deadline, quint64 seq, CancelToken token)
        : m_clock(clock), m_deadline(deadline), m_seq(seq), m_token(std::move(token)),
          m_state(std::make_shared<ManualSleepState>()) {}
    // Movable only because co_await may move the operand; a moved-from one owns nothing.
    ManualSleep(ManualSleep&&) noexcept = default;
    ManualSleep& operator=(ManualSleep&&) = delete;

    ~ManualSleep() {
        if (!m_state)
            return;
        QObject::disconnect(m_state->cancelConnection);
        if (m_state->handle && m_state->clock)
            m_state->clock->remove(m_state.get());
        m_state->handle = {};
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> h) {
        m_state->handle = h;
        m_state->clock = m_clock;
        m_clock->sleepers.push_back({m_deadline, m_seq, m_state});
        std::weak_ptr<ManualSleepState> weak = m_state;
        auto wakeCancelled = [weak] {
            if (auto s = weak.lock(); s && s->clock)
                s->clock->wake(s, false);
        };
        m_state->cancelConnection = QObject::connect(m_token.notifier(), &CancelNotifier::cancelled,
                                                     &m_clock->waker, wakeCancelled, Qt::QueuedConnection);
        if (m_token.isCancelled())
            QMetaObject::invokeMethod(&m_clock->waker, wakeCancelled, Qt::QueuedConnection);
    }

    bool await_resume() const noexcept { return m_state->result; }

private:
    ManualClock::Impl* m_clock;
    Clock::Instant m_deadline;
    quint64 m_seq;
    CancelToken m_token;
    std::shared_ptr<ManualSleepState> m_state;
};

// Lets posted events run (queued connections, cancellation wake-ups, zero timers, deferred
// deletes) so that work chained onto a resumed sleeper gets as far as it can at this instant.
void drainEvents() {
    if (!QCoreApplication::instance())
        return;
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

ManualClock::ManualClock(QDateTime start) : d(new Impl) { d->wallBase = start.toUTC(); }

ManualClock::~ManualClock() {
    // Sleepers still waiting stay suspended for good; they only forget the clock.
    for (auto& s : d->sleepers) {
        s.state->clock = nullptr;
        QObject::disconnect(s.state->cancelConnection);
    }
    delete d;
}

QDateTime ManualClock::now() const {
    return d->wallBase.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(d->mono - d->wallBaseMono).count());
}

Clock::Instant ManualClock::monotonicNow() const { return d->mono; }

QCoro::Task<bool> ManualClock::sleep(Duration duration, CancelToken token) {
    if (token.isCancelled())
        co_return false;
    const Instant deadline = d->mono + std::max(duration, Duration::zero());
    co_return co_await ManualSleep(d, deadline, d->nextSeq++, std::move(token));
}

void ManualClock::blockFor(Duration duration) {
    d->pauses.push_back(duration);
    if (duration > Duration::zero())
        d->mono += duration;
}

void ManualClock::advance(Duration duration) {
    const Instant target = d->mono + std::max(duration, Duration::zero());
    // A task that keeps sleeping for zero time would never let this return.
    constexpr int maxWakesWithoutProgress = 100000;
    int wakesAtThisInstant = 0;
    for (;;) {
        drainEvents();
        auto next = d->earliest();
        if (next == d->sleepers.end() || next->deadline > target) {
            if (d->mono >= target)
                break;
            d->mono = target;
            continue; // let events at the target instant run, and wake what they start
        }
        if (next->deadline > d->mono) {
            d->mono = next->deadline;
            wakesAtThisInstant = 0;
        } else if (++wakesAtThisInstant > maxWakesWithoutProgress) {
            qWarning("ManualClock: sleepers keep waking without time passing; giving up");
            d->mono = std::max(d->mono, target);
            break;
        }
        auto state = next->state;
        d->wake(state, true);
    }
}

bool ManualClock::advanceToNextDeadline(Duration limitFromStart, Duration& advanced) {
    drainEvents();
    auto next = d->earliest();
    if (next == d->sleepers.end() || advanced >= limitFromStart)
        return false;
    const Duration step = std::max(next->deadline - d->mono, Duration::zero());
    if (advanced + step > limitFromStart) {
        advance(limitFromStart - advanced);
        advanced = limitFromStart;
        return false;
    }
    advance(step);
    advanced += step;
    return true;
}

Duration ManualClock::runUntilIdle(Duration limit) {
    Duration advanced{0};
    while (advanceToNextDeadline(limit, advanced)) {
    }
    return advanced;
}

void ManualClock::setWallTime(const QDateTime& t) {
    d->wallBase = t.toUTC();
    d->wallBaseMono = d->mono;
}

int ManualClock::sleeperCount() const { return int(d->sleepers.size()); }

const std::vector<Duration>& ManualClock::blockedPauses() const { return d->pauses; }

} // namespace zenspan
