#include "platform/linux/PulseAudioStreams.h"

#include <QMetaObject>
#include <QPointer>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zenspan {

struct PulseAudioStreams::Client {
    QString server;
    int timeoutMs = 2000;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    QPointer<PulseAudioStreams> owner;

    ~Client() { disconnect(); }

    void disconnect() {
        if (loop)
            pa_threaded_mainloop_stop(loop);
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

    static void onState(pa_context*, void* data) {
        pa_threaded_mainloop_signal(static_cast<Client*>(data)->loop, 0);
    }

    static void onEvent(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
        auto* self = static_cast<Client*>(data);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool streamCameOrWent = facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT
                                      && (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE);
        const bool outputChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER;
        if (!streamCameOrWent && !outputChanged)
            return;
        // On the client's thread: hand the news to the GUI thread.
        QPointer<PulseAudioStreams> owner = self->owner;
        if (!owner)
            return;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner] {
                if (owner && owner->m_changed)
                    owner->m_changed();
            },
            Qt::QueuedConnection);
    }

    // Waits (the loop locked) until `op` is done or the time is up. Unrefs `op`.
    bool wait(pa_operation* op) {
        if (!op)
            return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
            if (std::chrono::steady_clock::now() >= limit) {
                pa_operation_cancel(op);
                pa_operation_unref(op);
                return false;
            }
            // Every answer and every change of the connection signals the loop.
            pa_threaded_mainloop_wait(loop);
        }
        const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        pa_operation_unref(op);
        return done;
    }

    // Connected, with the loop locked on success (the caller unlocks).
    bool ensureConnected() {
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
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() >= limit) {
                pa_threaded_mainloop_unlock(loop);
                disconnect();
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
        pa_context_set_subscribe_callback(context, &Client::onEvent, this);
        pa_operation* op = pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SERVER),
            [](pa_context*, int, void* data) { pa_threaded_mainloop_signal(static_cast<Client*>(data)->loop, 0); },
            this);
        wait(op);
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

bool PulseAudioStreams::isConnected() {
    if (!d->ensureConnected())
        return false;
    pa_threaded_mainloop_unlock(d->loop);
    return true;
}

QList<AudioStreams::Stream> PulseAudioStreams::streams() {
    struct Listing {
        Client* client;
        QList<Stream> streams;
    } listing{d.get(), {}};
    if (!d->ensureConnected())
        return {};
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
            l->streams.append(stream);
        },
        &listing);
    const bool done = d->wait(op);
    pa_threaded_mainloop_unlock(d->loop);
    return done ? listing.streams : QList<Stream>();
}

bool PulseAudioStreams::setVolume(quint32 stream, double volume) {
    if (!d->ensureConnected())
        return false;
    struct Result {
        Client* client;
        bool ok = false;
    } result{d.get()};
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
    const double clamped = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 0.0;
    pa_cvolume cvolume;
    pa_cvolume_set(&cvolume, unsigned(channels.channels), pa_volume_t(std::lround(clamped * PA_VOLUME_NORM)));
    pa_operation* op = pa_context_set_sink_input_volume(
        d->context, stream, &cvolume,
        [](pa_context*, int success, void* data) {
            auto* r = static_cast<Result*>(data);
            r->ok = success != 0;
            pa_threaded_mainloop_signal(r->client->loop, 0);
        },
        &result);
    const bool done = d->wait(op);
    pa_threaded_mainloop_unlock(d->loop);
    return done && result.ok;
}

void PulseAudioStreams::setStreamsChanged(std::function<void()> changed) {
    m_changed = std::move(changed);
    // Connecting subscribes to the events.
    isConnected();
}

} // namespace zenspan
