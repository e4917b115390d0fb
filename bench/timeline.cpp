// Opening the Snapshots tab of a workspace with 110 snapshots (1×; "--size=N" sets another count)
// of 40 windows each (two displays,
// a few pictures on the newest): the sections, the rows of the open section with their times,
// titles and miniatures, and the first paint of the whole tab. Each iteration opens the store
// afresh (not timed), so the snapshots' saved windows are read from it as on the tab's first
// opening.
//
//   BM_SnapshotsTabAllToday  all 110 snapshots from today: the open section holds 110 rows (worst case)
//   BM_SnapshotsTabAllTodayEveryRow  the same until every row is there (rows past the first
//                            screenful are added on the next turns of the event loop)
//   BM_SnapshotsTabSpread    110 snapshots over the last 30 days: the open section holds today's
//
// Each case runs with the factor 1 and 2 (110 and 220 snapshots); the output ends with the 2×/1×
// ratios.
// In-memory services stand in for the platform; widgets draw offscreen. Goal: under 50 ms to a
// painted tab. Run with --benchmark_repetitions=5 and read the medians.
#include "common/BenchMain.h"
#include "common/BenchScale.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "screens/TimelineView.h"
#include "services/AXWindowService.h"
#include "services/AppDependencies.h"
#include "services/SystemDisplayService.h"
#include "services/SystemKeepAwakeService.h"
#include "services/SystemLaunchService.h"
#include "services/SystemLoginItemService.h"
#include "services/SystemPermissionService.h"
#include "support/ManualClock.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zenspan;

namespace {

int kSnapshots = 110;
constexpr int kWindows = 40;

struct World {
    QTemporaryDir dir;
    ManualClock clock;
    FakeAccessibility ax;
    FakePlatformWorkspace platform;
    FakeWindowServer server;
    FakeScreens screens;
    FakePowerAssertions power;
    FakeLoginItems logins;
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<WorkspaceController> controller;

    World() {
        screens.setScreens({FakeScreens::fromTopLeft(1, "LEFT", QRectF(0, 0, 1920, 1200), QRectF(0, 0, 1920, 1200), 1200)});
        server.addDisplay(1, QRectF(0, 0, 1920, 1200), QUuid::createUuid());
        server.setMainDisplay(1);
        AppDependencies::Services services;
        services.launch = std::make_shared<SystemLaunchService>(platform);
        services.displays = std::make_shared<SystemDisplayService>(screens, server, platform.currentProcessIdentifier());
        services.windows = std::make_shared<AXWindowService>(ax, platform, server, clock, 0.5f);
        services.permissions = std::make_shared<SystemPermissionService>(ax, platform);
        services.loginItems = std::make_shared<SystemLoginItemService>(logins);
        services.keepAwake = std::make_shared<SystemKeepAwakeService>(power);
        dependencies = std::make_unique<AppDependencies>(services);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        appState = std::make_unique<AppState>([this] { return ax.isProcessTrusted(false); }, *defaults);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);
    }

    // A store with one workspace and its snapshots, the newest first in time order `spacing` apart.
    QString makeStore(const QString& name, qint64 spacingSeconds, int count) {
        const QString path = dir.filePath(name + QString::number(count) + "/default.store");
        auto opened = ModelContainer::open(path);
        if (!opened.ok())
            std::abort();
        ModelContext& context = *opened.value()->mainContext();
        auto* w = new Workspace("Bench", WorkspaceColor::blue, "star", 0, clock.now());
        QImage image(160, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 70);
        for (int s = 0; s < count; ++s) {
            QList<WindowLayout> windows;
            for (int i = 0; i < kWindows; ++i) {
                WindowLayout l;
                l.bundleID = QString("org.example.App%1").arg(i % 8);
                l.appName = QString("App%1").arg(i % 8);
                l.title = QString("Window %1 of snapshot %2 — a document title").arg(i).arg(s);
                l.display = DisplayRef{i % 2 ? QString("uuid-right") : QString("uuid-left"), i % 2 ? "RIGHT" : "LEFT", 1920, 1200};
                l.frame = UnitRect{(i % 4) * 0.25, (i % 3) * 0.3, 0.25, 0.3};
                if (i % 4 == 0)
                    l.state = WindowState(BrowserWindowState{{"https://example.com/a", "https://example.com/b"}, 0, false});
                windows.append(l);
            }
            auto* snapshot = new Snapshot(Snapshot::Reason::autoSave, windows, clock.now().addSecs(-spacingSeconds * s),
                                          QString("Auto-saved change %1").arg(s));
            if (s == 0) {
                QList<std::optional<QByteArray>> pictures;
                for (int i = 0; i < kWindows; ++i)
                    pictures.append(jpeg);
                snapshot->setThumbnails(pictures);
            }
            w->addSnapshot(snapshot);
        }
        context.insert(w);
        if (!context.save().ok())
            std::abort();
        return path;
    }
};

World* world = nullptr;

// The store of `name` with the case's factor times the 1× count of snapshots, made once: a minute
// apart, or spread over the last 30 days.
QString storeFor(benchmark::State& state, const QString& name, bool spread) {
    static QHash<QString, QString> made;
    const int count = kSnapshots * int(state.range(0));
    const QString key = name + QString::number(count);
    if (!made.contains(key))
        made.insert(key, world->makeStore(name, spread ? 30 * 24 * 3600 / count : 60, count));
    return made.value(key);
}

void openTab(benchmark::State& state, const QString& path, bool everyRow = false) {
    const int count = kSnapshots * int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto opened = ModelContainer::open(path);
        if (!opened.ok())
            std::abort();
        std::unique_ptr<ModelContainer> container = std::move(opened.value());
        ModelContext& context = *container->mainContext();
        Workspace* workspace = context.fetchWorkspaces().value().first();
        ScreenEnvironment env;
        env.appState = world->appState.get();
        env.controller = world->controller.get();
        env.context = &context;
        env.dependencies = world->dependencies.get();
        env.clock = &world->clock;
        state.ResumeTiming();

        // In a scroll area of the detail column's size, as the detail view shows it.
        auto view = std::make_unique<QScrollArea>();
        view->setWidgetResizable(true);
        auto* tab = new TimelineView(workspace, env);
        view->setWidget(tab);
        view->resize(760, 900);
        view->show();
        QImage painted = view->grab().toImage();   // lays out and paints what is on screen
        benchmark::DoNotOptimize(painted);
        // Rows past the first screenful are added on the following turns of the event loop.
        while (everyRow && tab->rows().size() < count)
            QCoreApplication::processEvents();

        state.PauseTiming();
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        container.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_SnapshotsTabAllToday(benchmark::State& state) { openTab(state, storeFor(state, "today", false)); }

void BM_SnapshotsTabSpread(benchmark::State& state) { openTab(state, storeFor(state, "spread", true)); }

void BM_SnapshotsTabAllTodayEveryRow(benchmark::State& state) {
    openTab(state, storeFor(state, "today-all", false), true);
}

BENCHMARK(BM_SnapshotsTabAllToday)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotsTabAllTodayEveryRow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotsTabSpread)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kSnapshots = testkit::takeSize(argc, argv, kSnapshots);
    QApplication app(argc, argv);
    testkit::ScaleRatioReporter reporter;
    return testkit::runBenchmarks(argc, argv, world, &reporter);
}
