// Per-application volume: the pure render step, and the service over the sound server's
// streams (a fake server here; the PulseAudio test runs a real one).

#include "RecordingLaunchService.h"
#include "fakes/FakeAudioStreams.h"
#include "fakes/FakePlatformWorkspace.h"
#include "services/AppVolumeTap.h"
#include "services/StreamAppVolumeService.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace zenspan;
using namespace std::chrono_literals;

TEST(AppVolumeTap, RenderCopiesMatchingChannelsAtTheGainAndSilencesTheRest) {
    // Input: one stereo buffer of 3 frames. Output: a stereo buffer of 4 frames, a buffer
    // without data, and a mono buffer (output channel 2: no input channel of that number).
    std::vector<float> in{1, -1, 0.5f, -0.5f, 0.25f, -0.25f};
    std::vector<float> outA(8, 9.0f), outC(2, 9.0f);
    const AudioBuffer input[] = {{2, in.data(), in.size() * 4}};
    AudioBuffer output[] = {{2, outA.data(), outA.size() * 4}, {2, nullptr, 64}, {1, outC.data(), outC.size() * 4}};
    AppVolumeTap::render(input, output, 0.5f);
    EXPECT_EQ(outA, (std::vector<float>{0.5f, -0.5f, 0.25f, -0.25f, 0.125f, -0.125f, 0, 0}));
    EXPECT_EQ(outC, (std::vector<float>{0, 0}));
}

TEST(AppVolumeTap, RenderIsBoundedByEveryBufferAndGuardsZeroChannels) {
    std::vector<float> in{1, 1, 1, 1};
    std::vector<float> out(16, 9.0f);
    // The output buffer says 2 frames although it holds more: nothing beyond them is written.
    AudioBuffer output[] = {{2, out.data(), 4 * 4}};
    const AudioBuffer input[] = {{2, in.data(), in.size() * 4}};
    AppVolumeTap::render(input, output, 2.0f); // gain clamped to 1
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(out[4], 9.0f);
    // Zero input channels: silence, no division by zero; a second input buffer of 0 channels is skipped.
    const AudioBuffer silent[] = {{0, in.data(), in.size() * 4}};
    AppVolumeTap::render(silent, output, 1.0f);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{0, 0, 0, 0}));
    // An output buffer of 0 channels is left alone after zeroing.
    AudioBuffer noChannels[] = {{0, out.data(), 8}};
    AppVolumeTap::render(input, noChannels, 1.0f);
    EXPECT_EQ(AppVolumeTap::gainOf(-0.2), 0.0f);
    EXPECT_EQ(AppVolumeTap::gainOf(std::nan("")), 0.0f);
    EXPECT_FLOAT_EQ(AppVolumeTap::gainOf(0.998), 0.998f);
}

namespace {

struct VolumeService : ::testing::Test {
    std::shared_ptr<FakeAudioStreams> streams = std::make_shared<FakeAudioStreams>();
    std::shared_ptr<RecordingLaunchService> apps = std::make_shared<RecordingLaunchService>();
    ManualClock clock;
    StreamAppVolumeService service{streams, apps, clock, StreamAppVolumeService::Passes::Inline};
    void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(VolumeService, EveryStreamOfTheAppsProcessesPlaysAtItsVolume) {
    apps->running = {{10, "player", "Player", false}, {11, "player", "Player", false}, {20, "other", "Other", false}};
    streams->playing = {{1, 10}, {2, 11}, {3, 20}, {4, 0}};
    service.apply({{"player", 0.3}, {"full", 0.999}, {"other", 1.0}});
    EXPECT_EQ(service.wanted().keys(), QStringList{"player"});
    EXPECT_NEAR(streams->volumes.value(1), 0.3, 1e-6);
    EXPECT_NEAR(streams->volumes.value(2), 0.3, 1e-6);
    EXPECT_FALSE(streams->volumes.contains(3));
    EXPECT_FALSE(streams->volumes.contains(4));
    EXPECT_TRUE(service.isRetrying());

    // A stream that starts later is caught when the server tells.
    streams->writes.clear();
    streams->playing.append({5, 11});
    ASSERT_TRUE(streams->changed);
    streams->changed();
    EXPECT_EQ(streams->writes.size(), 1); // the held streams are not written again
    EXPECT_NEAR(streams->volumes.value(5), 0.3, 1e-6);

    // An empty map puts every stream back and ends the retries.
    service.apply({});
    for (quint32 s : {1u, 2u, 5u})
        EXPECT_EQ(streams->volumes.value(s), 1.0) << s;
    EXPECT_TRUE(service.limitedStreams().isEmpty());
    EXPECT_FALSE(service.isRetrying());
}

// A stream the user had turned down plays at the share of its own level, and gets that level
// back (not full volume) when the workspace's volume is turned off, also after a change of the
// share while it was held.
TEST_F(VolumeService, AStreamGetsItsOwnLevelBack) {
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 0.6}};
    service.apply({{"player", 0.5}});
    EXPECT_NEAR(streams->volumes.value(1), 0.3, 1e-6);
    service.apply({{"player", 0.25}});
    EXPECT_NEAR(streams->volumes.value(1), 0.15, 1e-6);
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    // Limited again later: its own level is read anew.
    streams->volumes.insert(1, 0.8);
    service.apply({{"player", 0.5}});
    EXPECT_NEAR(streams->volumes.value(1), 0.4, 1e-6);
}

// The server remembers a volume per application and gives it to the application's next stream:
// what it remembers stays the own level while a stream is held and after a held stream ended, so
// the next stream is held at the share of the user's level, round after round; a level above
// 100 % is the own level as it is.
TEST_F(VolumeService, TheServerKeepsRememberingTheOwnLevel) {
    const QString key = "sink-input-by-application-name:player";
    streams->remembered.insert(key, 1.2);
    for (quint32 round = 1; round <= 3; ++round) {
        const qint32 pid = qint32(10 + round);
        apps->running = {{pid, "player", "Player", false}};
        // The application starts again: its stream starts at what the server remembers.
        streams->playing = {{round, pid, streams->remembered.value(key), key}};
        service.apply({{"player", 0.5}});
        EXPECT_NEAR(streams->volumes.value(round), 0.6, 1e-6) << round;
        EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6) << round;
        // It quits while held.
        streams->playing.clear();
        apps->running.clear();
        streams->changed();
        EXPECT_TRUE(service.limitedStreams().isEmpty());
        EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6) << round;
    }
    // Given back while playing, it plays at its own level and the server remembers that.
    apps->running = {{20, "player", "Player", false}};
    streams->playing = {{9, 20, 1.2, key}};
    service.apply({{"player", 0.25}});
    EXPECT_NEAR(streams->volumes.value(9), 0.3, 1e-6);
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(9), 1.2, 1e-6);
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);
}

// A session manager may take the held level into its memory a moment after the own level was
// written there (PipeWire's does): the own level is written once more on a look a while later,
// and only once.
TEST_F(VolumeService, TheOwnLevelIsRememberedAgainAfterALateSaveOfTheHeldLevel) {
    const QString key = "sink-input-by-application-name:player";
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, key}};
    service.apply({{"player", 0.5}});
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);
    streams->remembered.insert(key, 0.6); // the late save
    clock.advance(StreamAppVolumeService::retryInterval);
    settle();
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);
    streams->remembered.insert(key, 0.6);
    clock.advance(StreamAppVolumeService::retryInterval);
    settle();
    EXPECT_NEAR(streams->remembered.value(key), 0.6, 1e-6);
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
}

// A stream the server is still setting up (listed paused at 0 before it has its remembered
// level) is not taken at that level: it is held at the share of the level it gets a moment later.
TEST_F(VolumeService, AStreamStillBeingSetUpIsHeldOnceItHasItsLevel) {
    const QString key = "sink-input-by-application-name:player";
    streams->remembered.insert(key, 1.2);
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 0.0, key, false}};
    service.apply({{"player", 0.5}});
    EXPECT_TRUE(service.limitedStreams().isEmpty());
    EXPECT_TRUE(streams->writes.isEmpty());
    streams->playing = {{1, 10, 1.2, key, true}};
    clock.advance(StreamAppVolumeService::settingUpPoll);
    settle();
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);
}

// A second stream of a held application starts at what the server remembers, which may for a
// moment be a level of this service's (the held level a session manager saved late, or the level
// a write of the memory passes through): it is held at the share of the user's own level, not of
// that, and gets the user's level back; also when the hold ends before any look saw the stream.
// A level of its own is its own.
TEST_F(VolumeService, ASecondStreamThatStartsAtALevelOfTheHoldsIsHeldAtTheUsersLevel) {
    const QString key = "sink-input-by-application-name:player";
    const struct {
        double startsAt, held, givenBack;
    } cases[] = {{0.6, 0.6, 1.2}, {1.19, 0.6, 1.2}, {1.21, 0.6, 1.2}, {0.9, 0.45, 0.9}};
    for (const bool seenWhileHeld : {true, false}) {
        for (const auto& c : cases) {
            apps->running = {{10, "player", "Player", false}};
            streams->playing = {{1, 10, 1.2, key}};
            service.apply({{"player", 0.5}});
            ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
            streams->playing.append({2, 10, c.startsAt, key});
            if (seenWhileHeld) {
                streams->changed();
                EXPECT_NEAR(streams->volumes.value(2), c.held, 1e-6) << c.startsAt;
            }
            service.apply({});
            EXPECT_NEAR(streams->volumes.value(1), 1.2, 1e-6) << c.startsAt;
            EXPECT_NEAR(streams->volumes.value(2, c.startsAt), c.givenBack, 1e-6)
                << c.startsAt << (seenWhileHeld ? "" : ", first seen after the hold ended");
            streams->volumes.clear();
        }
    }
}

TEST_F(VolumeService, TheRetryFindsProcessesThatStartedAndForgetsThoseThatEnded) {
    service.apply({{"player", 0.0}});
    settle();
    EXPECT_TRUE(streams->volumes.isEmpty()); // not running yet
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{7, 10}};
    clock.advance(4s);
    settle();
    EXPECT_TRUE(streams->volumes.isEmpty());
    clock.advance(1s);
    settle();
    EXPECT_EQ(streams->volumes.value(7, -1), 0.0);
    // The stream ends: forgotten at the next look.
    streams->playing.clear();
    clock.advance(5s);
    settle();
    EXPECT_TRUE(service.limitedStreams().isEmpty());
    // A changed volume is written again; a lowered set releases what left it.
    streams->playing = {{8, 10}};
    service.apply({{"player", 0.5}});
    EXPECT_EQ(streams->volumes.value(8), 0.5);
    service.apply({{"someone", 0.5}});
    EXPECT_EQ(streams->volumes.value(8), 1.0);
}

// Every process the launch service calls the application's plays at its volume, also one without
// a window (a second copy, a helper, or the app before its window shows), from its first stream;
// the service also knows which applications play sound, without the caller asking the server.
TEST_F(VolumeService, ProcessesWithoutAWindowAreHeldAndPlayingAppsAreKnown) {
    QSignalSpy told(&service, &AppVolumeService::soundChanged);
    apps->running = {{10, "player", "Player", false}};
    apps->processes = {{11, "player"}, {30, "other"}};
    streams->playing = {{1, 10}, {2, 11}, {3, 30}};
    settle();
    EXPECT_EQ(service.server(), AppVolumeService::Server::found);
    EXPECT_TRUE(service.playsSound("player"));
    EXPECT_TRUE(service.playsSound("other"));
    EXPECT_FALSE(service.playsSound("editor"));
    EXPECT_GE(told.count(), 1);
    EXPECT_TRUE(streams->writes.isEmpty());

    service.apply({{"player", 0.3}});
    EXPECT_NEAR(streams->volumes.value(1), 0.3, 1e-6);
    EXPECT_NEAR(streams->volumes.value(2), 0.3, 1e-6);
    EXPECT_FALSE(streams->volumes.contains(3));
    // A process that starts playing later, before any window of its own.
    apps->processes.insert(12, "player");
    streams->playing.append({4, 12});
    streams->changed();
    EXPECT_NEAR(streams->volumes.value(4), 0.3, 1e-6);
    EXPECT_EQ(service.limitedStreams().size(), 3);

    // The other app stops playing.
    streams->playing.removeIf([](const AudioStreams::Stream& s) { return s.pid == 30; });
    streams->changed();
    EXPECT_FALSE(service.playsSound("other"));
}

// A server that does not answer changes nothing of what is held: the listing that fails is not
// "no streams", so the held stream is not forgotten and its held level never becomes its own.
TEST_F(VolumeService, AServerThatDoesNotAnswerKeepsWhatIsHeldAndTheOwnLevels) {
    const QString key = "sink-input-by-application-name:player";
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, key}};
    streams->remembered.insert(key, 1.2);
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);

    streams->answering = false;
    for (int look = 0; look < 3; ++look) {
        clock.advance(StreamAppVolumeService::retryInterval);
        settle();
    }
    EXPECT_EQ(service.server(), AppVolumeService::Server::notFound);
    EXPECT_EQ(service.limitedStreams().keys(), QList<quint32>{1});

    streams->answering = true;
    clock.advance(StreamAppVolumeService::retryInterval);
    settle();
    EXPECT_EQ(service.server(), AppVolumeService::Server::found);
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    service.apply({{"player", 0.25}});
    EXPECT_NEAR(streams->volumes.value(1), 0.3, 1e-6);
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(1), 1.2, 1e-6);
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);
}

// A held stream that changes (muted and unmuted, which makes the server remember its level) has
// its own level written to the server's memory again; a level the user gives it during the hold
// is the user's: it stays on release, and is the level the next hold takes its share of.
TEST_F(VolumeService, ChangesOfAHeldStreamKeepTheUsersLevel) {
    const QString key = "sink-input-by-application-name:player";
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, key}};
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);

    // Muted and unmuted: the server now remembers the held level.
    streams->remembered.insert(key, 0.6);
    streams->playing[0].changes = 2;
    streams->changed();
    EXPECT_NEAR(streams->remembered.value(key), 1.2, 1e-6);

    // The user sets 80 % with the desktop's mixer.
    streams->volumes.insert(1, 0.8);
    streams->remembered.insert(key, 0.8);
    streams->playing[0].changes = 3;
    streams->changed();
    EXPECT_NEAR(streams->volumes.value(1), 0.8, 1e-6);
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(1), 0.8, 1e-6);
    EXPECT_NEAR(streams->remembered.value(key), 0.8, 1e-6);
    service.apply({{"player", 0.5}});
    EXPECT_NEAR(streams->volumes.value(1), 0.4, 1e-6);

    // Put back to its level from before the hold, once the held level showed: that is the
    // user's too, and no later look sets the held level again.
    streams->changed();
    streams->volumes.insert(1, 0.8);
    streams->playing[0].changes = 4;
    streams->changed();
    clock.advance(StreamAppVolumeService::retryInterval);
    settle();
    EXPECT_NEAR(streams->volumes.value(1), 0.8, 1e-6);
}

// What is held is kept in a record: a run that could not give it back (killed, or the server did
// not answer at quit) is undone by the next start, for every stream and memory still at a level it
// set; what the user changed since is left alone.
TEST(VolumeServiceRecord, TheNextStartGivesBackWhatAnEndedRunLeftHeld) {
    QTemporaryDir dir;
    const QString record = dir.filePath("held.json");
    auto streams = std::make_shared<FakeAudioStreams>();
    auto apps = std::make_shared<RecordingLaunchService>();
    ManualClock clock;
    const QString playerKey = "sink-input-by-application-name:player";
    const QString radioKey = "sink-input-by-application-name:radio";
    // A game and a chat program share their key (the server remembers by media role): only the
    // game was held, and the chat's own level of 50 % is the user's.
    const QString roleKey = "sink-input-by-media-role:game";
    apps->running = {{10, "player", "Player", false}, {20, "radio", "Radio", false}, {30, "game", "Game", false},
                     {40, "chat", "Chat", false}};
    streams->playing = {{1, 10, 1.2, playerKey}, {2, 20, 1.0, radioKey}, {3, 30, 1.0, roleKey}, {4, 40, 0.5, roleKey}};
    {
        StreamAppVolumeService first(streams, apps, clock, StreamAppVolumeService::Passes::Inline, record);
        first.apply({{"player", 0.5}, {"radio", 0.5}, {"game", 0.5}});
        ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
        ASSERT_NEAR(streams->volumes.value(2), 0.5, 1e-6);
        ASSERT_TRUE(QFile::exists(record));
        // The server stops answering: quitting does not wait for it and leaves the record.
        streams->answering = false;
    }
    EXPECT_TRUE(QFile::exists(record));
    streams->answering = true;
    // Meanwhile the server took the held levels into its memory, and the user set the radio.
    streams->remembered.insert(playerKey, 0.6);
    streams->volumes.insert(2, 0.7);
    streams->remembered.insert(radioKey, 0.7);

    StreamAppVolumeService next(streams, apps, clock, StreamAppVolumeService::Passes::Inline, record);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_NEAR(streams->volumes.value(1), 1.2, 1e-6);
    EXPECT_NEAR(streams->remembered.value(playerKey), 1.2, 1e-6);
    EXPECT_NEAR(streams->volumes.value(2), 0.7, 1e-6);
    EXPECT_NEAR(streams->remembered.value(radioKey), 0.7, 1e-6);
    EXPECT_NEAR(streams->volumes.value(3), 1.0, 1e-6);
    EXPECT_NEAR(streams->volumes.value(4, 0.5), 0.5, 1e-6);
    EXPECT_FALSE(QFile::exists(record));
    // Held again, its share is of the level given back.
    next.apply({{"player", 0.5}});
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
}

// A record an ended run left names the stream it held by the server's run, the index, the
// process and the key: after the server started again (indexes start over) another stream may
// have the index, at the held level by chance. Only the held stream itself, or a later stream of
// its application (a key for that application alone), gets the own level back; an own level no
// mixer offers is never taken.
TEST(VolumeServiceRecord, OnlyTheHeldStreamOrItsApplicationsLaterStreamsGetALevelBack) {
    const QString appKey = "sink-input-by-application-name:player";
    const QString roleKey = "sink-input-by-media-role:music";
    const QString otherKey = "sink-input-by-application-name:other";
    const struct {
        const char* what;
        QString recordedKey;
        double recordedOwn;
        QString run;
        AudioStreams::Stream stream;
        double after;
    } cases[] = {
        {"the held stream", appKey, 0.8, "run 1", {7, 10, 0.4, appKey}, 0.8},
        {"the held stream, under a role's key", roleKey, 0.8, "run 1", {7, 10, 0.4, roleKey}, 0.8},
        {"a later stream of its application", appKey, 0.8, "run 2", {3, 30, 0.4, appKey}, 0.8},
        {"another app's stream at the index after a restart", appKey, 0.8, "run 2", {7, 20, 0.4, otherKey}, 0.4},
        {"another app's stream at the index after a restart, one role", roleKey, 0.8, "run 2", {7, 20, 0.4, roleKey}, 0.4},
        {"another process at the index of the same run", roleKey, 0.8, "run 1", {7, 20, 0.4, roleKey}, 0.4},
        {"an own level above any mixer's", appKey, 4.0, "run 1", {7, 10, 0.4, appKey}, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString record = dir.filePath("held.json");
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"([{"restoreKey":"%1","index":7,"own":%2,"set":0.4,"pid":10,"run":"run 1"}])")
                       .arg(c.recordedKey)
                       .arg(c.recordedOwn)
                       .toUtf8());
        file.close();
        auto streams = std::make_shared<FakeAudioStreams>();
        streams->run = c.run;
        streams->playing = {c.stream};
        streams->remembered.insert(c.stream.restoreKey, 0.4);
        ManualClock clock;
        StreamAppVolumeService next(streams, std::make_shared<RecordingLaunchService>(), clock,
                                    StreamAppVolumeService::Passes::Inline, record);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_NEAR(streams->volumes.value(c.stream.index, 0.4), c.after, 1e-6);
        // What the server remembers for that stream's application is left as well.
        if (c.after == 0.4) {
            EXPECT_NEAR(streams->remembered.value(c.stream.restoreKey), 0.4, 1e-6);
        }
    }
}

// The server started again while a stream was held: the held index now names another
// application's stream, which is not the held one and is left as it plays.
TEST_F(VolumeService, AHeldIndexOfAnEarlierRunOfTheServerIsAnotherStream) {
    apps->running = {{10, "player", "Player", false}, {20, "other", "Other", false}};
    streams->playing = {{1, 10, 0.8, "sink-input-by-application-name:player"}};
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.4, 1e-6);
    // The other application plays at the level the player was held at, as its user set it.
    streams->run = "run 2";
    streams->volumes.clear();
    streams->playing = {{1, 20, 0.4, "sink-input-by-application-name:other"}};
    streams->changed();
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(1, 0.4), 0.4, 1e-6);
    EXPECT_TRUE(service.limitedStreams().isEmpty());
}

// Levels that could not be given back while no server answered are given back once one answers
// again, with nothing else asking (no workspace wants a volume, no look from the screens), and a
// server that starts later is found the same way.
TEST_F(VolumeService, WhatIsLeftToGiveBackIsGivenBackOnceTheServerAnswersAgain) {
    // No server at the first look; one that starts is found.
    streams->answering = false;
    settle();
    EXPECT_EQ(service.server(), AppVolumeService::Server::notFound);
    streams->answering = true;
    clock.advance(StreamAppVolumeService::serverPoll);
    settle();
    EXPECT_EQ(service.server(), AppVolumeService::Server::found);

    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, "sink-input-by-application-name:player"}};
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    // (Past the look that writes the memory once more.)
    clock.advance(StreamAppVolumeService::memorySettleTime);
    settle();
    streams->answering = false;
    service.apply({});
    EXPECT_EQ(service.server(), AppVolumeService::Server::notFound);
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    streams->answering = true;
    clock.advance(StreamAppVolumeService::serverPoll);
    settle();
    EXPECT_EQ(service.server(), AppVolumeService::Server::found);
    EXPECT_NEAR(streams->volumes.value(1), 1.2, 1e-6);
}

// A server that stops answering in the middle of a pass (it listed the streams, then did not
// take the level) keeps the stream held, and it gets its level once the server answers again.
TEST_F(VolumeService, AGiveBackTheServerDidNotAnswerStaysHeld) {
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, "sink-input-by-application-name:player"}};
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    streams->answersLeft = 1;
    service.apply({});
    EXPECT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    EXPECT_EQ(service.limitedStreams().keys(), QList<quint32>{1});
    streams->answering = true;
    clock.advance(StreamAppVolumeService::serverPoll);
    settle();
    EXPECT_NEAR(streams->volumes.value(1), 1.2, 1e-6);
    EXPECT_TRUE(service.limitedStreams().isEmpty());
}

// A link in the record's place is replaced by the record, never written through: the file it
// points to keeps its content.
TEST(VolumeServiceRecord, ALinkInTheRecordsPlaceIsReplacedNotFollowed) {
    QTemporaryDir dir;
    const QString record = dir.filePath("held.json");
    const QString elsewhere = dir.filePath("notes.txt");
    QFile notes(elsewhere);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("the user's notes");
    notes.close();
    ASSERT_TRUE(QFile::link(elsewhere, record));
    auto streams = std::make_shared<FakeAudioStreams>();
    auto apps = std::make_shared<RecordingLaunchService>();
    apps->running = {{10, "player", "Player", false}};
    streams->playing = {{1, 10, 1.2, "sink-input-by-application-name:player"}};
    ManualClock clock;
    StreamAppVolumeService service(streams, apps, clock, StreamAppVolumeService::Passes::Inline, record);
    service.apply({{"player", 0.5}});
    ASSERT_NEAR(streams->volumes.value(1), 0.6, 1e-6);
    EXPECT_FALSE(QFileInfo(record).isSymLink());
    EXPECT_EQ(StreamAppVolumeService::readRecord(record).size(), 1);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "the user's notes");
}
