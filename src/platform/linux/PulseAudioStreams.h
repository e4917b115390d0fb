#pragma once

#include "platform/AudioStreams.h"

#include <QObject>
#include <QString>
#include <memory>

namespace zenspan {

// The sound server's playing streams over libpulse (PulseAudio, or PipeWire's PulseAudio
// service): a stream is a sink input, its process the "application.process.id" property. The
// client runs on a thread of its own; every call waits for the server's answer at most
// `timeoutMs` (by a timer of its own: a server that is stopped and never answers holds a call no
// longer); calls may come from any thread, one at a time. Connects on first use (and subscribes
// to the server's events then) and again after the server went away.
class PulseAudioStreams final : public QObject, public AudioStreams {
    Q_OBJECT
public:
    // `server`: the server address ("unix:/path"), or empty for the session's default.
    explicit PulseAudioStreams(QString server = {}, int timeoutMs = 1500, QObject* parent = nullptr);
    ~PulseAudioStreams() override;

    std::optional<QList<Stream>> streams() override;
    bool setVolume(quint32 stream, double volume) override;
    bool rememberVolume(const QString& key, double volume) override;
    std::optional<double> rememberedVolume(const QString& key) override;
    bool answered() const override;
    QString serverRun() const override;
    void finishBy(std::chrono::steady_clock::time_point deadline) override;
    void setStreamsChanged(std::function<void()> changed) override;

    // Whether a server answers now.
    bool isConnected();

private:
    struct Client;
    std::unique_ptr<Client> d;
    std::function<void()> m_changed;
};

} // namespace zenspan
