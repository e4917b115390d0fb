// Per-application volume: the pure render step, and the service over the sound server's
// streams (a fake server here; the PulseAudio test runs a real one).

#include "RecordingLaunchService.h"
#include "fakes/FakeAudioStreams.h"
#include "fakes/FakePlatformWorkspace.h"
#include "services/AppVolumeTap.h"
#include "services/StreamAppVolumeService.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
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

TEST_F(VolumeService, TheRetryFindsProcessesThatStartedAndForgetsThoseThatEnded) {
    service.apply({{"player", 0.0}});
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
