// Planning and registering the hot keys again after a save that changed none of them, with 50
// workspaces that each have a hot key (and the capture hot key): fetch the workspaces, read the
// desktop's shortcuts, build the plan, compare it with the one in force, and register it (the
// service changes only what differs: here nothing).
//
//   BM_ReplanUnchanged   HotkeyWiring::refresh(), as the store's did-save runs it
//   BM_SaveAndReplan     a rename saved to the store, which re-plans through did-save
//                        (includes the store's own write, for comparison)
//
// The application object runs over the in-memory platform, so the figure is Zenspan's own work.
// Goal: under 2 ms per re-plan. Run with --benchmark_repetitions=5 and read the medians.
#include "app/AppHotkeys.h"
#include "app/ZenspanApp.h"
#include "automation/HotkeyCenter.h"
#include "automation/HotkeyWiring.h"
#include "common/BenchMain.h"
#include "fakes/FakeAccessibility.h"
#include "fakes/FakeHotKeys.h"
#include "fakes/FakeLoginItems.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakePowerAssertions.h"
#include "fakes/FakeScreens.h"
#include "fakes/FakeWindowServer.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "platform/KeySymbols.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

using namespace zenspan;

namespace {

constexpr int kWorkspaces = 50;

struct World {
    FakeAccessibility accessibility;
    FakeWindowServer windowServer;
    FakeScreens screens;
    FakePlatformWorkspace workspace;
    FakePowerAssertions power;
    FakeLoginItems loginItems;
    FakeHotKeys hotKeys;
    ManualClock clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ZenspanApp> app;
    Workspace* renamed = nullptr;

    World() {
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        screens.addScreen(FakeScreens::fromTopLeft(1, "LEFT", QRectF(0, 0, 1920, 1200), QRectF(0, 24, 1920, 1176), 1200));
        ZenspanApp::Options o;
        o.storePath = dir.filePath("store/default.store");
        o.defaults = defaults.get();
        o.clock = &clock;
        o.platform = PlatformBackings{&accessibility, &windowServer, &screens, &workspace, &power, &loginItems, &clock};
        o.platform->hotKeys = &hotKeys;
        o.showMainWindow = false;
        o.showTrayIcon = false;
        auto started = ZenspanApp::start(o);
        if (!std::holds_alternative<std::unique_ptr<ZenspanApp>>(started)) {
            std::fprintf(stderr, "the application did not start\n");
            std::exit(1);
        }
        app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));
        ModelContext& context = *app->container().mainContext();
        const QList<quint32> codes = KeySymbols::knownKeyCodes();
        for (int i = 0; i < kWorkspaces; ++i) {
            auto* w = new Workspace(QStringLiteral("Workspace %1").arg(i), WorkspaceColor::blue,
                                    QStringLiteral("terminal"), i, clock.now());
            const quint32 code = codes[i % codes.size()];
            w->setHotkey(Hotkey{code, QStringLiteral("K%1").arg(code), Hotkey::Modifiers(1 + i % 15)});
            context.insert(w);
            if (i == 0)
                renamed = w;
        }
        if (!context.save().ok()) {
            std::fprintf(stderr, "the store did not save\n");
            std::exit(1);
        }
        if (app->hotkeys().center().plan().bindings.size() < kWorkspaces) {
            std::fprintf(stderr, "expected %d bindings\n", kWorkspaces);
            std::exit(1);
        }
    }
};

World* world = nullptr;

void BM_ReplanUnchanged(benchmark::State& state) {
    HotkeyWiring& wiring = *world->app->hotkeys().wiring();
    const int taken = world->hotKeys.taken;
    for (auto _ : state)
        wiring.refresh();
    if (world->hotKeys.taken != taken)
        state.SkipWithError("an unchanged plan grabbed keys again");
}
BENCHMARK(BM_ReplanUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SaveAndReplan(benchmark::State& state) {
    ModelContext& context = *world->app->container().mainContext();
    int n = 0;
    for (auto _ : state) {
        world->renamed->rename(QStringLiteral("Renamed %1").arg(++n));
        if (!context.save().ok())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveAndReplan)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    return testkit::runBenchmarks(argc, argv, world);
}
