#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace zenspan {

// The playing audio streams of the desktop's sound server, each with the process that plays
// it, and their volumes. The Linux backing is PulseAudio (which PipeWire also serves).
class AudioStreams {
public:
    struct Stream {
        quint32 index = 0;
        // The playing process; 0 when the stream does not name one.
        qint32 pid = 0;
        // Its volume now (1 is the normal level, above it amplified; the scale setVolume() takes;
        // the average of its channels).
        double volume = 1.0;
        // The name under which the server remembers the volume of the stream's application for its
        // next streams; empty when it names none.
        QString restoreKey;
        // False while the server is still setting the stream up and `volume` is not its level yet
        // (PipeWire lists a starting stream paused at 0 before it gives it the remembered level).
        bool volumeKnown = true;
        // How often the server told of a change of the stream (its volume, its mute, ...) since
        // this client first saw it: a different count in a later listing means it was changed
        // in between, by anyone.
        quint64 changes = 0;
        friend bool operator==(const Stream&, const Stream&) = default;
    };

    virtual ~AudioStreams() = default;

    // The streams playing now; none when no sound server answered (an empty list is a server
    // that answered with no streams).
    virtual std::optional<QList<Stream>> streams() = 0;
    // Sets one stream's volume (linear, 1 the normal level), every channel alike. False when it failed.
    virtual bool setVolume(quint32 stream, double volume) = 0;
    // Sets the volume the server remembers under `key` (a stream's restoreKey), the one it gives
    // that application's next stream, keeping the rest of what it remembers there. True when it
    // was written or nothing is remembered under the key.
    virtual bool rememberVolume(const QString& key, double volume) = 0;
    // The volume the server remembers under `key`; none when it remembers none there (or did
    // not answer: see answered()).
    virtual std::optional<double> rememberedVolume(const QString& key) = 0;
    // Which run of the server the last call reached: the server started again has another one,
    // and its stream indexes name other streams. Empty when not known.
    virtual QString serverRun() const = 0;
    // From now on no call waits past `deadline`, the one under way neither (for a quit that must
    // not wait long for a server that stopped answering).
    virtual void finishBy(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
    // Whether the server answered the last call (false after one that got no answer in time, or
    // found no server).
    virtual bool answered() const = 0;
    // Every call but setStreamsChanged() may wait for the server: call them off the GUI thread.
    // `changed` runs on the GUI thread whenever a stream starts, changes or ends, and when the
    // default output changes.
    virtual void setStreamsChanged(std::function<void()> changed) = 0;
};

} // namespace zenspan
