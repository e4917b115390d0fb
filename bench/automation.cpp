// One automation event decided over 200 rules in 50 workspaces (four rules each: a display,
// a schedule, a Wi-Fi network and an application launch), the way the automation service does
// it for every event: take a snapshot of every rule (decoding each stored trigger) into the
// service's snapshot buffer, then decide.
// "--size=N" sets the number of workspaces; each case runs with that many and twice as many (its
// argument, the factor), and the output ends with the 2×/1× ratios.
//
//   BM_DecideOnly           the decision over ready snapshots
//   BM_SnapshotsAndDecide   snapshots from the workspaces' rules (decoding included) + decision,
//                           one buffer kept across events as the service keeps it; nothing
//                           changes between events, so the last snapshots serve again
//   BM_OneWriteAndDecide    the same with one rule written before each event: every rule and
//                           workspace is looked at again, one snapshot made anew
//
// Goal: under 0.1 ms per event. Run with --benchmark_repetitions=5 and read the medians.
//
// Instructions per event of BM_SnapshotsAndDecide (callgrind, --size=400, the cost between two
// reads, the first read that decodes every trigger left out), 400 and 800 workspaces: 298 k and
// 614 k (2.06×) when every comparison normalized both texts and every rule's snapshot was checked
// for its workspace's id; 199 k and 403 k (2.02×) with Latin texts compared as they are and a
// workspace checked once, of which the walk over every rule and workspace object to see that none
// changed took 63 k and 126 k; 136 k and 276 k (2.03×) when a read that finds nothing changed
// since the last one visits no rule or workspace (45 instructions); 95 k and 195 k (2.04×) with
// the event's texts normalized once per decision and Latin-1 texts seen to be composed many
// characters at a time.
// Time (--size=400, medians of 5 repetitions, ten runs at load 4-19 before, five at load 15-18
// after): BM_SnapshotsAndDecide 2×/1× median 2.29 before (2.14-3.11: the walk's 3,200 scattered
// objects outgrew the processor's caches), 2.00 after (1.93-2.18), 15 µs → 7.3 µs at 400 and
// 41 µs → 14.5 µs at 800; BM_DecideOnly 2.10 → 2.04, 11 µs → 7.2 µs at 400.
// BM_OneWriteAndDecide: the read looked at every rule, 2×/1× 2.42 (one run); looking only at
// the rules of a workspace whose rules' version changed, the write and the read take 37 k and
// 73 k instructions, 2×/1× 1.51-2.70 over five runs at load 1.5 (median 2.18), 9.9 µs and 20.6 µs.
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

void BM_OneWriteAndDecide(benchmark::State& state) {
    const QList<Workspace*>& workspaces = g_world->list[state.range(0)];
    const AutomationEvent event = lastLaunch(state);
    AutomationRule* written = workspaces.constFirst()->rules().at(1);
    RuleSnapshotBuffer buffer;
    bool lights = false;
    for (auto _ : state) {
        lights = !lights;
        written->setShortcutName(lights ? std::optional<QString>(QStringLiteral("Lights")) : std::nullopt);
        auto decision = AutomationDecision::decide(event, buffer.read(workspaces), std::nullopt, true, false);
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_OneWriteAndDecide)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) { return testkit::runScaledBenchmarks(argc, argv, g_workspaces, g_world); }
