// Sync at two sizes: the argument of each benchmark is the scale (1 and 2), so the 2x/1x ratio
// of each figure shows whether it grows faster than its data.
//
// Store at scale 1: 50 workspaces, each with 40 saved windows placed here, 8 launch profiles and
// 10 rules, and 2,000 activity records of this computer (scale 2: twice each count).
//
//   BM_PassNothingChanged  a full pass (fetch, build and hash every record, compare, send
//                          nothing) after everything was sent; goal under 30 ms.
//   BM_FirstFullSend       the first pass of a computer: every record built, queued, written
//                          as one batch into the sync folder and marked; goal under 500 ms.
//   BM_ApplyIncoming       a first pass of a computer that joins another one with a long
//                          history, into an empty store: at scale 1, 100 workspaces with
//                          100,000 windows and 50,000 activity rows, which the other computer
//                          sent in four large batches and then compacted into a snapshot.
//   BM_ApplyBatches        the same for batches of window records as they come: the arguments
//                          are the records per batch and the number of batches (one of 20,000,
//                          one of 40,000, four of 120,000, each under the batch file limit).
//   BM_ApplyIntoOpenWindow a batch of 20,000 / 40,000 windows of one workspace, applied while the
//                          running application (in-memory platform) shows that workspace in its
//                          main window: the sidebar, the header, the layout editor and every
//                          other view that follows the store follow the batch. The workspace came
//                          in an earlier pass. Goals: 40,000 within 2.2x the time of 20,000,
//                          seconds, not minutes; longest stall under 50 ms.
//
// They report longest_stall_ms, the longest time the GUI thread's event loop did not run (a
// 1 ms timer's largest gap; goal under 50 ms), gui_cpu_ms, the GUI thread's CPU time,
// gui_wait_ms, the time it was ready to run but waited for a processor (on a busy machine the
// stalls come from there), and peak_rss_mb, the process's peak resident memory during the pass.
//
// Run with --benchmark_repetitions=3 and read the medians.
//
// Figures (medians of 3; the older code and this one run side by side, machine at load 3-4):
//   BM_ApplyIntoOpenWindow 20,000: longest stall 296 ms -> 24 ms (19-26), wall 1.35 s -> 0.79 s,
//                          GUI CPU 0.70 s -> 0.25 s. 40,000: longest stall 561 ms -> 38 ms (38-66),
//                          wall 3.91 s -> 1.50 s, GUI CPU 2.65 s -> 0.50 s; 40k/20k wall 2.90 ->
//                          1.90. The layout diagram of a large workspace is read in slices and
//                          built off the GUI thread, and draws only the tiles in sight.
//   BM_ApplyIncoming/1     longest stall 27 ms -> 16 ms (13-34): the apply's saves fit in its
//                          8 ms slices. At load 9-10: 28 ms (18-40).
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ZenspanApp.h"
#include "common/BenchMain.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/AppState.h"
#include "model/ActivityRecord.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Json.h"
#include "support/ManualClock.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncAccount.h"
#include "sync/SyncKeyStore.h"
#include "sync/SyncService.h"
#include "sync/SyncStore.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <QFile>
#include <ctime>
#include <map>
#include <memory>

using namespace zenspan;

namespace {

const QDateTime kStart(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);

std::unique_ptr<ModelContainer> openStore(const QString& path) {
    auto opened = ModelContainer::open(path);
    return std::move(*opened);
}

void fill(ModelContext& context, int scale) {
    for (int w = 0; w < 50 * scale; ++w) {
        auto* workspace = new Workspace(QStringLiteral("Workspace %1").arg(w), WorkspaceColor::teal,
                                        QStringLiteral("star"), w, kStart);
        context.insert(workspace);
        for (int p = 0; p < 8; ++p) {
            auto* profile = new LaunchProfile(QStringLiteral("org.example.app%1").arg(p), QStringLiteral("App %1").arg(p), p);
            profile->setUrls({QStringLiteral("https://example.org/%1/%2").arg(w).arg(p)});
            workspace->addLaunchProfile(profile);
        }
        for (int r = 0; r < 10; ++r)
            workspace->addRule(new AutomationRule(
                AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{QStringLiteral("org.example.app%1").arg(r)}),
                AutomationRule::Action::activateWorkspace, true));
        for (int i = 0; i < 40; ++i) {
            WindowEntry::Fields f;
            f.bundleID = QStringLiteral("org.example.app%1").arg(i % 8);
            f.appName = QStringLiteral("App %1").arg(i % 8);
            f.title = QStringLiteral("Document %1 of workspace %2").arg(i).arg(w);
            f.document = QStringLiteral("file:///home/user/Documents/doc-%1-%2.txt").arg(w).arg(i);
            f.order = i;
            f.displayName = QStringLiteral("DELL U2720Q");
            f.displayWidth = 2560;
            f.displayHeight = 1440;
            f.unitX = (i % 4) * 0.25;
            f.unitY = 0.1;
            f.unitWidth = 0.5;
            f.unitHeight = 0.75;
            workspace->addWindow(new WindowEntry(f));
        }
    }
    for (int a = 0; a < 2000 * scale; ++a)
        context.insert(new ActivityRecord(QUuid::createUuid(), kStart.addSecs(a * 3600), kStart.addSecs(a * 3600 + 1800)));
    context.save();
}

// The operations another computer wrote, numbered as its sends numbered them.
class PeerOps {
public:
    explicit PeerOps(QString peer) : m_peer(std::move(peer)) {}
    template <typename P>
    void add(SyncRecord::Kind kind, const QString& name, const P& payload) {
        m_ops.append(FolderSyncEngine::Op{SyncRecord::rawValue(kind), name, *SyncRecords::encode(payload), false,
                                          SyncTag{m_ops.size() + 1, m_peer}, std::nullopt, 0});
    }
    QUuid workspace(const QString& name, int index) {
        SyncRecords::WorkspacePayload ws;
        ws.id = QUuid::createUuid();
        ws.name = name;
        ws.colorRaw = QStringLiteral("teal");
        ws.icon = QStringLiteral("star");
        ws.sortIndex = index;
        ws.createdAt = kStart;
        ws.updatedAt = kStart;
        ws.addsLaunchedApps = true;
        add(SyncRecord::Kind::workspace, SyncRecords::workspaceName(ws.id), ws);
        return ws.id;
    }
    const QList<FolderSyncEngine::Op>& ops() const { return m_ops; }

private:
    QString m_peer;
    QList<FolderSyncEngine::Op> m_ops;
};

// What another computer sends at a scale: workspaces, their windows, and its activity rows.
QList<FolderSyncEngine::Op> incoming(int scale, const QString& peer) {
    PeerOps out(peer);
    for (int w = 0; w < 100 * scale; ++w) {
        const QUuid id = out.workspace(QStringLiteral("Incoming %1").arg(w), w);
        for (int i = 0; i < 1000; ++i) {
            SyncRecords::WindowPayload p;
            p.workspaceID = id;
            p.id = QUuid::createUuid();
            p.bundleID = QStringLiteral("org.example.app%1").arg(i % 8);
            p.appName = QStringLiteral("App %1").arg(i % 8);
            p.title = QStringLiteral("Document %1 of workspace %2").arg(i).arg(w);
            p.document = QStringLiteral("file:///home/user/Documents/doc-%1-%2.txt").arg(w).arg(i);
            out.add(SyncRecord::Kind::window, SyncRecords::windowName(p.id), p);
        }
    }
    for (int a = 0; a < 50000 * scale; ++a) {
        SyncRecords::ActivityPayload p{peer, QUuid::createUuid(), kStart.addSecs(a * 600), kStart.addSecs(a * 600 + 300)};
        out.add(SyncRecord::Kind::activity, SyncRecords::activityName(peer, p.workspaceID, p.start), p);
    }
    return out.ops();
}

// `count` window records spread over `spread` workspaces, which come first.
QList<FolderSyncEngine::Op> windowRecords(qint64 count, const QString& peer, int spread = 100) {
    PeerOps out(peer);
    QList<QUuid> workspaces;
    for (int w = 0; w < spread; ++w)
        workspaces.append(out.workspace(QStringLiteral("Batch %1").arg(w), w));
    for (qint64 i = 0; i < count; ++i) {
        SyncRecords::WindowPayload p;
        p.workspaceID = workspaces[int(i % workspaces.size())];
        p.id = QUuid::createUuid();
        p.bundleID = QStringLiteral("org.example.app%1").arg(i % 8);
        p.appName = QStringLiteral("App %1").arg(i % 8);
        p.title = QStringLiteral("Notes %1").arg(i);
        out.add(SyncRecord::Kind::window, SyncRecords::windowName(p.id), p);
    }
    return out.ops();
}

// The other computer: it made the account of a fresh sync folder, and writes batches there.
struct Peer {
    Peer(const QString& folder, const QString& keys)
        : device(json::uuidText(QUuid::createUuid())), epoch(json::uuidText(QUuid::createUuid())) {
        QDir().mkpath(folder);
        const SyncAccount::Opened opened = SyncAccount::open(folder, SyncKeyStore(keys), {});
        code = opened.newCode;
        files = std::make_unique<FolderSyncEngine::Folder>(folder, SyncRecord::zoneName(), device, opened.key);
        files->writeEpoch(epoch, 1);
    }
    // As its sends wrote them, numbered from `first`; false when one could not be written.
    bool write(qint64 first, const QList<FolderSyncEngine::Op>& ops) const {
        return files->writeBatch(FolderSyncEngine::Batch{epoch, device, first, false, ops, 1});
    }
    QString device;
    QString epoch;
    QString code;
    std::unique_ptr<FolderSyncEngine::Folder> files;
};

struct World {
    World() {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(SyncService::intervalKey, QStringLiteral("manual"));
        screens.addScreen(FakeScreens::fromTopLeft(1, "LEFT", QRectF(0, 0, 1920, 1200), QRectF(0, 24, 1920, 1176), 1200));
    }

    ModelContainer& store(int scale) {
        auto& kept = stores[scale];
        if (!kept) {
            kept = openStore(dir.filePath(QStringLiteral("store-%1/default.store").arg(scale)));
            fill(*kept->mainContext(), scale);
        }
        return *kept;
    }

    // A service as a computer's first start makes it, with an empty local state and a fresh
    // sync folder; its start-up pass (no folder chosen yet) has run.
    std::unique_ptr<SyncService> freshService(ModelContainer& container, bool withFolder = true) {
        const int round = ++rounds;
        const QString local = dir.filePath(QStringLiteral("local-%1").arg(round));
        const QString folder = dir.filePath(QStringLiteral("folder-%1").arg(round));
        QDir().mkpath(folder);
        defaults->remove(SyncService::folderKey);
        auto service = std::make_unique<SyncService>(*container.mainContext(), *defaults, SyncFiles{local},
                                                     QStringLiteral("bench"), clock);
        QCoreApplication::processEvents();
        if (withFolder)
            service->setSyncFolder(folder);
        return service;
    }

    // A new sync folder, with the files of the other computer's keys beside it.
    QString newFolder() {
        const int round = ++rounds;
        return dir.filePath(QStringLiteral("shared-%1").arg(round));
    }

    // The running application over the in-memory platform, its main window shown, with a store
    // of its own; its own sync is off (the benchmark's service syncs its store).
    std::unique_ptr<ZenspanApp> startApp() {
        const int round = ++rounds;
        appDefaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("app-defaults-%1.json").arg(round)));
        appDefaults->set(AppState::hasCompletedOnboardingKey, true);
        appDefaults->set(SyncService::enabledKey, false);
        ZenspanApp::Options options;
        options.storePath = dir.filePath(QStringLiteral("app-%1/default.store").arg(round));
        options.syncDirectory = dir.filePath(QStringLiteral("app-%1/Sync").arg(round));
        options.defaults = appDefaults.get();
        options.clock = &clock;
        options.showTrayIcon = false;
        options.showMainWindow = true;
        options.platform = PlatformBackings{&accessibility, &windowServer, &screens, &workspace, &power, &loginItems, &clock};
        auto started = ZenspanApp::start(options);
        auto* app = std::get_if<std::unique_ptr<ZenspanApp>>(&started);
        if (!app)
            return nullptr;
        return std::move(*app);
    }

    QTemporaryDir dir;
    ManualClock clock{kStart};
    FakeAccessibility accessibility;
    FakeWindowServer windowServer;
    FakeScreens screens;
    FakePlatformWorkspace workspace;
    FakePowerAssertions power;
    FakeLoginItems loginItems;
    std::unique_ptr<UserDefaults> appDefaults;
    std::map<int, std::unique_ptr<ModelContainer>> stores;
    std::unique_ptr<UserDefaults> defaults;
    int rounds = 0;
};

World* g_world = nullptr;

int scaleOf(const benchmark::State& state) { return int(state.range(0)); }

void BM_PassNothingChanged(benchmark::State& state) {
    auto service = g_world->freshService(g_world->store(scaleOf(state)));
    QCoro::waitFor(service->syncNow(false));
    for (auto _ : state) {
        QCoro::waitFor(service->syncNow(false));
        if (service->status().kind != SyncService::Status::Kind::idle)
            state.SkipWithError("the pass failed");
    }
}
BENCHMARK(BM_PassNothingChanged)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FirstFullSend(benchmark::State& state) {
    const int scale = scaleOf(state);
    ModelContainer& store = g_world->store(scale);
    for (auto _ : state) {
        state.PauseTiming();
        auto service = g_world->freshService(store);
        state.ResumeTiming();
        QCoro::waitFor(service->syncNow(false));
        state.PauseTiming();
        if (service->ledger().sent.size() < 50 * scale * (1 + 8 + 10 + 80))
            state.SkipWithError("not everything was sent");
        service.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFullSend)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest gap between two ticks of a 1 ms timer on this thread while it runs.
class StallMeter {
public:
    StallMeter() {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() {
        m_longest = std::max(m_longest, m_clock.elapsed());
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// The GUI thread's CPU time.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// How long this thread waited for a processor while ready to run (Linux schedstat).
double threadWaitMs() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    return stat.readAll().split(' ').value(1).toDouble() / 1e6;
}

// The process's peak resident memory since the last reset (Linux: /proc/self/status VmHWM).
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
double peakMemoryMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One pass of `service` in `folder`, with its figures in `state`'s counters.
void measuredPass(benchmark::State& state, SyncService& service, const QString& folder) {
    StallMeter meter;
    const double cpu = threadCpuMs();
    const double wait = threadWaitMs();
    service.setSyncFolder(folder);
    QCoro::waitFor(service.syncNow(false));
    state.counters["gui_cpu_ms"] = threadCpuMs() - cpu;
    state.counters["gui_wait_ms"] = threadWaitMs() - wait;
    state.counters["longest_stall_ms"] = double(meter.longestMs());
    state.counters["peak_rss_mb"] = peakMemoryMb();
}

// One first pass of a computer that joins the peer's folder, into an empty store; the figures
// go into `state`'s counters. False when not everything was applied.
bool firstPassOf(benchmark::State& state, const Peer& peer, const QString& folder, qint64 windows) {
    state.PauseTiming();
    auto container = openStore(g_world->dir.filePath(QStringLiteral("apply-%1/default.store").arg(++g_world->rounds)));
    auto service = g_world->freshService(*container, false);
    // Added with the peer's code (services keep their keys beside their local sync folders).
    SyncAccount::join(folder, SyncKeyStore(g_world->dir.path()), peer.code);
    SyncService::waitForFileWrites();
    resetPeakMemory();
    state.ResumeTiming();
    measuredPass(state, *service, folder);
    state.PauseTiming();
    const bool ok = service->status().kind == SyncService::Status::Kind::idle &&
                    container->mainContext()->fetch<WindowEntry>()->size() == windows;
    service.reset();
    container.reset();
    SyncService::waitForFileWrites();
    state.ResumeTiming();
    return ok;
}

void BM_ApplyIncoming(benchmark::State& state) {
    const int scale = scaleOf(state);
    const QString folder = g_world->newFolder();
    const Peer peer(folder, folder + QStringLiteral("-keys"));
    // A long history: four large sends, then compacted into a snapshot.
    const QList<FolderSyncEngine::Op> ops = incoming(scale, peer.device);
    const qsizetype quarter = (ops.size() + 3) / 4;
    for (int i = 0; i < 4; ++i)
        peer.files->writeBatches(peer.epoch, 1, 1 + i * 100, ops.mid(i * quarter, quarter));
    const qint64 last = peer.files->writeBatches(peer.epoch, 1, 1000, ops, true);
    QList<qint64> earlier;
    for (qint64 n : peer.files->batchNumbers(peer.device))
        if (n < 1000)
            earlier.append(n);
    peer.files->removeBatches(earlier);
    state.counters["snapshot_batches"] = double(last - 1000 + 1);
    for (auto _ : state)
        if (!firstPassOf(state, peer, folder, 100000 * scale))
            state.SkipWithError("not everything was applied");
}
BENCHMARK(BM_ApplyIncoming)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyBatches(benchmark::State& state) {
    const qint64 perBatch = state.range(0);
    const int batches = int(state.range(1));
    const QString folder = g_world->newFolder();
    const Peer peer(folder, folder + QStringLiteral("-keys"));
    const QList<FolderSyncEngine::Op> ops = windowRecords(perBatch * batches, peer.device);
    // The workspaces go with the first batch.
    for (int b = 0; b < batches; ++b) {
        const qsizetype from = b == 0 ? 0 : 100 + b * perBatch;
        const qsizetype count = b == 0 ? 100 + perBatch : perBatch;
        if (!peer.write(b + 1, ops.mid(from, count)))
            state.SkipWithError("a batch could not be written (over the file limit?)");
    }
    for (auto _ : state)
        if (!firstPassOf(state, peer, folder, perBatch * batches))
            state.SkipWithError("not everything was applied");
}
BENCHMARK(BM_ApplyBatches)->Args({20000, 1})->Args({40000, 1})->Args({120000, 4})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyIntoOpenWindow(benchmark::State& state) {
    const qint64 windows = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = g_world->newFolder();
        const Peer peer(folder, folder + QStringLiteral("-keys"));
        const QList<FolderSyncEngine::Op> ops = windowRecords(windows, peer.device, 1);
        const QUuid workspaceID = SyncRecords::decode<SyncRecords::WorkspacePayload>(ops.first().payload)->id;
        std::unique_ptr<ZenspanApp> app = g_world->startApp();
        if (!app || !app->mainWindow()) {
            state.SkipWithError("the application did not start");
            return;
        }
        {
            auto service = g_world->freshService(app->container(), false);
            SyncAccount::join(folder, SyncKeyStore(g_world->dir.path()), peer.code);
            // First the workspace alone, which the main window then shows.
            peer.write(1, ops.mid(0, 1));
            service->setSyncFolder(folder);
            QCoro::waitFor(service->syncNow(false));
            app->mainWindow()->mainView()->setSelection(workspaceID);
            QCoreApplication::processEvents();
            if (!app->mainWindow()->mainView()->selectedWorkspace()) {
                state.SkipWithError("the workspace did not come");
                return;
            }
            peer.write(2, ops.mid(1));
            SyncService::waitForFileWrites();
            resetPeakMemory();
            state.ResumeTiming();
            measuredPass(state, *service, folder);
            state.PauseTiming();
            if (app->container().mainContext()->fetch<WindowEntry>()->size() != windows)
                state.SkipWithError("not everything was applied");
        }
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SyncService::waitForFileWrites();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyIntoOpenWindow)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return testkit::runBenchmarks(argc, argv, g_world);
}
