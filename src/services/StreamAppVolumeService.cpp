#include "services/StreamAppVolumeService.h"

#include "services/AppVolumeTap.h"
#include "support/Coroutines.h"

#include <QPointer>
#include <QSet>

namespace zenspan {

namespace {

// Gives a held stream its own level back, and the server's memory of its application too.
void giveBack(AudioStreams& streams, quint32 index, const StreamAppVolumeService::HeldStream& held, bool playing) {
    if (playing)
        streams.setVolume(index, held.own);
    streams.rememberVolume(held.restoreKey, held.own);
}

// One pass: every stream of a wanted application's process (`owners`) held at its share, every
// other held stream given back, ended ones forgotten. Returns what is held afterwards;
// `settingUp` tells whether a stream to hold was still being set up by the server.
StreamAppVolumeService::Held pass(AudioStreams& server, const QMap<QString, double>& wanted,
                                  const QHash<qint32, QString>& owners, StreamAppVolumeService::Held held,
                                  Clock::Instant now, bool& settingUp) {
    const QList<AudioStreams::Stream> streams = server.streams();
    QSet<quint32> present;
    for (const AudioStreams::Stream& stream : streams)
        present.insert(stream.index);
    // A stream that ended: its application's next stream starts at the own level.
    for (auto it = held.begin(); it != held.end();) {
        if (present.contains(it.key())) {
            ++it;
        } else {
            giveBack(server, it.key(), it.value(), false);
            it = held.erase(it);
        }
    }
    for (const AudioStreams::Stream& stream : streams) {
        const auto owner = owners.constFind(stream.pid);
        const auto current = held.constFind(stream.index);
        if (owner == owners.cend()) {
            // Held for an application no longer wanted, or whose process is gone from the list.
            if (current != held.cend()) {
                giveBack(server, stream.index, *current, true);
                held.remove(stream.index);
            }
            continue;
        }
        if (current == held.cend() && !stream.volumeKnown) {
            // Its own level is not known yet: it is looked at again in a moment.
            settingUp = true;
            continue;
        }
        const float gain = AppVolumeTap::gainOf(wanted.value(*owner));
        if (current != held.cend() && current->app == *owner && current->gain == gain) {
            // A session manager may have taken the held level into its memory after the own
            // level was written there: once that moment is surely past, it is written again.
            if (!current->rememberedSettled && now - current->heldAt >= StreamAppVolumeService::memorySettleTime
                && server.rememberVolume(current->restoreKey, current->own))
                held[stream.index].rememberedSettled = true;
            continue;
        }
        // The level a stream plays at before it is first limited is its own: the share is taken
        // of it, and it is what the stream gets back.
        StreamAppVolumeService::HeldStream next{*owner, gain, current != held.cend() ? current->own : stream.volume,
                                                stream.restoreKey, now};
        if (server.setVolume(stream.index, next.own * gain)) {
            // The server remembers what was just set: it keeps the own level instead.
            server.rememberVolume(next.restoreKey, next.own);
            held.insert(stream.index, next);
        }
    }
    return held;
}

} // namespace

StreamAppVolumeService::StreamAppVolumeService(std::shared_ptr<AudioStreams> streams,
                                               std::shared_ptr<LaunchService> launch, Clock& clock, Passes passes,
                                               QObject* parent)
    : QObject(parent), m_streams(std::move(streams)), m_launch(std::move(launch)), m_clock(&clock), m_passes(passes) {
    m_thread.setMaxThreadCount(1);
}

StreamAppVolumeService::~StreamAppVolumeService() {
    m_thread.waitForDone();
    if (m_busy && m_passes == Passes::OffThread) {
        // The answer of the last pass never arrives now.
        std::lock_guard lock(m_lastPassMutex);
        if (m_lastPass)
            m_held = *m_lastPass;
    }
    // Whatever is still held plays at its own volume again.
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        giveBack(*m_streams, it.key(), it.value(), true);
}

QHash<quint32, QString> StreamAppVolumeService::limitedStreams() const {
    QHash<quint32, QString> out;
    for (auto it = m_held.cbegin(); it != m_held.cend(); ++it)
        out.insert(it.key(), it->app);
    return out;
}

void StreamAppVolumeService::apply(const QMap<QString, double>& volumes) {
    QMap<QString, double> next;
    for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
        if (it.value() < 0.999)
            next.insert(it.key(), it.value());
    m_wanted = next;
    if (!m_wanted.isEmpty() && !m_listening) {
        m_listening = true;
        QPointer<StreamAppVolumeService> self(this);
        m_streams->setStreamsChanged([self] {
            if (self)
                self->update();
        });
    }
    update();
    // A new retry loop replaces the old one; none while nothing is wanted.
    ++m_retryGeneration;
    m_retrying = false;
    if (!m_wanted.isEmpty())
        startRetry();
}

void StreamAppVolumeService::update() {
    if (m_wanted.isEmpty() && m_held.isEmpty() && !m_busy)
        return;
    m_due = true;
    if (!m_busy)
        startPass();
}

void StreamAppVolumeService::startPass() {
    m_due = false;
    m_busy = true;
    const Clock::Instant now = m_clock->monotonicNow();
    QHash<qint32, QString> owners; // running process -> wanted application
    if (!m_wanted.isEmpty())
        for (const RunningApp& app : m_launch->runningApps())
            if (app.pid > 0 && m_wanted.contains(app.bundleID))
                owners.insert(app.pid, app.bundleID);
    auto finish = [self = QPointer<StreamAppVolumeService>(this)](Held held, bool settingUp) {
        if (!self)
            return;
        self->m_held = std::move(held);
        self->m_busy = false;
        if (settingUp)
            self->lookAgainSoon();
        if (self->m_due && (!self->m_wanted.isEmpty() || !self->m_held.isEmpty()))
            self->startPass();
        else
            self->m_due = false;
        if (self)
            emit self->passed();
    };
    if (m_passes == Passes::Inline) {
        bool settingUp = false;
        Held after = pass(*m_streams, m_wanted, owners, m_held, now, settingUp);
        finish(std::move(after), settingUp);
        return;
    }
    // The service waits for the pass before it goes, so the pass may name it.
    m_thread.start([this, wanted = m_wanted, owners, held = m_held, finish, now] {
        bool settingUp = false;
        Held after = pass(*m_streams, wanted, owners, held, now, settingUp);
        {
            std::lock_guard lock(m_lastPassMutex);
            m_lastPass = after;
        }
        QMetaObject::invokeMethod(this, [finish, after, settingUp] { finish(after, settingUp); }, Qt::QueuedConnection);
    });
}

void StreamAppVolumeService::lookAgainSoon() {
    if (m_lookingAgain)
        return;
    m_lookingAgain = true;
    QPointer<StreamAppVolumeService> self(this);
    Clock* clock = m_clock;
    startMainActorTask(this, [self, clock]() -> QCoro::Task<> {
        co_await clock->sleep(settingUpPoll);
        if (!self)
            co_return;
        self->m_lookingAgain = false;
        self->update();
    });
}

void StreamAppVolumeService::startRetry() {
    m_retrying = true;
    const quint64 generation = m_retryGeneration;
    QPointer<StreamAppVolumeService> self(this);
    Clock* clock = m_clock;
    auto loop = [self, generation, clock]() -> QCoro::Task<> {
        for (;;) {
            const bool slept = co_await clock->sleep(retryInterval);
            (void)slept;
            if (!self || self->m_retryGeneration != generation)
                co_return;
            self->update();
        }
    };
    startMainActorTask(this, std::move(loop));
}

} // namespace zenspan
