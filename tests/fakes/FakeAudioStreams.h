#pragma once

#include "platform/AudioStreams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace zenspan {

// The sound server's streams in memory: `playing` is what plays; a volume set on a stream is kept
// (and reported by streams() from then on), and every write is recorded.
class FakeAudioStreams final : public AudioStreams {
public:
    QList<Stream> playing;
    QHash<quint32, double> volumes;
    QList<std::pair<quint32, double>> writes;
    std::function<void()> changed;
    // Restore key -> the volume the server remembers for it.
    QHash<QString, double> remembered;

    QList<Stream> streams() override {
        QList<Stream> out = playing;
        for (Stream& stream : out)
            stream.volume = volumes.value(stream.index, stream.volume);
        return out;
    }
    bool setVolume(quint32 stream, double volume) override {
        writes.append({stream, volume});
        volumes.insert(stream, volume);
        // Like a real server, it remembers what a client set for the stream's application.
        for (const Stream& s : playing)
            if (s.index == stream && !s.restoreKey.isEmpty())
                remembered.insert(s.restoreKey, volume);
        return true;
    }
    bool rememberVolume(const QString& key, double volume) override {
        remembered.insert(key, volume);
        return true;
    }
    void setStreamsChanged(std::function<void()> c) override { changed = std::move(c); }
};

} // namespace zenspan
