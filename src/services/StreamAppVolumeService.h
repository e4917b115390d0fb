#pragma once

#include "platform/AudioStreams.h"
#include "services/AppVolumeService.h"
#include "services/LaunchService.h"
#include "support/Clock.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace zenspan {

// Per-application volume over the sound server's streams: while an application is wanted
// below full volume, every stream of its processes (each process the launch service calls the
// application's, with a window or without) plays at that share of its own volume (the level the
// stream had before it was limited, which the user may have set in the desktop's sound settings,
// above 100 % too); a stream gets its own volume back when its application is no longer wanted.
// A level the user gives a held stream meanwhile is the user's: it stays on release and is the
// own level from then on.
// The server remembers a volume per application and gives it to the application's next stream:
// the own level is what it keeps remembering, while a stream is held and after it ended, so a
// held level never becomes the next own level (written when a stream is held, again whenever a
// held stream changes, once more a while after either, when it ends, is given back, and at quit).
// A stream that started at a held level the memory had for a moment gets the own level back too,
// also when no pass saw it before its application's hold ended.
// What is held is also kept in a record file while it is held: a run that ended without giving
// back (killed, or the server did not answer at quit) is undone by the next one, which gives
// every stream and every memory still at a level this service set the own level again.
// New streams are caught as they start (the server tells), and every 5 s the streams are looked at
// again (processes that started playing, processes that ended). A change of the output is followed
// the same way.
// The sound server is asked off the GUI thread, one pass at a time; changes asked for during a
// pass are brought in by one more pass after it. Each pass also tells whether a server answered
// and which applications play sound; a pass that got no answer changes nothing of what is held.
class StreamAppVolumeService final : public AppVolumeService {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds retryInterval{5};
    // How long after a stream was set to its share, or changed while held, the server's memory
    // is written once more (PipeWire's session manager takes a stream's new volume into its
    // memory a moment later).
    static constexpr std::chrono::seconds memorySettleTime{1};
    // How soon a stream the server was still setting up is looked at again.
    static constexpr std::chrono::milliseconds settingUpPoll{100};
    // How long quitting waits for the server to give the held streams back, at most.
    static constexpr std::chrono::milliseconds quitBudget{1500};
    // How often the server is looked for while none answers, or while levels are left to give
    // back: one that comes back (or starts) is noticed within this time.
    static constexpr std::chrono::seconds serverPoll{2};
    // Where the passes run: a thread of the service's own, or the caller's (for tests).
    enum class Passes { OffThread, Inline };

    // `recordPath`: the file that keeps what is held (empty: none kept).
    StreamAppVolumeService(std::shared_ptr<AudioStreams> streams, std::shared_ptr<LaunchService> launch, Clock& clock,
                           Passes passes = Passes::OffThread, QString recordPath = {}, QObject* parent = nullptr);
    // Gives every held stream its own level back, waiting for the server at most about
    // quitBudget; what it could not give back stays in the record for the next start.
    ~StreamAppVolumeService() override;

    // The record file of a normal run.
    static QString standardRecordPath();

    void apply(const QMap<QString, double>& volumes) override;
    Server server() const override { return m_server; }
    bool playsSound(const QString& bundleID) const override { return m_playing.contains(bundleID); }
    void lookAgain() override { update(); }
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
        double own = 1;          // its own level, from before it was limited (or the user's since)
        double set = 1;          // the level this service set it to
        double before = 1;       // the level it had before that set
        QString restoreKey;      // where the server remembers its application's level
        qint32 pid = 0;          // the process that plays it
        QString run;             // the run of the server it plays on
        Clock::Instant heldAt{}; // when it was set to its share, or last changed while held
        // Whether the own level was written to the server's memory once more, a while after
        // heldAt.
        bool rememberedSettled = false;
        quint64 changes = 0; // the stream's change count when last looked at
        // Whether a listing showed it at `set`: from then on its level from before is one the
        // user chose again, not a listing from before the set.
        bool shown = false;
    };
    using Held = QHash<quint32, HeldStream>;

    // One entry of the record: a level this service set, and the own level to give back; the
    // stream it was set on is the one at `index` of the server's run `run` that `pid` plays.
    struct Recorded {
        QString restoreKey;
        quint32 index = 0;
        double own = 1;
        double set = 1;
        qint32 pid = 0;
        QString run;
        friend bool operator==(const Recorded&, const Recorded&) = default;
    };
    // The highest own level a record may give back: the most a desktop's mixer offers (+11 dB).
    static constexpr double mostOwnLevel = 1.53;
    static QList<Recorded> readRecord(const QString& path);

    // The streams a listing showed with their level (their indexes on the server's run `run`):
    // the level any other stream plays at is the one it started at.
    struct Seen {
        QString run;
        QSet<quint32> streams;
        bool contains(const QString& r, quint32 index) const { return r == run && streams.contains(index); }
    };

    // What one pass found and left.
    struct PassResult {
        Held held;
        Seen seen;
        bool answered = false;
        QSet<qint32> streamPids; // the processes playing a stream
        bool settingUp = false;  // a stream to hold was still being set up by the server
        bool leftOverDone = false;
    };

signals:
    // A pass ended.
    void passed();

private:
    void startPass();
    void finishPass(PassResult result);
    void startRetry();
    void lookAgainAfter(std::chrono::milliseconds delay);

    std::shared_ptr<AudioStreams> m_streams;
    std::shared_ptr<LaunchService> m_launch;
    Clock* m_clock;
    Passes m_passes;
    QString m_recordPath;
    QThreadPool m_thread;
    QMap<QString, double> m_wanted;
    Held m_held;
    Seen m_seen; // what the last pass that got an answer saw
    // What an earlier run left held, until a pass gave it back.
    QList<Recorded> m_leftOver;
    std::mutex m_lastPassMutex;
    std::optional<PassResult> m_lastPass; // what the last pass off the GUI thread left
    std::shared_ptr<std::atomic<bool>> m_quitting = std::make_shared<std::atomic<bool>>(false);
    Server m_server = Server::unknown;
    QSet<qint32> m_streamPids;
    QHash<qint32, QString> m_processApps; // stream process -> its application ("" for none)
    QSet<QString> m_playing;
    bool m_busy = false;
    bool m_due = false;
    bool m_retrying = false;
    std::optional<Clock::Instant> m_lookAt; // when the next look that is due comes
    quint64 m_retryGeneration = 0;
};

} // namespace zenspan
