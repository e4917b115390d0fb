#pragma once

#include "platform/AudioStreams.h"
#include "services/AppVolumeService.h"
#include "services/LaunchService.h"
#include "support/Clock.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <chrono>
#include <memory>

namespace zenspan {

// Per-application volume over the sound server's streams: while an application is wanted
// below full volume, every stream of its running processes plays at that share of its own
// volume (the level the stream had before it was limited, which the user may have set in the
// desktop's sound settings); a stream gets its own volume back when its application is no longer
// wanted. New streams are caught as
// they start (the server tells), and every 5 s the streams are looked at again (processes that
// started playing, processes that ended). A change of the output is followed the same way.
class StreamAppVolumeService final : public QObject, public AppVolumeService {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{5};

    StreamAppVolumeService(std::shared_ptr<AudioStreams> streams, std::shared_ptr<LaunchService> launch, Clock& clock,
                           QObject* parent = nullptr);
    ~StreamAppVolumeService() override;

    void apply(const QMap<QString, double>& volumes) override;
    // Brings the streams in line with the wanted volumes and the running processes.
    void update();

    const QMap<QString, double>& wanted() const { return m_wanted; }
    // Stream index -> the application it is held for.
    const QHash<quint32, QString>& limitedStreams() const { return m_limited; }
    bool isRetrying() const { return m_retrying; }

private:
    void release(const QString& bundleID);
    void startRetry();

    std::shared_ptr<AudioStreams> m_streams;
    std::shared_ptr<LaunchService> m_launch;
    Clock* m_clock;
    QMap<QString, double> m_wanted;
    QHash<quint32, QString> m_limited;
    QHash<quint32, float> m_gains; // the gain each held stream was last given
    QHash<quint32, double> m_own;  // each held stream's own volume, from before it was limited
    bool m_listening = false;
    bool m_retrying = false;
    quint64 m_retryGeneration = 0;
};

} // namespace zenspan
