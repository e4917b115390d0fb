// One Auto Save pass over a workspace of 40 windows (8 applications, two displays, a quarter
// of them browser windows with tabs) when nothing changed since the last save: the grace
// check, the active workspace, the missing-display test, the outside windows, a fresh capture
// coordinator, the capture with content, the change description and the decision (skip).
// In-memory services stand in for the platform, so the figure is Auto Save's own work.
//
//   BM_AutoSavePassUnchanged  AutoSaveService::checkAndSave(), start to end
//   BM_AutoSaveCaptureOnly    CaptureCoordinator::autoSave() alone, for comparison
//
// Goal: under 1 ms per pass. Run with --benchmark_repetitions=5 and read the medians.
#include "workspace/AutoSaveService.h"
#include "capture/CaptureCoordinator.h"
#include "capture/CaptureFakes.h"
#include "common/BenchKit.h"
#include "common/BenchMain.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"
#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "services/AppDependencies.h"
#include "services/AppStateProvider.h"
#include "services/DisplayService.h"
#include "services/KeepAwakeService.h"
#include "services/LaunchService.h"
#include "services/LoginItemService.h"
#include "services/PermissionService.h"
#include "services/WindowService.h"
#include "support/Coroutines.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace zenspan;

namespace {

// Windows are dealt to applications by i % kApps, so each of the 8 gets 5. Both numbers also serve
// as checks or keys further down: a set-up capture that returns anything but kWindows layouts ends
// the process.
constexpr int kWindows = 40;
constexpr int kApps = 8;

// The browser's tabs, answered at once and always the same.
class BrowserTabs final : public AppStateProvider {
public:
    // Must hold the bundle ID of one of the fake applications before the first capture, because
    // handles() compares against it exactly; World sets it to appID(0).
    QString browser;
    bool handles(const QString& bundleID) const override { return bundleID == browser; }
    bool everyWindowHasState() const override { return true; }
    // Keys are positions in the list passed in, not window tokens. Each state depends on the
    // window's title alone, so capturing the same windows again gives equal content, without which
    // a pass would see a change. The body awaits nothing, so it finishes without suspending.
    QCoro::Task<QHash<int, WindowState>> capture(QString, QList<LiveWindow> windows) override {
        QHash<int, WindowState> out;
        for (int i = 0; i < windows.size(); ++i) {
            const QString t = windows[i].title;
            out.insert(i, WindowState(BrowserWindowState{{QStringLiteral("https://example.org/") + t,
                                                          QStringLiteral("https://docs.example.com/?q=") + t,
                                                          QStringLiteral("https://mail.example.net/inbox")},
                                                         1, false}));
        }
        co_return out;
    }
    QCoro::Task<> reopen(WindowState, QString) override { co_return; }
};

// The one source of bundle IDs: running applications, live windows, launch profiles and the
// browser provider all use it, which is how they match one another.
QString appID(int i) { return QStringLiteral("org.example.app%1").arg(i); }

// The whole set-up: store, state, services, controller, one active workspace whose saved
// windows are exactly what is open now, and the service.
struct World {
    // Declared first and so destroyed last: the folder is removed only after the members that use
    // the store and the settings file in it are gone.
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::shared_ptr<capturetest::FakeWindowService> windows = std::make_shared<capturetest::FakeWindowService>();
    std::shared_ptr<capturetest::FakeDisplayService> displays = std::make_shared<capturetest::FakeDisplayService>();
    std::shared_ptr<capturetest::FakeLaunchService> launch = std::make_shared<capturetest::FakeLaunchService>();
    std::shared_ptr<BrowserTabs> tabs = std::make_shared<BrowserTabs>();
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<WorkspaceController> controller;
    FakeAccessibility ax;
    FakePlatformWorkspace desktop;
    std::unique_ptr<AutoSaveService> service;
    // Becomes null by itself if the workspace object is deleted, since World does not delete it
    // directly.
    QPointer<Workspace> workspace;

    World() {
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "store: %s\n", qPrintable(opened.error().description));
            std::exit(1);
        }
        container = std::move(opened.value());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([] { return true; }, *defaults);
        appState->setAccessibilityTrusted(true);

        const DisplayInfo left = testkit::display(QStringLiteral("LEFT"), QStringLiteral("00000000-0000-0000-0000-00000000000A"),
                                         QRectF(0, 0, 1920, 1200), true);
        const DisplayInfo right = testkit::display(QStringLiteral("RIGHT"), QStringLiteral("00000000-0000-0000-0000-00000000000B"),
                                          QRectF(1920, 0, 1920, 1200), false);
        displays->list = {left, right};
        // The application state gets the same list as the fake display service, so neither sees a
        // display the other lacks.
        appState->setConnectedDisplays(displays->list);
        tabs->browser = appID(0);
        for (int a = 0; a < kApps; ++a)
            launch->apps.append(RunningApp{1000 + a, appID(a), QStringLiteral("App %1").arg(a), false});
        // Window 11 as an example: a = 3, so pid 1003 and app3; its frame starts at x = 1920 + 40
        // = 1960, y = 60 + 220 = 280 and is 910 wide. The largest offsets (360 across, 280 down)
        // with the largest size (940 by 700) still end inside a 1920 by 1200 display, so no window
        // straddles two. As kApps is even, an application's windows all fall on one display.
        for (int i = 0; i < kWindows; ++i) {
            const int a = i % kApps;
            LiveWindow w;
            // Has to equal the pid given to the same application in launch->apps above.
            w.handle.pid = 1000 + a;
            w.handle.token = i;
            // One more than the index, so that no element has the identifier 0.
            w.handle.element = AXElement(1000 + a, quint64(i + 1));
            w.bundleID = appID(a);
            w.appName = QStringLiteral("App %1").arg(a);
            w.title = QStringLiteral("Document %1 — a title of ordinary length").arg(i);
            w.frame = QRectF((i % 2) * 1920 + 40 * (i % 10), 60 + 20 * (i % 12), 900 + 10 * (i % 5), 700);
            if (a == 3)
                w.document = QStringLiteral("file:///home/user/Documents/report-%1.txt").arg(i);
            windows->list.append(w);
        }

        AppDependencies::Services services;
        services.displays = displays;
        services.windows = windows;
        services.launch = launch;
        services.permissions = std::make_shared<testkit::TrustedPermissions>();
        services.loginItems = std::make_shared<testkit::NoLoginItem>();
        services.keepAwake = std::make_shared<testkit::NoKeepAwake>();
        services.stateProviders = {tabs};
        dependencies = std::make_unique<AppDependencies>(services);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);

        // The saved windows are what a capture gives now, and the workspace has a history.
        auto* w = new Workspace(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                                clock.now().addDays(-1));
        for (int a = 0; a < kApps; ++a)
            w->addLaunchProfile(new LaunchProfile(appID(a), QStringLiteral("App %1").arg(a), a));
        SqliteSnapshotStore store(*container->mainContext());
        store.insertWorkspace(w);
        // The layouts to be saved come from the controller's own coordinator and not from
        // hand-written values, so that they agree with what later captures of the same fakes
        // produce.
        const auto captured = runToCompletion(
            controller->makeCaptureCoordinator()->captureWindows(w, {}, false, std::nullopt), clock);
        // A capture that did not finish becomes an empty list and leaves through the count check
        // below.
        const QList<WindowLayout> layouts = captured ? captured->layouts : QList<WindowLayout>{};
        if (layouts.size() != kWindows) {
            std::fprintf(stderr, "captured %d windows, expected %d\n", int(layouts.size()), kWindows);
            std::exit(1);
        }
        for (int i = 0; i < layouts.size(); ++i)
            w->addWindow(new WindowEntry(layouts[i], i));
        // Thirty entries one minute apart, oldest first: from 3600 s before now to 3600 - 29 * 60
        // = 1860 s before. All carry the same layouts as the saved windows.
        for (int s = 0; s < 30; ++s)
            w->addSnapshot(new Snapshot(Snapshot::Reason::autoSave, layouts, clock.now().addSecs(-3600 + s * 60),
                                        QStringLiteral("Moved a window")));
        if (!store.save().ok()) {
            std::fprintf(stderr, "save failed\n");
            std::exit(1);
        }
        workspace = w;
        appState->setActiveWorkspaceID(w->id());
        service = std::make_unique<AutoSaveService>(*appState, *controller, *container, desktop, ax, clock);
    }

    // The service goes first because it was built on the controller and the container. Deletions
    // posted with deleteLater() are then carried out at once, while the clock, the application
    // state and the other remaining members still exist; no event loop is running here to do it
    // later.
    ~World() {
        service.reset();
        controller.reset();
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The benchmarks dereference this without a check, so it must be set before they run.
World* g_world = nullptr;

void BM_AutoSavePassUnchanged(benchmark::State& state) {
    World& w = *g_world;
    const QDateTime updated = w.workspace->updatedAt();
    for (auto _ : state) {
        if (!runToCompletion(w.service->checkAndSave(), w.clock))
            state.SkipWithError("the pass did not finish");
    }
    // Finishing does not tell whether a pass saved, so the workspace's time stamp is compared
    // instead, once after the loop to keep the check out of the measured time.
    if (w.workspace->updatedAt() != updated)
        state.SkipWithError("a pass wrote although nothing changed");
}

// Building the coordinator and the store is part of each timed iteration. An unfinished run, an
// error and a decision other than skip are all reported, since each would make the figure
// something else than an unchanged capture.
void BM_AutoSaveCaptureOnly(benchmark::State& state) {
    World& w = *g_world;
    for (auto _ : state) {
        auto coordinator = w.controller->makeCaptureCoordinator();
        SqliteSnapshotStore store(*w.container->mainContext());
        const auto result = runToCompletion(
            coordinator->autoSave(w.workspace.data(), store, false, false, {}, {}, w.clock.now()), w.clock);
        if (!result || !result->ok() || result->value().decision != AutoSavePolicy::Decision::skip)
            state.SkipWithError("the capture did not skip");
    }
}

BENCHMARK(BM_AutoSavePassUnchanged)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AutoSaveCaptureOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Has to exist before a World does and outlive it, as World's destructor delivers posted
    // events through it. g_world is still null here and is handed to the runner by name.
    QCoreApplication app(argc, argv);
    return testkit::runBenchmarks(argc, argv, g_world);
}
