#pragma once

#include "platform/AudioStreams.h"
#include "services/AppVolumeService.h"
#include "services/LaunchService.h"
#include "support/Clock.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace zenspan {

// Per-application volume over the sound server's streams: while an application is wanted
// below full volume, every stream of its running processes plays at that share of its own
// volume (the level the stream had before it was limited, which the user may have set in the
// desktop's sound settings, above 100 % too); a stream gets its own volume back when its
// application is no longer wanted. The server remembers a volume per application and gives it to
// the application's next stream: the own level is what it keeps remembering, while a stream is
// held and after it ended, so a held level never becomes the next own level (written when a
// stream is held, once more a while later, when it ends, is given back, and at quit).
// New streams are caught as they start (the server tells), and every 5 s the streams are looked at
// again (processes that started playing, processes that ended). A change of the output is followed
// the same way.
// The sound server is asked off the GUI thread, one pass at a time; changes asked for during a
// pass are brought in by one more pass after it.
class StreamAppVolumeService final : public QObject, public AppVolumeService {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{5};
    // How long after a stream was set to its share the server's memory is written once more
    // (PipeWire's session manager takes a stream's new volume into its memory a moment later).
    static constexpr std::chrono::seconds memorySettleTime{1};
    // How soon a stream the server was still setting up is looked at again.
    static constexpr std::chrono::milliseconds settingUpPoll{100};
    // Where the passes run: a thread of the service's own, or the caller's (for tests).
    enum class Passes { OffThread, Inline };

    StreamAppVolumeService(std::shared_ptr<AudioStreams> streams, std::shared_ptr<LaunchService> launch, Clock& clock,
                           Passes passes = Passes::OffThread, QObject* parent = nullptr);
    // Gives every held stream its own level back (waiting for the server).
    ~StreamAppVolumeService() override;

    void apply(const QMap<QString, double>& volumes) override;
    // Brings the streams in line with the wanted volumes and the running processes.
    void update();

    const QMap<QString, double>& wanted() const { return m_wanted; }
    // Stream index -> the application it is held for.
    QHash<quint32, QString> limitedStreams() const;
    bool isRetrying() const { return m_retrying; }
    // Whether a pass is running or due.
    bool isBusy() const { return m_busy; }

    struct HeldStream {
        QString app;
        float gain = 1;
        double own = 1;         // its own level, from before it was limited
        QString restoreKey;     // where the server remembers its application's level
        Clock::Instant heldAt{}; // when it was set to its share
        // Whether the own level was written to the server's memory once more, a while after
        // the stream was set to its share.
        bool rememberedSettled = false;
    };
    using Held = QHash<quint32, HeldStream>;

signals:
    // A pass ended.
    void passed();

private:
    void startPass();
    void startRetry();
    void lookAgainSoon();

    std::shared_ptr<AudioStreams> m_streams;
    std::shared_ptr<LaunchService> m_launch;
    Clock* m_clock;
    Passes m_passes;
    QThreadPool m_thread;
    QMap<QString, double> m_wanted;
    Held m_held;
    std::mutex m_lastPassMutex;
    std::optional<Held> m_lastPass; // what the last pass off the GUI thread left held
    bool m_busy = false;
    bool m_due = false;
    bool m_listening = false;
    bool m_retrying = false;
    bool m_lookingAgain = false;
    quint64 m_retryGeneration = 0;
};

} // namespace zenspan
