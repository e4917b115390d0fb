// The layout editor's two hot paths, for a workspace of 40 saved windows on 3 displays (two
// tab groups among them), drawn offscreen. "--size=N" sets the number of windows; each case runs
// with that many and twice as many (its argument, the factor), and the output ends with the
// 2×/1× ratios.
//
//   BM_RebuildLayoutTabAfterStoreChange  one saved frame changes; the tab builds the diagram
//                                        model again, updates its boxes and lists, lays out and
//                                        paints. Goal: under 16 ms (one frame).
//   BM_BuildLayoutTab                    the whole tab made, laid out and painted from nothing
//                                        (opening the tab); no goal, for comparison.
//   BM_TileDragStep                      one pointer step of a tile drag over another box:
//                                        snapping, the preview, the drag ghost and the repaint of
//                                        the screen area and the overlay. Goal: under 4 ms.
//
// Run with --benchmark_repetitions=9 and read the medians.
#include "capture/CaptureFakes.h"
#include "common/BenchKit.h"
#include "common/BenchMain.h"
#include "common/BenchScale.h"
#include "layout_editor/DisplayFigure.h"
#include "layout_editor/LayoutDiagramView.h"
#include "layout_editor/LayoutTabView.h"
#include "layout_editor/WindowTile.h"
#include <QPainter>
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "services/AppDependencies.h"
#include "services/KeepAwakeService.h"
#include "services/LoginItemService.h"
#include "services/PermissionService.h"
#include "support/ManualClock.h"
#include "workspace/WorkspaceController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace zenspan;

namespace {

int kWindows = 40;

void mouse(QWidget* target, QEvent::Type type, QPointF pos) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

struct World {
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<ModelContainer> container;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppState> appState;
    std::shared_ptr<capturetest::FakeDisplayService> displays = std::make_shared<capturetest::FakeDisplayService>();
    std::unique_ptr<AppDependencies> dependencies;
    std::unique_ptr<WorkspaceController> controller;
    // By factor: the workspace and its open tab.
    struct Scaled {
        QPointer<Workspace> workspace;
        std::unique_ptr<LayoutTabView> tab;
    };
    std::map<int, Scaled> scaled;

    World() {
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("store/default.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "store: %s\n", qPrintable(opened.error().description));
            std::exit(1);
        }
        container = std::move(opened.value());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        appState = std::make_unique<AppState>([] { return true; }, *defaults);
        displays->list = {testkit::display("LEFT", "00000000-0000-0000-0000-00000000000A", QRectF(0, 0, 1920, 1200), true),
                          testkit::display("MIDDLE", "00000000-0000-0000-0000-00000000000B", QRectF(1920, 0, 2560, 1440), false),
                          testkit::display("RIGHT", "00000000-0000-0000-0000-00000000000C", QRectF(4480, 0, 1512, 982), false)};
        appState->setConnectedDisplays(displays->list);
        AppDependencies::Services services;
        services.displays = displays;
        services.windows = std::make_shared<capturetest::FakeWindowService>();
        services.launch = std::make_shared<capturetest::FakeLaunchService>();
        services.permissions = std::make_shared<testkit::TrustedPermissions>();
        services.loginItems = std::make_shared<testkit::NoLoginItem>();
        services.keepAwake = std::make_shared<testkit::NoKeepAwake>();
        dependencies = std::make_unique<AppDependencies>(services);
        controller = std::make_unique<WorkspaceController>(*dependencies, *appState, clock);
    }

    // The workspace of the case's factor times the 1× windows, with its tab open; made once.
    Scaled& at(benchmark::State& state) {
        const int factor = int(state.range(0));
        Scaled& found = scaled[factor];
        if (found.tab)
            return found;
        auto* w = new Workspace(QStringLiteral("Work"), WorkspaceColor::blue, QStringLiteral("star"), 0, clock.now());
        for (int i = 0; i < kWindows * factor; ++i) {
            WindowLayout l;
            l.bundleID = QStringLiteral("org.example.app%1").arg(i % 8);
            l.appName = QStringLiteral("App %1").arg(i % 8);
            l.title = QStringLiteral("Document %1 — a title of ordinary length").arg(i);
            l.display = displays->list[i % 3].ref;
            l.frame = UnitRect{0.02 * (i % 20), 0.03 * (i % 15), 0.4 + 0.01 * (i % 7), 0.5};
            if (i >= 30 && i < 36)
                l.tab = SavedTab{i < 33 ? 1 : 2, i % 3, i % 3 == 1};
            w->addWindow(new WindowEntry(l, i));
        }
        container->mainContext()->insert(w);
        (void)container->mainContext()->save();
        found.workspace = w;
        found.tab = std::make_unique<LayoutTabView>(w, *appState, *controller, *container->mainContext(), clock);
        found.tab->resize(1100, 900);
        found.tab->show();
        settle();
        return found;
    }

    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
};

World* g_world = nullptr;

void BM_RebuildLayoutTabAfterStoreChange(benchmark::State& state) {
    World::Scaled& world = g_world->at(state);
    WindowEntry* entry = world.workspace->windowsInOrder().at(5);
    int n = 0;
    for (auto _ : state) {
        entry->setUnitX((n++ % 2) ? 0.1 : 0.2);
        world.tab->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QCoreApplication::processEvents();
    }
    World::settle();
}
BENCHMARK(BM_RebuildLayoutTabAfterStoreChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_BuildLayoutTab(benchmark::State& state) {
    World& world = *g_world;
    Workspace* workspace = world.at(state).workspace;
    for (auto _ : state) {
        LayoutTabView tab(workspace, *world.appState, *world.controller, *world.container->mainContext(),
                          world.clock);
        tab.resize(1100, 900);
        tab.show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_BuildLayoutTab)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_TileDragStep(benchmark::State& state) {
    World::Scaled& world = g_world->at(state);
    world.tab->rebuild();
    World::settle();
    LayoutDiagramView* diagram = world.tab->diagram();
    ScreenArea* area = diagram->figures()[0]->screenArea();
    ScreenArea* other = diagram->figures()[1]->screenArea();
    const auto& window = area->display().windows.last();
    const QPointF start = area->tileRect(window).center();
    const QPointF beyond = area->mapFromGlobal(other->mapToGlobal(other->tileArea().center()));
    const QPointF further = beyond + QPointF(13, 7);
    mouse(area, QEvent::MouseMove, start);
    mouse(area, QEvent::MouseButtonPress, start);
    mouse(area, QEvent::MouseMove, start + QPointF(5, 0));
    mouse(area, QEvent::MouseMove, beyond);
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // Steps over another display: the tile's preview snaps, the ghost follows.
        mouse(area, QEvent::MouseMove, (n++ % 2) ? further : beyond);
        // The repaint the step asked for (the tile, the ghost, the outline), done now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QCoreApplication::processEvents();
    }
    // Back to the start, so the drag changes nothing.
    mouse(area, QEvent::MouseMove, start);
    mouse(area, QEvent::MouseButtonRelease, start);
    World::settle();
}
BENCHMARK(BM_TileDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kWindows = testkit::takeSize(argc, argv, kWindows);
    QApplication app(argc, argv);
    testkit::ScaleRatioReporter reporter;
    return testkit::runBenchmarks(argc, argv, g_world, &reporter);
}
