// Per-application volume on a real sound server: a private PulseAudio server with a null sink,
// and playing streams from pacat processes whose ids the test knows.

#include "RecordingLaunchService.h"
#include "platform/linux/PulseAudioStreams.h"
#include "services/StreamAppVolumeService.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

// A private PulseAudio server in a temporary folder, with a null sink.
struct PrivateServer {
    QTemporaryDir dir;
    QProcess process;
    QString address;

    bool start() {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("pacat").isEmpty())
            return false;
        const QString socket = dir.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("PULSE_RUNTIME_PATH", dir.path() + "/runtime");
        env.insert("PULSE_STATE_PATH", dir.path() + "/state");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                     "--disable-shm=yes", "-L", "module-null-sink sink_name=zenspan_null",
                                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        if (!process.waitForStarted(5000))
            return false;
        address = "unix:" + socket;
        return waitUntil([&] { return QFile::exists(socket) || process.state() == QProcess::NotRunning; }, 10000)
               && process.state() == QProcess::Running;
    }
    ~PrivateServer() {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }

    // pacat playing silence from /dev/zero, as its own process.
    std::unique_ptr<QProcess> play() {
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile("/dev/zero");
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start("pacat", {"--server=" + address, "--device=zenspan_null", "--raw", "--latency-msec=50"});
        p->waitForStarted(5000);
        return p;
    }

    // What `pactl list sink-inputs` says of the sink input of `pid` ("<index>\n..."); empty when
    // there is none.
    QString sinkInputOf(qint64 pid) {
        QProcess pactl;
        pactl.start("pactl", {"--server=" + address, "list", "sink-inputs"});
        pactl.waitForFinished(5000);
        const QString out = QString::fromUtf8(pactl.readAllStandardOutput());
        for (const QString& block : out.split("Sink Input #"))
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                return block;
        return {};
    }

    // Sets the volume of the sink input of `pid` as the desktop's sound settings would.
    bool setPercent(qint64 pid, int percent) {
        const QString index = sinkInputOf(pid).section(u'\n', 0, 0).trimmed();
        if (index.isEmpty())
            return false;
        QProcess set;
        set.start("pactl", {"--server=" + address, "set-sink-input-volume", index, QString::number(percent) + "%"});
        set.waitForFinished(5000);
        return set.exitCode() == 0 && percentOf(pid) == percent;
    }

    // The volume percent pactl reports for the sink input of `pid`, or -1.
    int percentOf(qint64 pid) {
        const auto m = QRegularExpression(R"(Volume:[^\n]*?(\d+)%)").match(sinkInputOf(pid));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

} // namespace

TEST(PulseAudioVolume, AWorkspaceVolumeLimitsTheAppsStreamsAndTurnOffPutsThemBack) {
    PrivateServer server;
    if (!server.start())
        GTEST_SKIP() << "needs pulseaudio and pacat";
    auto streams = std::make_shared<PulseAudioStreams>(server.address);
    ASSERT_TRUE(streams->isConnected());
    auto apps = std::make_shared<RecordingLaunchService>();
    StreamAppVolumeService service(streams, apps, SystemClock::shared());

    auto first = server.play();
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 100; }));
    apps->running = {{qint32(first->processId()), "org.example.player", "Player", false}};
    service.apply({{"org.example.player", 0.3}});
    EXPECT_EQ(server.percentOf(first->processId()), 30);

    // A stream the same application starts afterwards is limited too.
    auto second = server.play();
    apps->running.append({qint32(second->processId()), "org.example.player", "Player", false});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(second->processId()) == 30; }));

    // Turn Off applies the empty map: each stream's own level again.
    service.apply({});
    EXPECT_EQ(server.percentOf(first->processId()), 100);
    EXPECT_EQ(server.percentOf(second->processId()), 100);

    // A stream the user turned down to 60 % plays at the share of that, and gets it back.
    ASSERT_TRUE(server.setPercent(first->processId(), 60));
    service.apply({{"org.example.player", 0.5}});
    EXPECT_EQ(server.percentOf(first->processId()), 30);
    service.apply({});
    EXPECT_EQ(server.percentOf(first->processId()), 60);
    for (auto* p : {first.get(), second.get()}) {
        p->kill();
        p->waitForFinished(3000);
    }
}
