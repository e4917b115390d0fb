// Per-application volume on a real sound server: a private PulseAudio or PipeWire server with a null sink,
// and playing streams from pacat processes whose ids the test knows.

#include "RecordingLaunchService.h"
#include "common/PrivateBus.h"
#include "platform/linux/PulseAudioStreams.h"
#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "services/AudioApps.h"
#include "services/StreamAppVolumeService.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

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

// The longest time between two ticks of a 10 ms timer on the GUI thread: the longest the
// thread was held.
struct GapProbe {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    GapProbe() {
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        ticker.start();
    }
};

// Bound for a held GUI thread: far below one unanswered call to the server (1.5 s), yet loose
// enough for a machine with every core busy.
constexpr qint64 kLongestGapMs = 450;

// A private sound server in a temporary folder, with a null sink: PulseAudio with its stream
// memory, or PipeWire with WirePlumber (its session manager, which keeps the stream memory) and
// its PulseAudio service, on a D-Bus daemon of their own.
enum class SoundServer { PulseAudio, PipeWire };

struct PrivateServer {
    explicit PrivateServer(SoundServer kind = SoundServer::PulseAudio) : kind(kind) {}

    SoundServer kind;
    QTemporaryDir dir;
    std::unique_ptr<testkit::PrivateBus> bus;
    std::vector<std::unique_ptr<QProcess>> processes; // ended in the reverse order
    QString address;
    QString missing; // the programs this machine lacks for the server

    bool start() {
        const QStringList needed = kind == SoundServer::PulseAudio
                                       ? QStringList{"pulseaudio", "pacat", "pactl"}
                                       : QStringList{"pipewire", "wireplumber", "pipewire-pulse", "pacat", "pactl",
                                                     "dbus-daemon"};
        for (const QString& program : needed)
            if (QStandardPaths::findExecutable(program).isEmpty())
                missing += (missing.isEmpty() ? "" : ", ") + program;
        if (!missing.isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", dir.path());
        env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
        env.insert("XDG_STATE_HOME", dir.path() + "/state");
        env.remove("DISPLAY");
        env.remove("PIPEWIRE_REMOTE");
        env.remove("PULSE_SERVER");
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return kind == SoundServer::PulseAudio ? startPulseAudio(env) : startPipeWire(env);
    }

    bool startPulseAudio(QProcessEnvironment env) {
        const QString socket = dir.path() + "/native";
        env.insert("PULSE_RUNTIME_PATH", dir.path() + "/runtime");
        env.insert("PULSE_STATE_PATH", dir.path() + "/state");
        // No session bus: two servers at once would both claim the server's bus name.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.path() + "/no-bus");
        QProcess& server = run(env, "pulseaudio",
                               {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                                "-L", "module-null-sink sink_name=zenspan_null", "-L",
                                "module-stream-restore restore_device=false", "-L",
                                "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
        address = "unix:" + socket;
        return waitForFile(socket, server);
    }

    bool startPipeWire(QProcessEnvironment env) {
        bus = std::make_unique<testkit::PrivateBus>();
        if (!bus->isRunning())
            return false;
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        QProcess& daemon = run(env, "pipewire", {});
        if (!waitForFile(dir.path() + "/pipewire-0", daemon))
            return false;
        QProcess& session = run(env, "wireplumber", {});
        QProcess& pulse = run(env, "pipewire-pulse", {});
        const QString socket = dir.path() + "/pulse/native";
        address = "unix:" + socket;
        if (!waitForFile(socket, pulse))
            return false;
        if (pactl({"load-module", "module-null-sink", "sink_name=zenspan_null"}).isEmpty())
            return false;
        // WirePlumber is at work once it has remembered the new sink.
        const QString memory = dir.path() + "/state/wireplumber/restore-stream";
        return waitUntil(
                   [&] {
                       QFile file(memory);
                       return session.state() != QProcess::Running
                              || (file.open(QIODevice::ReadOnly) && file.readAll().contains("zenspan_null"));
                   },
                   15000)
               && session.state() == QProcess::Running;
    }

    QProcess& run(const QProcessEnvironment& env, const QString& program, const QStringList& args) {
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, args);
        process->waitForStarted(5000);
        return *process;
    }

    bool waitForFile(const QString& path, QProcess& process) {
        const bool ok =
            waitUntil([&] { return QFile::exists(path) || process.state() != QProcess::Running; }, 10000)
            && process.state() == QProcess::Running;
        if (!ok)
            qWarning() << process.program() << process.exitCode() << process.readAll();
        return ok;
    }

    ~PrivateServer() { stop(); }

    void stop() {
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(3000)) {
                (*it)->kill();
                (*it)->waitForFinished(3000);
            }
        }
        processes.clear();
        bus.reset();
    }

    // The server ends and starts again in the same folder (what it remembers stays; its stream
    // indexes start over). Sockets a killed server left are removed first.
    bool restart() {
        stop();
        for (const char* socket : {"native", "pipewire-0", "pipewire-0-manager", "pulse/native"})
            QFile::remove(dir.filePath(socket));
        return start();
    }

    // Stops (SIGSTOP) or goes on with (SIGCONT) every process of the server: it keeps its
    // connections but answers nothing while stopped.
    void signalAll(int signal) {
        for (auto& process : processes)
            if (process->state() == QProcess::Running)
                ::kill(pid_t(process->processId()), signal);
    }

    // What pactl prints for `args` on this server; empty when it failed.
    QString pactl(const QStringList& args) {
        QProcess pactl;
        pactl.start("pactl", QStringList{"--server=" + address} + args);
        pactl.waitForFinished(5000);
        return pactl.exitCode() == 0 ? QString::fromUtf8(pactl.readAllStandardOutput()) : QString();
    }

    // pacat playing silence from /dev/zero, as its own process.
    std::unique_ptr<QProcess> play(const QString& name = "pacat") {
        auto p = std::make_unique<QProcess>();
        p->setStandardInputFile("/dev/zero");
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        p->start("pacat", {"--server=" + address, "--device=zenspan_null", "--raw", "--latency-msec=50",
                           "--client-name=" + name});
        p->waitForStarted(5000);
        return p;
    }

    // What `pactl list sink-inputs` says of the sink input of `pid` ("<index>\n..."); empty when
    // there is none.
    QString sinkInputOf(qint64 pid) {
        for (const QString& block : pactl({"list", "sink-inputs"}).split("Sink Input #"))
            if (block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
                return block;
        return {};
    }

    // Sets the volume of the sink input of `pid` as the desktop's sound settings would.
    bool setPercent(qint64 pid, int percent) {
        const QString index = sinkInputOf(pid).section(u'\n', 0, 0).trimmed();
        if (index.isEmpty())
            return false;
        pactl({"set-sink-input-volume", index, QString::number(percent) + "%"});
        return waitUntil([&] { return percentOf(pid) == percent; }, 5000);
    }

    // The index of the sink input of `pid`, or empty.
    QString indexOf(qint64 pid) { return sinkInputOf(pid).section(u'\n', 0, 0).trimmed(); }

    // The volume percent pactl reports for the sink input of `pid`, or -1.
    int percentOf(qint64 pid) {
        const auto m = QRegularExpression(R"(Volume:[^\n]*?(\d+)%)").match(sinkInputOf(pid));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The server, a client of it, and the running applications the volume service asks about.
struct VolumeWorld {
    explicit VolumeWorld(SoundServer kind) : server(kind) {}
    PrivateServer server;
    std::shared_ptr<PulseAudioStreams> streams;
    std::shared_ptr<RecordingLaunchService> apps = std::make_shared<RecordingLaunchService>();
    // A server whose socket just appeared may not take connections yet (on a busy machine).
    bool connect() {
        streams = std::make_shared<PulseAudioStreams>(server.address);
        return waitUntil([&] { return streams->isConnected(); }, 10000);
    }
};

class SoundServerVolume : public testing::TestWithParam<SoundServer> {
protected:
    VolumeWorld world{GetParam()};
    void SetUp() override {
        if (!world.server.start()) {
            if (!world.server.missing.isEmpty())
                GTEST_SKIP() << "needs " << world.server.missing.toStdString();
            GTEST_SKIP() << "the private "
                         << (GetParam() == SoundServer::PulseAudio ? "PulseAudio" : "PipeWire") << " server did not start";
        }
        ASSERT_TRUE(world.connect());
    }

    // "myplayer" playing at the user's own level of 120 %; null when it did not get there.
    std::unique_ptr<QProcess> playerAt120() {
        auto player = world.server.play("myplayer");
        if (!waitUntil([&] { return world.server.percentOf(player->processId()) == 100; })
            || !world.server.setPercent(player->processId(), 120))
            return nullptr;
        return player;
    }

    // Starts `player` at 120 % and has `service` hold its application at half of it: true once
    // it plays at 60 %.
    bool holdPlayerAtHalf(StreamAppVolumeService& service) {
        player = playerAt120();
        if (!player)
            return false;
        world.apps->running = {{qint32(player->processId()), "org.example.myplayer", "My Player", false}};
        service.apply({{"org.example.myplayer", 0.5}});
        return waitUntil([&] { return world.server.percentOf(player->processId()) == 60; });
    }
    std::unique_ptr<QProcess> player;

    // The same, by a Zenspan of its own (`holder`, the test below), which keeps `record`: true
    // once the player plays at 60 %.
    bool holdPlayerAtHalfInAnotherProcess(QProcess& holder, const QString& record) {
        player = playerAt120();
        if (!player)
            return false;
        // A session manager takes the user's level into its memory a moment later.
        QThread::msleep(500);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZENSPAN_TEST_HOLD",
                   QStringList{world.server.address, QString::number(player->processId()), record}.join(u'|'));
        holder.setProcessEnvironment(env);
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SoundServerVolumeHolder.*"});
        return holder.waitForStarted(5000)
               && waitUntil([&] { return world.server.percentOf(player->processId()) == 60; });
    }

    // Ends the player and starts it again: the new stream starts at what the server remembers,
    // which must be `percent`.
    void expectNextStreamAt(std::unique_ptr<QProcess>& player, int percent) {
        player->kill();
        player->waitForFinished(3000);
        player = world.server.play("myplayer");
        EXPECT_TRUE(waitUntil([&] { return world.server.percentOf(player->processId()) == percent; }))
            << world.server.percentOf(player->processId());
        player->kill();
        player->waitForFinished(3000);
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Servers, SoundServerVolume, testing::Values(SoundServer::PulseAudio, SoundServer::PipeWire),
                         [](const testing::TestParamInfo<SoundServer>& info) {
                             return info.param == SoundServer::PulseAudio ? "PulseAudio" : "PipeWire";
                         });

TEST_P(SoundServerVolume, AWorkspaceVolumeLimitsTheAppsStreamsAndTurnOffPutsThemBack) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());

    auto first = server.play();
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 100; }));
    apps->running = {{qint32(first->processId()), "org.example.player", "Player", false}};
    service.apply({{"org.example.player", 0.3}});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 30; }));

    // A stream the same application starts afterwards is limited too.
    auto second = server.play();
    apps->running.append({qint32(second->processId()), "org.example.player", "Player", false});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(second->processId()) == 30; }));

    // Turn Off applies the empty map: each stream's own level again.
    service.apply({});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 100; }));
    // (One pass gives the streams back one call after the other.)
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(second->processId()) == 100; }))
        << server.percentOf(second->processId());

    // A stream the user turned down to 60 % plays at the share of that, and gets it back.
    ASSERT_TRUE(server.setPercent(first->processId(), 60));
    service.apply({{"org.example.player", 0.5}});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 30; }));
    service.apply({});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 60; }));
    for (auto* p : {first.get(), second.get()}) {
        p->kill();
        p->waitForFinished(3000);
    }
}

// The server remembers each application's stream volume for its next stream. An application held
// at 50 % that quits starts again at the user's own level (here 120 %), and is held at 50 % of
// that once more, round after round; quitting Zenspan gives a held stream its own level back.
TEST_P(SoundServerVolume, AnAppThatQuitsWhileHeldStartsAgainAtItsOwnLevel) {
    auto& [server, streams, apps] = world;
    auto service = std::make_unique<StreamAppVolumeService>(streams, apps, SystemClock::shared());

    auto player = server.play("myplayer");
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 100; }));
    ASSERT_TRUE(server.setPercent(player->processId(), 120));
    for (int round = 1; round <= 3; ++round) {
        apps->running = {{qint32(player->processId()), "org.example.myplayer", "My Player", false}};
        service->apply({{"org.example.myplayer", 0.5}});
        EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 60; })) << round;
        player->kill();
        player->waitForFinished(3000);
        apps->running.clear();
        EXPECT_TRUE(waitUntil([&] { return service->limitedStreams().isEmpty() && !service->isBusy(); })) << round;
        player = server.play("myplayer");
        EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }))
            << round << ": starts at " << server.percentOf(player->processId());
    }
    apps->running = {{qint32(player->processId()), "org.example.myplayer", "My Player", false}};
    service->apply({{"org.example.myplayer", 0.5}});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 60; }));
    service.reset();
    EXPECT_EQ(server.percentOf(player->processId()), 120);
    player->kill();
    player->waitForFinished(3000);
    player = server.play("myplayer");
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }));
    player->kill();
    player->waitForFinished(3000);
}

// The usual course: the workspace stays on while its application quits and starts again. Each new
// stream is caught as it starts and held at the share of the level the server gives it, the
// user's own level (120 %), round after round.
TEST_P(SoundServerVolume, AnAppStartedAgainWhileHeldIsHeldAtTheShareOfItsOwnLevel) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    auto player = server.play("myplayer");
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 100; }));
    ASSERT_TRUE(server.setPercent(player->processId(), 120));
    // A session manager takes the new level into its memory a moment later.
    QThread::msleep(500);
    player->kill();
    player->waitForFinished(3000);
    service.apply({{"org.example.myplayer", 0.5}});
    for (int round = 1; round <= 3; ++round) {
        player = server.play("myplayer");
        apps->running = {{qint32(player->processId()), "org.example.myplayer", "My Player", false}};
        EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 60; }))
            << round << ": plays at " << server.percentOf(player->processId());
        player->kill();
        player->waitForFinished(3000);
        apps->running.clear();
        EXPECT_TRUE(waitUntil([&] { return service.limitedStreams().isEmpty() && !service.isBusy(); })) << round;
    }
}

// The server stops (SIGSTOP) while a stream is held, while the Apps tab asks which apps play
// sound and while the volume changes: the GUI thread is never held, the service tells that no
// server answers, and nothing held is lost; once the server goes on every level is the user's.
TEST_P(SoundServerVolume, AStoppedServerHoldsNoWindowAndLosesNoLevel) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    ASSERT_TRUE(holdPlayerAtHalf(service));
    ASSERT_TRUE(waitUntil([&] { return service.playsSound("org.example.myplayer") && !service.isBusy(); }));
    Workspace workspace(QStringLiteral("W"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                        QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    DesktopEntries entries(QStringList{}, QStringLiteral("C"));

    GapProbe probe;
    server.signalAll(SIGSTOP);
    QElapsedTimer stopped;
    stopped.start();
    while (stopped.elapsed() < 8000) {
        // What the Apps tab asks at each build, and a volume change.
        EXPECT_TRUE(AudioApps::isAudioCapable("org.example.myplayer", workspace, &service, entries));
        if (stopped.elapsed() > 3000 && service.wanted().value("org.example.myplayer") == 0.5)
            service.apply({{"org.example.myplayer", 0.25}});
        service.lookAgain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(service.server(), AppVolumeService::Server::notFound);
    EXPECT_EQ(service.limitedStreams().size(), 1);
    server.signalAll(SIGCONT);
    EXPECT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::found; }));
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 30; }))
        << server.percentOf(player->processId());
    EXPECT_LT(probe.longest, kLongestGapMs);
    RecordProperty("longestGapMs", int(probe.longest));

    service.apply({});
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }))
        << server.percentOf(player->processId());
    EXPECT_TRUE(waitUntil([&] { return !service.isBusy(); }));
    expectNextStreamAt(player, 120);
}

// Quitting while the server is stopped, with a pass under way, waits for it less than 2 s; what it
// could not give back stays in the record, and the next start gives every level back to the user.
TEST_P(SoundServerVolume, QuittingWithTheServerStoppedReturnsAndTheNextStartGivesTheLevelsBack) {
    auto& [server, streams, apps] = world;
    const QString record = server.dir.filePath("held.json");
    auto service = std::make_unique<StreamAppVolumeService>(streams, apps, SystemClock::shared(),
                                                            StreamAppVolumeService::Passes::OffThread, record);
    ASSERT_TRUE(holdPlayerAtHalf(*service));

    server.signalAll(SIGSTOP);
    // A pass is under way when the quit comes.
    service->lookAgain();
    QElapsedTimer quitting;
    quitting.start();
    service.reset();
    EXPECT_LT(quitting.elapsed(), 2000);
    server.signalAll(SIGCONT);
    EXPECT_TRUE(QFile::exists(record));

    auto next = std::make_shared<PulseAudioStreams>(server.address);
    StreamAppVolumeService restarted(next, apps, SystemClock::shared(), StreamAppVolumeService::Passes::OffThread,
                                     record);
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }))
        << server.percentOf(player->processId());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(record); }));
    expectNextStreamAt(player, 120);
}

// Run as its own process by the next test (which kills it): holds the application of the
// process named in ZENSPAN_TEST_HOLD ("<server address>|<pid>|<record file>") until killed.
TEST(SoundServerVolumeHolder, HoldsUntilKilled) {
    const QStringList hold = qEnvironmentVariable("ZENSPAN_TEST_HOLD").split(u'|');
    if (hold.size() != 3)
        GTEST_SKIP() << "run by KilledWhileHeld";
    auto streams = std::make_shared<PulseAudioStreams>(hold[0]);
    auto apps = std::make_shared<RecordingLaunchService>();
    apps->running = {{hold[1].toInt(), "org.example.myplayer", "My Player", false}};
    StreamAppVolumeService service(streams, apps, SystemClock::shared(), StreamAppVolumeService::Passes::OffThread,
                                   hold[2]);
    service.apply({{"org.example.myplayer", 0.5}});
    waitUntil([] { return false; }, 120000);
}

// A held stream muted and unmuted (which makes the server remember the level it plays at, the
// held one), then Zenspan killed: the next start gives the stream and the server's memory the
// user's own level.
TEST_P(SoundServerVolume, KilledWhileHeldAfterAChangeTheNextStartGivesTheUsersLevel) {
    auto& [server, streams, apps] = world;
    const QString record = server.dir.filePath("held.json");
    QProcess holder;
    ASSERT_TRUE(holdPlayerAtHalfInAnotherProcess(holder, record));
    const QString index = server.indexOf(player->processId());
    server.pactl({"set-sink-input-mute", index, "1"});
    QThread::msleep(300);
    server.pactl({"set-sink-input-mute", index, "0"});
    QThread::msleep(300);
    holder.kill();
    holder.waitForFinished(3000);
    EXPECT_EQ(server.percentOf(player->processId()), 60);

    StreamAppVolumeService next(streams, apps, SystemClock::shared(), StreamAppVolumeService::Passes::OffThread,
                                record);
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }))
        << server.percentOf(player->processId());
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(record) && !next.isBusy(); }));
    expectNextStreamAt(player, 120);
}

// A second process of the application plays while the first is held, without a window of its
// own: it is held from its first stream on.
TEST_P(SoundServerVolume, ASecondProcessOfTheAppIsHeldFromItsFirstStream) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    auto first = server.play("myplayer");
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 100; }));
    apps->running = {{qint32(first->processId()), "org.example.myplayer", "My Player", false}};
    service.apply({{"org.example.myplayer", 0.5}});
    ASSERT_TRUE(waitUntil([&] { return server.percentOf(first->processId()) == 50; }));

    auto second = server.play("myplayer-helper");
    apps->processes.insert(qint32(second->processId()), "org.example.myplayer");
    // How long the new stream is seen playing at its full level before it is held: well below
    // the 5 s of the retry, so its own appearance got it held (with every core busy, the
    // server itself and pactl's look at it take a good part of that).
    QElapsedTimer unheld;
    EXPECT_TRUE(waitUntil(
        [&] {
            const int percent = server.percentOf(second->processId());
            if (percent == 100 && !unheld.isValid())
                unheld.start();
            return percent == 50;
        },
        5000))
        << server.percentOf(second->processId());
    EXPECT_LT(unheld.isValid() ? unheld.elapsed() : 0, 2500);
    RecordProperty("unheldMs", int(unheld.isValid() ? unheld.elapsed() : 0));
    EXPECT_EQ(server.percentOf(first->processId()), 50);
    for (auto* p : {first.get(), second.get()}) {
        p->kill();
        p->waitForFinished(3000);
    }
}

// The user sets a held stream's level with the desktop's mixer: that level is theirs. It stays
// when the hold ends, and it is what the application's next stream starts at.
TEST_P(SoundServerVolume, AUsersChangeDuringAHoldStaysOnRelease) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    ASSERT_TRUE(holdPlayerAtHalf(service));
    ASSERT_TRUE(waitUntil([&] { return !service.isBusy(); }));

    ASSERT_TRUE(server.setPercent(player->processId(), 80));
    // The service looks at the change (and a while later, as after any change of a held stream).
    QThread::msleep(1500);
    ASSERT_TRUE(waitUntil([&] { return !service.isBusy(); }));
    EXPECT_EQ(server.percentOf(player->processId()), 80);
    service.apply({});
    ASSERT_TRUE(waitUntil([&] { return !service.isBusy() && service.limitedStreams().isEmpty(); }));
    QThread::msleep(500);
    EXPECT_EQ(server.percentOf(player->processId()), 80);
    expectNextStreamAt(player, 80);
}

// Whether a server answers is known from the first look on, and a server that goes away is told
// without anyone asking (the settings row and the volume sliders follow it).
TEST_P(SoundServerVolume, AServerThatGoesAwayIsToldAtOnce) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    EXPECT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::found; }));
    for (auto it = server.processes.rbegin(); it != server.processes.rend(); ++it) {
        (*it)->kill();
        (*it)->waitForFinished(3000);
    }
    EXPECT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::notFound; }, 5000));

    // One that starts again is found within a few seconds, with nobody asking.
    ASSERT_TRUE(server.restart());
    QElapsedTimer found;
    found.start();
    EXPECT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::found; }, 8000));
    RecordProperty("foundAfterMs", int(found.elapsed()));
}

// A held stream that nothing changes costs no work: writing the server's memory, and the events
// the service's own writes bring, settle instead of feeding each other.
TEST_P(SoundServerVolume, AHeldStreamThatNothingChangesSettles) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    ASSERT_TRUE(holdPlayerAtHalf(service));
    QThread::msleep(1500);
    ASSERT_TRUE(waitUntil([&] { return !service.isBusy(); }));
    int passes = 0;
    QObject::connect(&service, &StreamAppVolumeService::passed, [&] { ++passes; });
    waitUntil([] { return false; }, 3000);
    // The retry's look, one look that a settling memory asks for, and an event or two of the
    // server's own; writes that fed each other would make dozens.
    EXPECT_LE(passes, 4);
    EXPECT_EQ(server.percentOf(player->processId()), 60);
    player->kill();
    player->waitForFinished(3000);
}

// The server stops just as Zenspan quits, with no pass under way: the give-back does not wait
// for each of its calls in turn; the whole quit stays within 2 s, and what it could not give back
// stays in the record.
TEST_P(SoundServerVolume, QuittingAsTheServerStopsTakesLessThanTwoSeconds) {
    auto& [server, streams, apps] = world;
    const QString record = server.dir.filePath("held.json");
    auto service = std::make_unique<StreamAppVolumeService>(streams, apps, SystemClock::shared(),
                                                            StreamAppVolumeService::Passes::OffThread, record);
    ASSERT_TRUE(holdPlayerAtHalf(*service));
    // The memory written once more a while later, and nothing left to look at.
    QThread::msleep(1500);
    ASSERT_TRUE(waitUntil([&] { return !service->isBusy(); }));

    server.signalAll(SIGSTOP);
    QElapsedTimer quitting;
    quitting.start();
    service.reset();
    const qint64 took = quitting.elapsed();
    server.signalAll(SIGCONT);
    EXPECT_LT(took, 2000);
    RecordProperty("quitMs", int(took));
    EXPECT_TRUE(QFile::exists(record));
}

// Switching to a workspace without volumes while the server is stopped: the give-back gets no
// answer. Once the server goes on, the level is given back within a few seconds, although no
// workspace wants a volume and nothing else asks.
TEST_P(SoundServerVolume, AGiveBackThatFailedWhileTheServerWasStoppedIsMadeWhenItGoesOn) {
    auto& [server, streams, apps] = world;
    StreamAppVolumeService service(streams, apps, SystemClock::shared());
    ASSERT_TRUE(holdPlayerAtHalf(service));
    ASSERT_TRUE(waitUntil([&] { return !service.isBusy(); }));

    server.signalAll(SIGSTOP);
    service.apply({});
    ASSERT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::notFound && !service.isBusy(); }));
    server.signalAll(SIGCONT);
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(player->processId()) == 120; }, 8000))
        << server.percentOf(player->processId());
    RecordProperty("givenBackAfterMs", int(back.elapsed()));
    EXPECT_TRUE(waitUntil([&] { return service.server() == AppVolumeService::Server::found; }, 2000));
    EXPECT_TRUE(waitUntil([&] { return service.limitedStreams().isEmpty() && !service.isBusy(); }));
    expectNextStreamAt(player, 120);
}

// Zenspan killed while it held a stream, then the server started again: its stream indexes start
// over, and another application's stream now has the recorded index, playing at the recorded held
// level as its user set it. The next start leaves that stream and its application's memory alone;
// and an entry with an own level no mixer offers (400 %) sets nothing.
TEST_P(SoundServerVolume, ARecordFromAnEarlierRunOfTheServerTurnsUpNoOtherApplication) {
    auto& [server, streams, apps] = world;
    const QString record = server.dir.filePath("held.json");
    QProcess holder;
    ASSERT_TRUE(holdPlayerAtHalfInAnotherProcess(holder, record));
    holder.kill();
    holder.waitForFinished(3000);
    player->kill();
    player->waitForFinished(3000);
    ASSERT_TRUE(QFile::exists(record));

    ASSERT_TRUE(server.restart());
    ASSERT_TRUE(waitUntil([&] { return streams->isConnected(); }));
    // Another application, and a third one, that their user plays at 60 %.
    auto other = server.play("otherplayer");
    auto third = server.play("thirdplayer");
    for (auto* p : {other.get(), third.get()}) {
        ASSERT_TRUE(waitUntil([&] { return server.percentOf(p->processId()) == 100; }));
        ASSERT_TRUE(server.setPercent(p->processId(), 60));
    }
    QThread::msleep(500);
    ASSERT_TRUE(streams->streams());
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    ASSERT_EQ(entries.size(), 1);
    QJsonObject left = entries[0].toObject();
    left["index"] = server.indexOf(other->processId()).toInt();
    entries[0] = left;
    entries.append(QJsonObject{{"restoreKey", "sink-input-by-application-name:thirdplayer"},
                               {"index", server.indexOf(third->processId()).toInt()},
                               {"own", 4.0},
                               {"set", 0.6},
                               {"pid", qint32(third->processId())},
                               {"run", streams->serverRun()}});
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(entries).toJson());
    file.close();

    {
        StreamAppVolumeService next(streams, apps, SystemClock::shared(), StreamAppVolumeService::Passes::OffThread,
                                    record);
        EXPECT_TRUE(waitUntil([&] { return !QFile::exists(record) && !next.isBusy(); }));
        QThread::msleep(500);
        EXPECT_EQ(server.percentOf(other->processId()), 60);
        EXPECT_EQ(server.percentOf(third->processId()), 60);
    }
    // What the server remembers for the other application is its user's level too.
    for (auto* p : {other.get(), third.get()}) {
        p->kill();
        p->waitForFinished(3000);
    }
    other = server.play("otherplayer");
    EXPECT_TRUE(waitUntil([&] { return server.percentOf(other->processId()) == 60; }))
        << server.percentOf(other->processId());
    other->kill();
    other->waitForFinished(3000);
}
