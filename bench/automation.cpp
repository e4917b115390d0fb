// One automation event decided over 200 rules in 50 workspaces (four rules each: a display,
// a schedule, a Wi-Fi network and an application launch), the way the automation service does
// it for every event: take a snapshot of every rule (decoding each stored trigger) into the
// service's snapshot buffer, then decide.
// "--size=N" sets the number of workspaces; each case runs with that many and twice as many (its
// argument, the factor), and the output ends with the 2×/1× ratios.
//
//   BM_DecideOnly           the decision over ready snapshots
//   BM_SnapshotsAndDecide   snapshots from the workspaces' rules (decoding included) + decision,
//                           one buffer kept across events as the service keeps it
//
// Goal: under 0.1 ms per event. Run with --benchmark_repetitions=5 and read the medians.
//
// Instructions per event of BM_SnapshotsAndDecide (callgrind, --size=400, the first read that
// decodes every trigger left out), 400 and 800 workspaces: 298 k and 614 k (2.06×) when every
// comparison normalized both texts and every rule's snapshot was checked for its workspace's id;
// 205 k and 418 k (2.04×) with Latin texts compared as they are and a workspace checked once.
// Time (--size=400, medians of 5 repetitions, five runs at load 14-20): BM_DecideOnly 2×/1×
// 1.93-2.12 (one run 1.44); BM_SnapshotsAndDecide 2.30 / 2.33 / 2.42 / 2.63 / 2.79 (median
// 2.42) for 2.04× the instructions: the decision scales with the rules; what grows faster is the
// per-event walk over every rule and workspace object to see that none changed, whose 3,200
// scattered objects outgrow the processor's caches.
#include "automation/AutomationDecision.h"
#include "automation/AutomationService.h"
#include "common/BenchMain.h"
#include "common/BenchScale.h"
#include "model/AutomationRule.h"
#include "model/Workspace.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

using namespace zenspan;

namespace {

using Trigger = AutomationRule::Trigger;

int g_workspaces = 50;

struct World {
    std::vector<std::unique_ptr<Workspace>> workspaces;
    // The first 1× and the first 2× workspaces.
    QList<Workspace*> list[3];

    World() {
        for (int i = 0; i < 2 * g_workspaces; ++i) {
            auto w = std::make_unique<Workspace>(QStringLiteral("Workspace %1").arg(i), WorkspaceColor::blue,
                                                 QStringLiteral("star"), i, QDateTime::currentDateTimeUtc());
            const DisplayRef display{QStringLiteral("UUID-%1").arg(i), QStringLiteral("Display %1").arg(i), 2560, 1440};
            w->addRule(new AutomationRule(Trigger(Trigger::DisplayConnected{display}), AutomationRule::Action::activateWorkspace, true));
            w->addRule(new AutomationRule(Trigger(Trigger::Schedule{540 + i, {2, 3, 4, 5, 6}}),
                                          AutomationRule::Action::activateWorkspace, true));
            w->addRule(new AutomationRule(Trigger(Trigger::WifiNetwork{QStringLiteral("Network %1").arg(i)}),
                                          AutomationRule::Action::activateWorkspace, true));
            w->addRule(new AutomationRule(Trigger(Trigger::AppLaunched{QStringLiteral("org.example.App%1").arg(i)}),
                                          AutomationRule::Action::runShortcut, true));
            if (i < g_workspaces)
                list[1].append(w.get());
            list[2].append(w.get());
            workspaces.push_back(std::move(w));
        }
    }
};

// The launch of the last workspace's application: every rule is examined, one matches.
AutomationEvent lastLaunch(benchmark::State& state) {
    return AutomationEvent::appLaunched(QStringLiteral("org.example.App%1").arg(g_workspaces * state.range(0) - 1));
}

World* g_world = nullptr;

void BM_DecideOnly(benchmark::State& state) {
    const QList<RuleSnapshot> rules = AutomationService::snapshots(g_world->list[state.range(0)]);
    const AutomationEvent event = lastLaunch(state);
    for (auto _ : state) {
        auto decision = AutomationDecision::decide(event, rules, std::nullopt, true, false);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_DecideOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_SnapshotsAndDecide(benchmark::State& state) {
    const QList<Workspace*>& workspaces = g_world->list[state.range(0)];
    const AutomationEvent event = lastLaunch(state);
    RuleSnapshotBuffer buffer;
    for (auto _ : state) {
        auto decision = AutomationDecision::decide(event, buffer.read(workspaces), std::nullopt, true, false);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_SnapshotsAndDecide)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return testkit::runScaledBenchmarks(argc, argv, g_workspaces, g_world); }
