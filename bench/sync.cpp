// A sync pass over a store of 50 workspaces, each with 40 saved windows placed here, 8 launch
// profiles and 10 rules, and 2,000 activity records of this computer.
//
//   BM_PassNothingChanged  a full pass (fetch, build and hash every record, compare, send
//                          nothing) after everything was sent; goal under 30 ms.
//   BM_FirstFullSend       the first pass of a computer: every record built, queued, written
//                          as one batch into the sync folder and marked; goal under 500 ms.
//
// Run with --benchmark_repetitions=5 and read the medians.
#include "common/BenchMain.h"
#include "model/ActivityRecord.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/ManualClock.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace zenspan;

namespace {

const QDateTime kStart(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC);

struct World {
    World() {
        auto opened = ModelContainer::open(dir.filePath("store/default.store"));
        store = std::move(*opened);
        ModelContext& context = *store->mainContext();
        for (int w = 0; w < 50; ++w) {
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
        for (int a = 0; a < 2000; ++a)
            context.insert(new ActivityRecord(QUuid::createUuid(), kStart.addSecs(a * 3600), kStart.addSecs(a * 3600 + 1800)));
        context.save();
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(SyncService::intervalKey, QStringLiteral("manual"));
    }

    // A service as a computer's first start makes it, with an empty local state and a fresh
    // sync folder; its start-up pass (no folder chosen yet) has run.
    std::unique_ptr<SyncService> freshService(int round) {
        const QString local = dir.filePath(QStringLiteral("local-%1").arg(round));
        const QString folder = dir.filePath(QStringLiteral("folder-%1").arg(round));
        QDir().mkpath(folder);
        defaults->remove(SyncService::folderKey);
        auto service = std::make_unique<SyncService>(*store->mainContext(), *defaults, SyncFiles{local},
                                                     QStringLiteral("bench"), clock);
        QCoreApplication::processEvents();
        service->setSyncFolder(folder);
        return service;
    }

    QTemporaryDir dir;
    ManualClock clock{kStart};
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<UserDefaults> defaults;
};

World* g_world = nullptr;
int g_round = 0;

void BM_PassNothingChanged(benchmark::State& state) {
    auto service = g_world->freshService(++g_round);
    QCoro::waitFor(service->syncNow(false));
    for (auto _ : state) {
        QCoro::waitFor(service->syncNow(false));
        if (service->status().kind != SyncService::Status::Kind::idle)
            state.SkipWithError("the pass failed");
    }
}
BENCHMARK(BM_PassNothingChanged)->Unit(benchmark::kMillisecond);

void BM_FirstFullSend(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto service = g_world->freshService(++g_round);
        state.ResumeTiming();
        QCoro::waitFor(service->syncNow(false));
        state.PauseTiming();
        if (service->ledger().sent.size() < 50 * (1 + 8 + 10 + 80))
            state.SkipWithError("not everything was sent");
        service.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFullSend)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return testkit::runBenchmarks(argc, argv, g_world);
}
