// A cold switch: a workspace of 6 windows of 3 installed applications (Mousepad, Xfce Terminal,
// gnome-terminal, two windows each) none of which runs. The switch launches them, asks each for
// its second window, matches and places. Runs on a real X session with a window manager and a
// session bus:
//   scripts/x-session build-tests/bench/bench_cold_switch
// Real time, the switch's own waits included: "to_last_placed" runs from the start of the switch
// to the moment the last window is placed (what a user waits for); the switch then still settles
// the launched applications' windows for 1.5 s, which the iteration time includes.
#include "common/BenchKit.h"
#include "common/LiveX11World.h"
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "capture/CaptureCoordinator.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/x11/X11Connection.h"
#include "restore/RestoreReport.h"
#include "services/AXWindowService.h"
#include "support/Clock.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace zenspan;

namespace {

using testkit::median;
using testkit::ms;

const QStringList kApps{QStringLiteral("org.xfce.mousepad"), QStringLiteral("xfce4-terminal"),
                        QStringLiteral("org.gnome.Terminal")};
constexpr int kWindowsPerApp = 2;

struct World {
    testkit::LiveX11World live{X11Connection::shared(), QStringLiteral("zenspan-bench-cold-"), SystemClock::shared()};
    Workspace* workspace = nullptr;

    World() { live.launch->alsoListed = QSet<QString>(kApps.begin(), kApps.end()); }

    QList<LiveWindow> windowsOf(const QString& id) {
        QList<LiveWindow> out;
        for (const LiveWindow& w : live.windows->allWindows(false))
            if (w.bundleID == id)
                out.append(w);
        return out;
    }

    bool open(const QString& id, bool newWindow) {
        const auto url = live.workspace.urlForApplication(id);
        if (!url)
            return false;
        OpenConfiguration configuration;
        configuration.newWindow = newWindow;
        return QCoro::waitFor(live.workspace.openApplication(*url, configuration)).succeeded;
    }

    // Ends every process that shows windows of the three applications.
    bool quitAll() {
        for (const QString& id : kApps)
            for (const LiveWindow& w : windowsOf(id))
                testkit::endProcess(w.handle.pid);
        return testkit::waitUntil([&] {
            return std::all_of(kApps.begin(), kApps.end(), [&](const QString& id) { return windowsOf(id).isEmpty(); });
        }, 20000);
    }

    // Starts the applications with two windows each, places them across both monitors and
    // captures them into the workspace.
    bool setUp() {
        if (!live.container)
            return false;
        int slot = 0;
        for (const QString& id : kApps) {
            if (!DesktopEntries::shared().findApplication(id)) {
                std::fprintf(stderr, "bench_cold_switch: %s is not installed\n", qPrintable(id));
                return false;
            }
            for (int i = 0; i < kWindowsPerApp; ++i) {
                if (!open(id, i > 0)
                    || !testkit::waitUntil([&] { return windowsOf(id).size() == i + 1; }, 20000))
                    return false;
            }
            for (const LiveWindow& w : windowsOf(id)) {
                const QRectF frame(100 + 1900 * (slot % 2) + 120 * (slot / 2), 120 + 260 * (slot / 2), 760, 460);
                live.windows->setFrame(w, frame);
                ++slot;
            }
        }
        live.conn->settleWrites();
        workspace = new Workspace(QStringLiteral("Cold"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                                  SystemClock::shared().now());
        SqliteSnapshotStore store(*live.container->mainContext());
        store.insertWorkspace(workspace);
        for (int i = 0; i < kApps.size(); ++i)
            workspace->addLaunchProfile(new LaunchProfile(kApps[i], kApps[i], i));
        const auto captured = QCoro::waitFor(
            live.controller->makeCaptureCoordinator()->updateSnapshot(workspace, store, SystemClock::shared().now()));
        return captured.ok() && workspace->windows().size() == kApps.size() * kWindowsPerApp;
    }
};

World* g_world = nullptr;

void BM_ColdSwitch6Windows(benchmark::State& state) {
    if (!g_world) {
        state.SkipWithError("no X session, or the applications did not start");
        return;
    }
    World& world = *g_world;
    WorkspaceController& controller = *world.live.controller;
    std::optional<Clock::Instant> lastPlaced;
    QMetaObject::Connection c = QObject::connect(&controller, &WorkspaceController::progressChanged, &controller, [&] {
        if (controller.progress() && controller.progress()->kind() == RestoreStep::Kind::placing)
            lastPlaced = SystemClock::shared().monotonicNow();
    });
    std::vector<double> toPlaced;
    int placed = 0;
    for (auto _ : state) {
        if (!world.quitAll()) {
            state.SkipWithError("the applications did not quit");
            break;
        }
        lastPlaced.reset();
        const Clock::Instant start = SystemClock::shared().monotonicNow();
        QCoro::waitFor(controller.switchTo(world.workspace));
        state.SetIterationTime(std::chrono::duration<double>(SystemClock::shared().monotonicNow() - start).count());
        if (lastPlaced)
            toPlaced.push_back(ms(*lastPlaced - start));
        placed = controller.presentedReport() ? controller.presentedReport()->report.placedWindowCount()
                                              : int(kApps.size()) * kWindowsPerApp;
        controller.setPresentedReport(std::nullopt);
    }
    QObject::disconnect(c);
    state.counters["to_last_placed_ms"] = median(toPlaced);
    state.counters["placed"] = placed;
}

} // namespace

BENCHMARK(BM_ColdSwitch6Windows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Private settings and store for the run; the installed applications stay visible.
    QTemporaryDir root;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toLocal8Bit());
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !testkit::x11Session()) {
        std::fprintf(stderr, "bench_cold_switch: needs an X session with an EWMH window manager "
                             "(scripts/x-session). Nothing measured.\n");
        return 0;
    }
    std::unique_ptr<World> world = std::make_unique<World>();
    if (world->setUp())
        g_world = world.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world = nullptr;
    if (world)
        world->quitAll();
    world.reset();
    return 0;
}
