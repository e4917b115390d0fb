#pragma once

#include "platform/AudioStreams.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace zenspan {

// The sound server's streams in memory: `playing` is what plays; a volume set on a stream is kept
// (and reported by streams() from then on), and every write is recorded. While `answering` is
// false it is a server that does not answer: every call fails and changes nothing.
class FakeAudioStreams final : public AudioStreams {
public:
    QList<Stream> playing;
    QHash<quint32, double> volumes;
    QList<std::pair<quint32, double>> writes;
    std::function<void()> changed;
    // Restore key -> the volume the server remembers for it.
    QHash<QString, double> remembered;
    bool answering = true;
    // When not negative: how many more calls are answered before it stops answering.
    int answersLeft = -1;
    // The server's run: another one after it started again.
    QString run = QStringLiteral("run 1");
    int calls = 0;

    std::optional<QList<Stream>> streams() override {
        if (!call())
            return std::nullopt;
        QList<Stream> out = playing;
        for (Stream& stream : out)
            stream.volume = volumes.value(stream.index, stream.volume);
        return out;
    }
    bool setVolume(quint32 stream, double volume) override {
        if (!call())
            return false;
        writes.append({stream, volume});
        volumes.insert(stream, volume);
        // Like a real server, it remembers what a client set for the stream's application.
        for (const Stream& s : playing)
            if (s.index == stream && !s.restoreKey.isEmpty())
                remembered.insert(s.restoreKey, volume);
        return true;
    }
    bool rememberVolume(const QString& key, double volume) override {
        if (!call())
            return false;
        remembered.insert(key, volume);
        return true;
    }
    std::optional<double> rememberedVolume(const QString& key) override {
        if (!call() || !remembered.contains(key))
            return std::nullopt;
        return remembered.value(key);
    }
    bool answered() const override { return answering; }
    QString serverRun() const override { return run; }
    void setStreamsChanged(std::function<void()> c) override { changed = std::move(c); }

private:
    bool call() {
        ++calls;
        if (answersLeft == 0)
            answering = false;
        if (answersLeft >= 0)
            --answersLeft;
        return answering;
    }
};

} // namespace zenspan
