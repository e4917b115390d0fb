#include "platform/linux/PulseAudioStreams.h"

#include <QMetaObject>
#include <QPointer>
#include <pulse/ext-stream-restore.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace zenspan {

struct PulseAudioStreams::Client {
    QString server;
    int timeoutMs = 2000;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    QPointer<PulseAudioStreams> owner;
    // One call at a time, from whichever thread makes it.
    std::mutex calls;
    // Whether the last call had the server's answer.
    std::atomic<bool> answered{true};
    // Whether the context got ready (touched on the loop's thread, or with the loop locked).
    bool wasReady = false;
    // The run of the server this connection reached (set while connecting, under `calls`).
    QString run;
    mutable std::mutex runMutex;
    // No wait goes past this time (steady clock, nanoseconds).
    std::atomic<qint64> finishByNs{std::numeric_limits<qint64>::max()};
    // Stream index -> how many changes the server told of since the stream was first seen
    // (touched on the loop's thread, or with the loop locked).
    QHash<quint32, quint64> changeCounts;

    ~Client() { disconnect(); }

    void disconnect() {
        if (loop)
            pa_threaded_mainloop_stop(loop);
        changeCounts.clear();
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        if (loop) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }

    static void onState(pa_context* context, void* data) {
        auto* self = static_cast<Client*>(data);
        pa_threaded_mainloop_signal(self->loop, 0);
        // A server that was there went away: whoever listens looks again (and finds none).
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            self->wasReady = true;
        } else if (!PA_CONTEXT_IS_GOOD(state) && self->wasReady) {
            self->wasReady = false;
            self->tellChanged();
        }
    }

    // On the client's thread: hands the news to the GUI thread.
    void tellChanged() {
        QPointer<PulseAudioStreams> to = owner;
        if (!to)
            return;
        QMetaObject::invokeMethod(
            to.data(),
            [to] {
                if (to && to->m_changed)
                    to->m_changed();
            },
            Qt::QueuedConnection);
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index, void* data) {
        auto* self = static_cast<Client*>(data);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool stream = facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT;
        const bool outputChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER;
        if (!stream && !outputChanged)
            return;
        if (stream) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE)
                self->changeCounts.remove(index);
            else if (kind == PA_SUBSCRIPTION_EVENT_CHANGE)
                ++self->changeCounts[index];
        }
        self->tellChanged();
    }

    // A deadline on the loop: it wakes a waiting caller when the time is up, also while the
    // server never answers (a stopped server wakes nothing), and soon after finishBy() moved the
    // end closer. Made and freed with the loop locked.
    struct Deadline {
        static constexpr pa_usec_t kLook = 100 * PA_USEC_PER_MSEC; // how often finishBy is looked at
        Client* client;
        pa_time_event* event = nullptr;
        pa_usec_t end = 0;
        bool passed = false;
        Deadline(Client* client, int timeoutMs)
            : client(client), end(pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC) {
            passed = pastEnd();
            if (!passed)
                event = pa_context_rttime_new(client->context, nextLook(), &Deadline::fire, this);
            // Without a timer the caller could wait for ever: count the time as passed.
            passed = passed || event == nullptr;
        }
        ~Deadline() {
            if (event)
                pa_threaded_mainloop_get_api(client->loop)->time_free(event);
        }
        bool pastEnd() const {
            const qint64 finish = client->finishByNs;
            const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            return pa_rtclock_now() >= end || now >= finish;
        }
        pa_usec_t nextLook() const { return std::min(end, pa_rtclock_now() + kLook); }
        static void fire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* self = static_cast<Deadline*>(data);
            if (!self->pastEnd()) {
                pa_context_rttime_restart(self->client->context, self->event, self->nextLook());
                return;
            }
            self->passed = true;
            pa_threaded_mainloop_signal(self->client->loop, 0);
        }
    };

    // Waits (the loop locked) until `op` is done or the time is up. Unrefs `op`.
    bool wait(pa_operation* op) {
        if (!op) {
            answered = pa_context_get_state(context) == PA_CONTEXT_READY;
            return false;
        }
        Deadline deadline(this, timeoutMs);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.passed)
            // Every answer, every change of the connection and the deadline signal the loop.
            pa_threaded_mainloop_wait(loop);
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            pa_operation_cancel(op);
            pa_operation_unref(op);
            answered = false;
            return false;
        }
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        answered = done || pa_context_get_state(context) == PA_CONTEXT_READY;
        return done;
    }

    // The answer of a call that succeeds or fails.
    struct Success {
        Client* client;
        bool ok = false;
    };
    static void succeeded(pa_context*, int success, void* data) {
        auto* s = static_cast<Success*>(data);
        s->ok = success != 0;
        pa_threaded_mainloop_signal(s->client->loop, 0);
    }
    // Waits (the loop locked) for `op`, which answers into `answer`, then unlocks the loop.
    bool waitForSuccess(pa_operation* op, const Success& answer) {
        const bool done = wait(op);
        pa_threaded_mainloop_unlock(loop);
        return done && answer.ok;
    }

    // Connected, with the loop locked on success (the caller unlocks).
    bool ensureConnected() {
        const bool connected = connect();
        if (!connected)
            answered = false;
        return connected;
    }

    bool connect() {
        if (loop && context) {
            pa_threaded_mainloop_lock(loop);
            if (pa_context_get_state(context) == PA_CONTEXT_READY)
                return true;
            pa_threaded_mainloop_unlock(loop);
            disconnect();
        }
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zenspan");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "zenspan");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Zenspan", props);
        pa_proplist_free(props);
        if (!context) {
            disconnect();
            return false;
        }
        pa_context_set_state_callback(context, &Client::onState, this);
        const QByteArray address = server.toUtf8();
        if (pa_context_connect(context, server.isEmpty() ? nullptr : address.constData(), PA_CONTEXT_NOAUTOSPAWN,
                               nullptr)
                < 0
            || pa_threaded_mainloop_start(loop) < 0) {
            disconnect();
            return false;
        }
        pa_threaded_mainloop_lock(loop);
        bool ready = false;
        {
            // A server that accepted the connection but does not go on (stopped) never gets it
            // ready: the deadline ends the wait. (The deadline goes before the loop does.)
            Deadline deadline(this, timeoutMs);
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(context);
                if (state == PA_CONTEXT_READY) {
                    ready = true;
                    break;
                }
                if (!PA_CONTEXT_IS_GOOD(state) || deadline.passed)
                    break;
                pa_threaded_mainloop_wait(loop);
            }
        }
        pa_context_set_subscribe_callback(context, &Client::onEvent, this);
        pa_operation* op = !ready ? nullptr
                                  : pa_context_subscribe(
                                        context,
                                        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER),
                                        [](pa_context*, int, void* data) {
                                            pa_threaded_mainloop_signal(static_cast<Client*>(data)->loop, 0);
                                        },
                                        this);
        // A server that does not answer the subscription does not answer the call after it
        // either: the connection is made anew (and subscribed) next time.
        if (!ready || (!wait(op) && !answered) || !readRun()) {
            pa_threaded_mainloop_unlock(loop);
            disconnect();
            return false;
        }
        return true;
    }

    // Which run of the server this connection reached: its name, version and the random cookie
    // it draws at each start. (The loop locked.)
    bool readRun() {
        struct Info {
            Client* client;
            QString run;
        } info{this, {}};
        pa_operation* op = pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* i, void* data) {
                auto* in = static_cast<Info*>(data);
                if (i)
                    in->run = QStringLiteral("%1 %2 %3")
                                  .arg(QString::fromUtf8(i->server_name ? i->server_name : ""),
                                       QString::fromUtf8(i->server_version ? i->server_version : ""),
                                       QString::number(i->cookie, 16));
                pa_threaded_mainloop_signal(in->client->loop, 0);
            },
            &info);
        if (!wait(op) || info.run.isEmpty())
            return false;
        std::lock_guard lock(runMutex);
        run = info.run;
        return true;
    }
};

PulseAudioStreams::PulseAudioStreams(QString server, int timeoutMs, QObject* parent)
    : QObject(parent), d(std::make_unique<Client>()) {
    d->server = std::move(server);
    d->timeoutMs = timeoutMs;
    d->owner = this;
}

PulseAudioStreams::~PulseAudioStreams() = default;

namespace {

// The name the server's stream memory keeps a stream's volume under: the one it reports, else the
// one it derives from the stream's properties (role, then application id, application name,
// media name).
QString restoreKeyOf(const pa_proplist* props) {
    if (const char* id = pa_proplist_gets(props, "module-stream-restore.id"))
        return QString::fromUtf8(id);
    static const std::pair<const char*, const char*> by[] = {{PA_PROP_MEDIA_ROLE, "media-role"},
                                                             {PA_PROP_APPLICATION_ID, "application-id"},
                                                             {PA_PROP_APPLICATION_NAME, "application-name"},
                                                             {PA_PROP_MEDIA_NAME, "media-name"}};
    for (const auto& [property, kind] : by)
        if (const char* value = pa_proplist_gets(props, property); value && *value)
            return QStringLiteral("sink-input-by-%1:%2").arg(QLatin1String(kind), QString::fromUtf8(value));
    return {};
}

pa_volume_t serverVolume(double volume) {
    const double top = double(PA_VOLUME_MAX) / double(PA_VOLUME_NORM);
    const double level = std::isfinite(volume) ? std::clamp(volume, 0.0, top) : 0.0;
    return pa_volume_t(std::lround(level * PA_VOLUME_NORM));
}

} // namespace

bool PulseAudioStreams::isConnected() {
    std::lock_guard lock(d->calls);
    if (!d->ensureConnected())
        return false;
    pa_threaded_mainloop_unlock(d->loop);
    return true;
}

std::optional<QList<AudioStreams::Stream>> PulseAudioStreams::streams() {
    struct Listing {
        Client* client;
        QList<Stream> streams;
    } listing{d.get(), {}};
    std::lock_guard lock(d->calls);
    if (!d->ensureConnected())
        return std::nullopt;
    pa_operation* op = pa_context_get_sink_input_info_list(
        d->context,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
            auto* l = static_cast<Listing*>(data);
            if (eol || !info) {
                pa_threaded_mainloop_signal(l->client->loop, 0);
                return;
            }
            Stream stream;
            stream.index = info->index;
            if (const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID)) {
                bool ok = false;
                const qint32 value = QByteArray(pid).toInt(&ok);
                stream.pid = ok && value > 0 ? value : 0;
            }
            stream.volume = double(pa_cvolume_avg(&info->volume)) / double(PA_VOLUME_NORM);
            stream.volumeKnown = !(info->corked && pa_cvolume_max(&info->volume) == PA_VOLUME_MUTED);
            stream.restoreKey = restoreKeyOf(info->proplist);
            stream.changes = l->client->changeCounts.value(info->index);
            l->streams.append(stream);
        },
        &listing);
    const bool done = d->wait(op);
    pa_threaded_mainloop_unlock(d->loop);
    if (!done)
        return std::nullopt;
    return listing.streams;
}

bool PulseAudioStreams::setVolume(quint32 stream, double volume) {
    std::lock_guard lock(d->calls);
    if (!d->ensureConnected())
        return false;
    Client::Success result{d.get()};
    // The channel count of the stream first, so every channel is set alike.
    struct Channels {
        Client* client;
        int channels = 0;
    } channels{d.get()};
    pa_operation* info = pa_context_get_sink_input_info(
        d->context, stream,
        [](pa_context*, const pa_sink_input_info* i, int eol, void* data) {
            auto* c = static_cast<Channels*>(data);
            if (!eol && i)
                c->channels = i->channel_map.channels;
            pa_threaded_mainloop_signal(c->client->loop, 0);
        },
        &channels);
    if (!d->wait(info) || channels.channels <= 0) {
        pa_threaded_mainloop_unlock(d->loop);
        return false;
    }
    pa_cvolume cvolume;
    pa_cvolume_set(&cvolume, unsigned(channels.channels), serverVolume(volume));
    return d->waitForSuccess(
        pa_context_set_sink_input_volume(d->context, stream, &cvolume, &Client::succeeded, &result), result);
}

namespace {

// What the server remembers under one name.
struct RememberedEntry {
    pa_threaded_mainloop* loop = nullptr;
    QByteArray name;
    bool found = false;
    bool failed = false; // the server has no such memory (the extension missing)
    pa_channel_map map{};
    double volume = 1;
    QByteArray device;
    bool hasDevice = false;
    int mute = 0;
};

void readEntryInto(pa_context*, const pa_ext_stream_restore_info* info, int eol, void* data) {
    auto* e = static_cast<RememberedEntry*>(data);
    if (eol) {
        e->failed = eol < 0;
        pa_threaded_mainloop_signal(e->loop, 0);
        return;
    }
    if (!info || !info->name || e->name != info->name)
        return;
    e->found = true;
    e->map = info->channel_map;
    e->volume = double(pa_cvolume_avg(&info->volume)) / double(PA_VOLUME_NORM);
    e->hasDevice = info->device != nullptr;
    e->device = info->device ? QByteArray(info->device) : QByteArray();
    e->mute = info->mute;
}

} // namespace

std::optional<double> PulseAudioStreams::rememberedVolume(const QString& key) {
    if (key.isEmpty())
        return std::nullopt;
    std::lock_guard lock(d->calls);
    if (!d->ensureConnected())
        return std::nullopt;
    RememberedEntry entry{d->loop, key.toUtf8()};
    const bool listed = d->wait(pa_ext_stream_restore_read(d->context, &readEntryInto, &entry));
    pa_threaded_mainloop_unlock(d->loop);
    return listed && !entry.failed && entry.found ? std::optional<double>(entry.volume) : std::nullopt;
}

bool PulseAudioStreams::answered() const { return d->answered; }

QString PulseAudioStreams::serverRun() const {
    std::lock_guard lock(d->runMutex);
    return d->run;
}

void PulseAudioStreams::finishBy(std::chrono::steady_clock::time_point deadline) {
    d->finishByNs = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
}

bool PulseAudioStreams::rememberVolume(const QString& key, double volume) {
    if (key.isEmpty())
        return true;
    std::lock_guard lock(d->calls);
    if (!d->ensureConnected())
        return false;
    // What the server remembers under the key now: only its volume changes.
    RememberedEntry entry{d->loop, key.toUtf8()};
    pa_operation* read = pa_ext_stream_restore_read(d->context, &readEntryInto, &entry);
    // A server without the memory (the extension missing) remembers nothing to give back.
    const bool listed = d->wait(read);
    if (!listed || entry.failed) {
        pa_threaded_mainloop_unlock(d->loop);
        return listed;
    }
    // Not listed (PipeWire lists only what its session manager published): written anew.
    if (!entry.found || !pa_channel_map_valid(&entry.map))
        pa_channel_map_init_stereo(&entry.map);
    pa_ext_stream_restore_info info{};
    info.name = entry.name.constData();
    info.channel_map = entry.map;
    info.device = entry.hasDevice ? entry.device.constData() : nullptr;
    info.mute = entry.mute;
    const auto write = [&](double level) {
        pa_cvolume_set(&info.volume, entry.map.channels, serverVolume(level));
        Client::Success result{d.get()};
        const bool written =
            d->wait(pa_ext_stream_restore_write(d->context, PA_UPDATE_REPLACE, &info, 1, 0, &Client::succeeded, &result));
        return written && result.ok;
    };
    // PipeWire's service takes a write of the entry it already lists as no change and passes
    // nothing on, while its session manager keeps a memory of its own, which also takes every
    // volume a playing stream is set to (the held level). A level just beside it first makes
    // the write of the own level a change that reaches that memory.
    if (entry.found && !write(volume >= 0.01 ? volume - 0.01 : volume + 0.01)) {
        pa_threaded_mainloop_unlock(d->loop);
        return false;
    }
    const bool written = write(volume);
    pa_threaded_mainloop_unlock(d->loop);
    return written;
}

void PulseAudioStreams::setStreamsChanged(std::function<void()> changed) {
    // The first call that connects subscribes to the events.
    m_changed = std::move(changed);
}

} // namespace zenspan
