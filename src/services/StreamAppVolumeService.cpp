#include "services/StreamAppVolumeService.h"

#include "services/AppVolumeTap.h"
#include "model/ModelContainer.h"
#include "support/AtomicFile.h"
#include "support/ConfinedFolder.h"
#include "support/Coroutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <cmath>

namespace zenspan {

namespace {

using HeldStream = StreamAppVolumeService::HeldStream;
using Held = StreamAppVolumeService::Held;
using Recorded = StreamAppVolumeService::Recorded;

// Two levels the server reports for one written level (it keeps them in steps of 1/65536, and
// PipeWire converts them back and forth); a change by the user is at least a step of a slider.
bool sameLevel(double a, double b) { return std::abs(a - b) < 0.004; }
// A level the server's memory passes through while the own level is written there (the server
// is first given the level just beside it: see PulseAudioStreams::rememberVolume), or the own
// level itself.
bool besideOwn(double level, double own) { return std::abs(level - own) < 0.015; }

// The levels this service set that are still to be given back, one per held stream.
QList<Recorded> recordOf(const Held& held, const QList<Recorded>& leftOver) {
    QList<Recorded> out = leftOver;
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        if (!sameLevel(it->set, it->own))
            out.append({it->restoreKey, it.key(), it->own, it->set, it->pid, it->run});
    return out;
}

void writeRecord(const QString& path, const QList<Recorded>& record) {
    if (path.isEmpty())
        return;
    if (record.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonArray entries;
    for (const Recorded& r : record)
        entries.append(QJsonObject{{"restoreKey", r.restoreKey},
                                   {"index", double(r.index)},
                                   {"own", r.own},
                                   {"set", r.set},
                                   {"pid", r.pid},
                                   {"run", r.run}});
    AtomicFile::write(path, QJsonDocument(entries).toJson(QJsonDocument::Compact));
}

// Whether the server keeps `key` for one application alone (by its id or name), not for all
// streams of a media role or of a stream name that many applications share.
bool namesApplication(const QString& key) {
    return key.startsWith(QLatin1String("sink-input-by-application-id:"))
           || key.startsWith(QLatin1String("sink-input-by-application-name:"));
}

// Whether `stream` is one an earlier run set to the recorded level: the very stream it held (the
// same index on the same run of the server, played by the same process, under the same key),
// or a later stream of the same application, which the server's memory started at that level.
bool heldBy(const Recorded& entry, const AudioStreams::Stream& stream, const QString& run) {
    if (!entry.run.isEmpty() && entry.run == run && stream.index == entry.index && stream.pid == entry.pid
        && stream.restoreKey == entry.restoreKey)
        return true;
    return namesApplication(entry.restoreKey) && stream.restoreKey == entry.restoreKey;
}

// Whether the user gave a held stream a level of their own since it was set (neither the level
// this service set nor, until a listing showed the set level, the one it had before, which a
// server that is slow to show the set level may still list): the level is then the user's own,
// and nothing here sets it again.
bool takeUsersLevel(HeldStream& held, const AudioStreams::Stream& stream) {
    if (!stream.volumeKnown)
        return false;
    if (sameLevel(stream.volume, held.set)) {
        held.shown = true;
        return false;
    }
    if (!held.shown && sameLevel(stream.volume, held.before))
        return false;
    held.own = held.set = held.before = stream.volume;
    held.shown = true;
    return true;
}

// The held stream of the application of a stream seen for the first time whose hold the stream
// started at: a level the server's memory took from this service meanwhile (the held level, which
// a session manager saves a moment after it was set, or the level just beside the own one that a
// write of the memory passes through). None when the level is the stream's own.
const HeldStream* holdStartedAt(const Held& held, const AudioStreams::Stream& stream) {
    if (stream.restoreKey.isEmpty())
        return nullptr;
    for (const HeldStream& other : held) {
        if (other.restoreKey == stream.restoreKey
            && (sameLevel(stream.volume, other.set) || besideOwn(stream.volume, other.own)))
            return &other;
    }
    return nullptr;
}

// The own level of a stream seen for the first time: the level it plays at, or that of the held
// stream whose hold it started at (or each new stream would be held at a share of a share).
double ownLevelOfNewStream(const Held& held, const AudioStreams::Stream& stream) {
    const HeldStream* from = holdStartedAt(held, stream);
    return from ? from->own : stream.volume;
}

// Gives a held stream its own level back, and the server's memory of its application too. False
// when the server did not answer (what is left is not asked of it).
bool giveBack(AudioStreams& streams, quint32 index, const HeldStream& held, bool playing) {
    if (playing && !sameLevel(held.set, held.own))
        streams.setVolume(index, held.own);
    if (!streams.answered())
        return false;
    streams.rememberVolume(held.restoreKey, held.own);
    return streams.answered();
}

// Keeps the record file in line with what is held; written before a stream is set to a level
// of this service's, so a run that ends right after it still leaves it.
struct Recorder {
    const QString& path;
    std::optional<QList<Recorded>> written; // none: the file may say anything
    void operator()(const Held& held) {
        QList<Recorded> now = recordOf(held, {});
        if (written == now)
            return;
        writeRecord(path, now);
        written = std::move(now);
    }
};

// One pass: every stream of a wanted application's process (`owners`) held at its share, every
// other held stream given back, ended ones forgotten, and a stream that no pass saw before
// (`seenBefore`) and that started at the level of a hold that has ended given the own level;
// first, what an earlier run left held (`leftOver`) given back. Stops where the server does not answer (or `quitting` is set),
// keeping what is held as it stands.
StreamAppVolumeService::PassResult pass(AudioStreams& server, const QMap<QString, double>& wanted,
                                        const QHash<qint32, QString>& owners, Held held,
                                        const StreamAppVolumeService::Seen& seenBefore,
                                        const QList<Recorded>& leftOver, const QString& recordPath,
                                        Clock::Instant now, const std::atomic<bool>& quitting) {
    StreamAppVolumeService::PassResult out;
    out.held = held;
    // What was held when the pass began, also what it gives back or forgets.
    const Held heldBefore = held;
    const auto stop = [&] {
        if (server.answered() && !quitting)
            return false;
        out.answered = server.answered();
        return true;
    };
    std::optional<QList<AudioStreams::Stream>> listing = server.streams();
    if (!listing)
        return out;
    out.answered = true;
    // The run that made the listing: the stream indexes are its.
    const QString run = server.serverRun();
    out.seen.run = run;
    QList<AudioStreams::Stream>& streams = *listing;
    for (const AudioStreams::Stream& stream : streams)
        if (stream.pid > 0)
            out.streamPids.insert(stream.pid);

    // What an earlier run set and could not give back: every stream and memory still at that
    // level gets the own level.
    for (const Recorded& entry : leftOver) {
        // Whether a stream not its own plays at the level set under a key many applications share:
        // the level the server remembers there may be that stream's.
        bool othersAtTheLevel = false;
        for (AudioStreams::Stream& stream : streams) {
            if (!stream.volumeKnown || !sameLevel(stream.volume, entry.set))
                continue;
            if (!heldBy(entry, stream, run) || held.contains(stream.index)) {
                othersAtTheLevel = othersAtTheLevel || stream.restoreKey == entry.restoreKey;
                continue;
            }
            if (server.setVolume(stream.index, entry.own))
                stream.volume = entry.own;
            if (stop())
                return out;
        }
        if (!entry.restoreKey.isEmpty() && (namesApplication(entry.restoreKey) || !othersAtTheLevel)) {
            const std::optional<double> remembered = server.rememberedVolume(entry.restoreKey);
            if (stop())
                return out;
            // (Also where a run ended between the two writes of the own level into the memory:
            // it then remembers the level just beside it. A memory the server does not list may
            // still hold the level set; only an application's own is written then, never one that
            // other applications' streams start at.)
            if ((!remembered && namesApplication(entry.restoreKey))
                || (remembered && sameLevel(*remembered, entry.set))
                || (remembered && besideOwn(*remembered, entry.own) && !sameLevel(*remembered, entry.own)))
                server.rememberVolume(entry.restoreKey, entry.own);
            if (stop())
                return out;
        }
    }
    out.leftOverDone = true;
    // Unless it still names what was just given back, the file says what is held.
    Recorder record{recordPath, leftOver.isEmpty() ? std::optional(recordOf(held, {})) : std::nullopt};

    QHash<quint32, const AudioStreams::Stream*> present;
    for (const AudioStreams::Stream& stream : streams)
        present.insert(stream.index, &stream);
    // A stream that ended: its application's next stream starts at the own level. (An index of
    // another run of the server, or played by another process, is another stream.)
    for (auto it = held.begin(); it != held.end();) {
        const auto seen = present.constFind(it.key());
        if (seen != present.cend() && (*seen)->pid == it->pid && it->run == run) {
            ++it;
            continue;
        }
        server.rememberVolume(it->restoreKey, it->own);
        if (stop())
            return out;
        it = held.erase(it);
        out.held = held;
        if (stop())
            return out;
    }
    for (const AudioStreams::Stream& stream : streams) {
        const auto owner = owners.constFind(stream.pid);
        const auto current = held.find(stream.index);
        const bool firstSeen = stream.volumeKnown && !seenBefore.contains(run, stream.index);
        if (stream.volumeKnown)
            out.seen.streams.insert(stream.index);
        if (owner == owners.cend()) {
            // Held for an application no longer wanted, or whose process is gone from the list.
            if (current != held.end()) {
                takeUsersLevel(*current, stream);
                // Held on until the server took it back: one that stops answering meanwhile
                // gets it when it answers again.
                if (giveBack(server, stream.index, *current, true))
                    held.erase(current);
                out.held = held;
                if (stop())
                    return out;
            } else if (const HeldStream* from = firstSeen ? holdStartedAt(heldBefore, stream) : nullptr) {
                if (wanted.contains(from->app)) {
                    // Its process may be one of the application's that is not known yet: the
                    // next pass, which knows, holds it (or gives it its level here).
                    out.seen.streams.remove(stream.index);
                } else if (!sameLevel(stream.volume, from->own)) {
                    // It started at a level of a hold of its application that has ended before
                    // a pass saw the stream: it gets the own level the held stream gets back.
                    server.setVolume(stream.index, from->own);
                    if (stop())
                        return out;
                }
            }
            continue;
        }
        if (current == held.end() && !stream.volumeKnown) {
            // Its own level is not known yet: it is looked at again in a moment.
            out.settingUp = true;
            continue;
        }
        const float gain = AppVolumeTap::gainOf(wanted.value(*owner));
        if (current != held.end() && current->app == *owner && current->gain == gain) {
            HeldStream& h = *current;
            const bool changed = h.changes != stream.changes;
            h.changes = stream.changes;
            if (!changed && !h.shown && stream.volumeKnown && !sameLevel(h.set, h.before)
                && sameLevel(stream.volume, h.before)) {
                // Unchanged since, still at the level from before: the set got no answer in time
                // and was not made (yet). Setting the same level again changes nothing where it was.
                server.setVolume(stream.index, h.set);
            } else if (takeUsersLevel(h, stream) || changed) {
                // Changed while held (muted and unmuted, say): the server may have taken the held
                // level into its memory; the own level goes there again, now and a while later.
                h.heldAt = now;
                h.rememberedSettled = false;
                server.rememberVolume(h.restoreKey, h.own);
            } else if (!h.rememberedSettled && now - h.heldAt >= StreamAppVolumeService::memorySettleTime) {
                // A session manager may have taken the held level into its memory after the own
                // level was written there: once that moment is surely past, it is written again.
                if (server.rememberVolume(h.restoreKey, h.own))
                    h.rememberedSettled = true;
            }
            out.held = held;
            if (stop())
                return out;
            continue;
        }
        // The level a stream plays at before it is first limited is its own: the share is taken
        // of it, and it is what the stream gets back.
        HeldStream next;
        next.app = *owner;
        next.gain = gain;
        if (current != held.end()) {
            takeUsersLevel(*current, stream);
            next.own = current->own;
        } else {
            next.own = ownLevelOfNewStream(held, stream);
        }
        next.set = next.own * gain;
        next.before = stream.volume;
        next.restoreKey = stream.restoreKey;
        next.pid = stream.pid;
        next.run = run;
        next.heldAt = now;
        next.changes = stream.changes;
        const std::optional<HeldStream> previous =
            current != held.end() ? std::optional<HeldStream>(*current) : std::nullopt;
        held.insert(stream.index, next);
        record(held);
        if (server.setVolume(stream.index, next.set)) {
            // The server remembers what was just set: it keeps the own level instead.
            server.rememberVolume(next.restoreKey, next.own);
        } else if (!server.answered()) {
            // Whether the server still makes the set when it goes on is not known: the stream
            // stays held, with its own level, and the next pass looks.
        } else if (previous) {
            held.insert(stream.index, *previous);
        } else {
            held.remove(stream.index);
        }
        out.held = held;
        if (stop())
            return out;
    }
    out.held = held;
    record(held);
    return out;
}

} // namespace

QString StreamAppVolumeService::standardRecordPath() {
    return QFileInfo(ModelContainer::defaultStorePath()).absolutePath() + QStringLiteral("/held-volumes.json");
}

QList<StreamAppVolumeService::Recorded> StreamAppVolumeService::readRecord(const QString& path) {
    // Kept small (one entry per held stream): a damaged file is read no further than that, and
    // only levels this service can have set are taken (a held level below the own level, which
    // is at most what a desktop mixer offers).
    constexpr qint64 kMaxBytes = 64 * 1024;
    QList<Recorded> out;
    if (path.isEmpty())
        return out;
    const QFileInfo info(path);
    const ConfinedFolder::Read read = ConfinedFolder(info.absolutePath()).read(info.fileName(), kMaxBytes);
    if (read.status != ConfinedFolder::ReadStatus::ok)
        return out;
    for (const QJsonValue& value : QJsonDocument::fromJson(read.bytes).array()) {
        const QJsonObject o = value.toObject();
        const double own = o.value("own").toDouble(-1);
        const double set = o.value("set").toDouble(-1);
        const double index = o.value("index").toDouble(-1);
        const double pid = o.value("pid").toDouble(0);
        const QString key = o.value("restoreKey").toString();
        const QString run = o.value("run").toString();
        if (!(set >= 0 && set < own && own <= mostOwnLevel) || !(index >= 0 && index <= double(UINT32_MAX))
            || !(pid >= 0 && pid <= double(INT32_MAX)) || key.size() > 512 || run.size() > 512)
            continue;
        out.append({key, quint32(index), own, set, qint32(pid), run});
    }
    return out;
}

StreamAppVolumeService::StreamAppVolumeService(std::shared_ptr<AudioStreams> streams,
                                               std::shared_ptr<LaunchService> launch, Clock& clock, Passes passes,
                                               QString recordPath, QObject* parent)
    : AppVolumeService(parent), m_streams(std::move(streams)), m_launch(std::move(launch)), m_clock(&clock),
      m_passes(passes), m_recordPath(std::move(recordPath)) {
    m_thread.setMaxThreadCount(1);
    m_leftOver = readRecord(m_recordPath);
    QPointer<StreamAppVolumeService> self(this);
    m_streams->setStreamsChanged([self] {
        if (self)
            self->update();
    });
    // The first look: whether a server answers, what plays, and what an earlier run left held.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->update();
        },
        Qt::QueuedConnection);
}

StreamAppVolumeService::~StreamAppVolumeService() {
    // The whole quit, a call under way included, waits for the server at most quitBudget.
    const auto deadline = std::chrono::steady_clock::now() + quitBudget;
    m_streams->finishBy(deadline);
    // A pass that runs stops at its next call to the server.
    *m_quitting = true;
    m_thread.waitForDone();
    if (m_busy && m_passes == Passes::OffThread) {
        // The answer of the last pass never arrives now.
        std::lock_guard lock(m_lastPassMutex);
        if (m_lastPass) {
            m_held = m_lastPass->held;
            if (m_lastPass->leftOverDone)
                m_leftOver.clear();
        }
    }
    // Whatever is still held plays at its own volume again, while the server answers in time
    // (one that did not answer the last call is not waited for); the rest stays in the record.
    for (auto it = m_held.begin(); it != m_held.end() && m_streams->answered();) {
        if (std::chrono::steady_clock::now() >= deadline || !giveBack(*m_streams, it.key(), it.value(), true))
            break;
        it = m_held.erase(it);
    }
    writeRecord(m_recordPath, recordOf(m_held, m_leftOver));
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
    update();
    // A new retry loop replaces the old one; none while nothing is wanted.
    ++m_retryGeneration;
    m_retrying = false;
    if (!m_wanted.isEmpty())
        startRetry();
}

void StreamAppVolumeService::update() {
    m_due = true;
    if (!m_busy)
        startPass();
}

void StreamAppVolumeService::startPass() {
    m_due = false;
    m_busy = true;
    const Clock::Instant now = m_clock->monotonicNow();
    // The processes of the wanted applications: those showing their windows, and those that
    // played a stream at the last look.
    QHash<qint32, QString> owners;
    if (!m_wanted.isEmpty()) {
        for (const RunningApp& app : m_launch->runningApps())
            if (app.pid > 0 && m_wanted.contains(app.bundleID))
                owners.insert(app.pid, app.bundleID);
        for (auto it = m_processApps.cbegin(); it != m_processApps.cend(); ++it)
            if (m_wanted.contains(*it))
                owners.insert(it.key(), *it);
    }
    if (m_passes == Passes::Inline) {
        finishPass(pass(*m_streams, m_wanted, owners, m_held, m_seen, m_leftOver, m_recordPath, now, *m_quitting));
        return;
    }
    // The service waits for the pass before it goes, so the pass may name it.
    m_thread.start([this, wanted = m_wanted, owners, held = m_held, seen = m_seen, leftOver = m_leftOver,
                    path = m_recordPath, now, quitting = m_quitting] {
        PassResult result = pass(*m_streams, wanted, owners, held, seen, leftOver, path, now, *quitting);
        {
            std::lock_guard lock(m_lastPassMutex);
            m_lastPass = result;
        }
        QPointer<StreamAppVolumeService> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, result] {
                if (self)
                    self->finishPass(result);
            },
            Qt::QueuedConnection);
    });
}

void StreamAppVolumeService::finishPass(PassResult result) {
    m_busy = false;
    bool told = false;
    const Server server = result.answered ? Server::found : Server::notFound;
    if (server != m_server) {
        m_server = server;
        told = true;
    }
    if (result.answered) {
        m_held = std::move(result.held);
        m_seen = std::move(result.seen);
        if (result.leftOverDone)
            m_leftOver.clear();
        // Which application each playing process belongs to (asked once per process while it
        // plays); a process of a wanted application not known before is held by one more pass.
        QHash<qint32, QString> apps;
        QSet<QString> playing;
        for (qint32 pid : std::as_const(result.streamPids)) {
            auto known = m_processApps.constFind(pid);
            const QString app = known != m_processApps.cend() ? *known : m_launch->applicationOf(pid);
            apps.insert(pid, app);
            if (!app.isEmpty())
                playing.insert(app);
            if (known == m_processApps.cend() && m_wanted.contains(app))
                m_due = true;
        }
        m_processApps = std::move(apps);
        m_streamPids = std::move(result.streamPids);
        if (playing != m_playing) {
            m_playing = std::move(playing);
            told = true;
        }
        if (result.settingUp)
            lookAgainAfter(settingUpPoll);
        // A held level the server's memory may take a moment after the own level was written.
        const Clock::Instant now = m_clock->monotonicNow();
        for (const HeldStream& held : std::as_const(m_held))
            if (!held.rememberedSettled) {
                const auto left = memorySettleTime - (now - held.heldAt);
                lookAgainAfter(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                        std::chrono::milliseconds(0)));
            }
    } else {
        // No answer: what is held, and each own level, stay as they were for when it answers.
        m_held = std::move(result.held);
    }
    // While no server answers, or what an earlier run left is not given back yet, the server is
    // looked for again soon (nothing else may ask: no workspace need want a volume): one that
    // goes on or starts is noticed, and what is left to give back is given back then.
    if (!result.answered || !m_leftOver.isEmpty())
        lookAgainAfter(serverPoll);
    QPointer<StreamAppVolumeService> self(this);
    if (m_due)
        startPass();
    if (!self)
        return;
    if (told)
        emit soundChanged();
    if (self)
        emit passed();
}

void StreamAppVolumeService::lookAgainAfter(std::chrono::milliseconds delay) {
    const Clock::Instant at = m_clock->monotonicNow() + delay;
    // One look that comes soon enough serves every later need.
    if (m_lookAt && *m_lookAt <= at)
        return;
    m_lookAt = at;
    QPointer<StreamAppVolumeService> self(this);
    Clock* clock = m_clock;
    startMainActorTask(this, [self, clock, delay, at]() -> QCoro::Task<> {
        co_await clock->sleep(delay);
        if (!self)
            co_return;
        if (self->m_lookAt == at)
            self->m_lookAt.reset();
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
