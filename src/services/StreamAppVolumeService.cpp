#include "services/StreamAppVolumeService.h"

#include "services/AppVolumeTap.h"
#include "support/Coroutines.h"

#include <QPointer>

#include <algorithm>

namespace zenspan {

StreamAppVolumeService::StreamAppVolumeService(std::shared_ptr<AudioStreams> streams,
                                               std::shared_ptr<LaunchService> launch, Clock& clock, QObject* parent)
    : QObject(parent), m_streams(std::move(streams)), m_launch(std::move(launch)), m_clock(&clock) {}

StreamAppVolumeService::~StreamAppVolumeService() {
    // Whatever is still held plays at its own volume again.
    for (auto it = m_limited.cbegin(); it != m_limited.cend(); ++it)
        m_streams->setVolume(it.key(), m_own.value(it.key(), 1.0));
}

void StreamAppVolumeService::apply(const QMap<QString, double>& volumes) {
    QMap<QString, double> next;
    for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
        if (it.value() < 0.999)
            next.insert(it.key(), it.value());
    const QStringList removed = [&] {
        QStringList out;
        for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
            if (!next.contains(it.key()))
                out.append(it.key());
        return out;
    }();
    m_wanted = next;
    if (!m_wanted.isEmpty() && !m_listening) {
        m_listening = true;
        QPointer<StreamAppVolumeService> self(this);
        m_streams->setStreamsChanged([self] {
            if (self)
                self->update();
        });
    }
    for (const QString& id : removed)
        release(id);
    update();
    // A new retry loop replaces the old one; none while nothing is wanted.
    ++m_retryGeneration;
    m_retrying = false;
    if (!m_wanted.isEmpty())
        startRetry();
}

void StreamAppVolumeService::release(const QString& bundleID) {
    for (auto it = m_limited.begin(); it != m_limited.end();) {
        if (it.value() == bundleID) {
            m_streams->setVolume(it.key(), m_own.value(it.key(), 1.0));
            m_gains.remove(it.key());
            m_own.remove(it.key());
            it = m_limited.erase(it);
        } else {
            ++it;
        }
    }
}

void StreamAppVolumeService::update() {
    const QList<AudioStreams::Stream> streams = m_streams->streams();
    QSet<quint32> present;
    for (const AudioStreams::Stream& stream : streams)
        present.insert(stream.index);
    // Streams that ended are forgotten.
    for (auto it = m_limited.begin(); it != m_limited.end();) {
        if (present.contains(it.key())) {
            ++it;
        } else {
            m_gains.remove(it.key());
            m_own.remove(it.key());
            it = m_limited.erase(it);
        }
    }
    if (m_wanted.isEmpty())
        return;

    QHash<qint32, QString> owners; // running process -> wanted application
    for (const RunningApp& app : m_launch->runningApps())
        if (app.pid > 0 && m_wanted.contains(app.bundleID))
            owners.insert(app.pid, app.bundleID);
    for (const AudioStreams::Stream& stream : streams) {
        const auto owner = owners.constFind(stream.pid);
        if (owner == owners.cend()) {
            // A stream held for an application whose process is gone from the list.
            if (m_limited.contains(stream.index)) {
                m_streams->setVolume(stream.index, m_own.value(stream.index, 1.0));
                m_limited.remove(stream.index);
                m_gains.remove(stream.index);
                m_own.remove(stream.index);
            }
            continue;
        }
        const float gain = AppVolumeTap::gainOf(m_wanted.value(*owner));
        if (m_limited.value(stream.index) == *owner && m_gains.value(stream.index, -1) == gain)
            continue;
        // The level a stream plays at before it is first limited is its own: the share is taken
        // of it, and it is what the stream gets back.
        const double own = m_limited.contains(stream.index) ? m_own.value(stream.index, 1.0)
                                                            : std::clamp(stream.volume, 0.0, 1.0);
        if (m_streams->setVolume(stream.index, own * gain)) {
            m_limited.insert(stream.index, *owner);
            m_gains.insert(stream.index, gain);
            m_own.insert(stream.index, own);
        }
    }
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
