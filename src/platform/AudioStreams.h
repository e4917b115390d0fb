#pragma once

#include <QList>
#include <functional>

namespace zenspan {

// The playing audio streams of the desktop's sound server, each with the process that plays
// it, and their volumes. The Linux backing is PulseAudio (which PipeWire also serves).
class AudioStreams {
public:
    struct Stream {
        quint32 index = 0;
        // The playing process; 0 when the stream does not name one.
        qint32 pid = 0;
        // Its volume now (0...1, the scale setVolume() takes; the average of its channels).
        double volume = 1.0;
        friend bool operator==(const Stream&, const Stream&) = default;
    };

    virtual ~AudioStreams() = default;

    // The streams playing now; empty when no sound server answers.
    virtual QList<Stream> streams() = 0;
    // Sets one stream's volume (0...1, linear), every channel alike. False when it failed.
    virtual bool setVolume(quint32 stream, double volume) = 0;
    // `changed` runs on the GUI thread whenever a stream starts or ends, and when the default
    // output changes.
    virtual void setStreamsChanged(std::function<void()> changed) = 0;
};

} // namespace zenspan
