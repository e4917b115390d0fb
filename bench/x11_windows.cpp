// Listing all windows through the X11 backings with 10 and 50 real xterms.
// Needs an X session with a window manager (the one scripts/test starts, or your own):
//   DISPLAY=:N build/bench/bench_x11_windows
// "Cold" makes every listing read the server anew (as after any change on the desktop);
// "Warm" lets the listing reuse the previous read while nothing changed.
#include "fakes/FakePlatformWorkspace.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowServer.h"
#include "services/AXWindowService.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zenspan;

namespace {

// The xterms of the current run, started once for the largest count and shared.
struct Xterms {
    std::vector<std::unique_ptr<QProcess>> processes;

    ~Xterms() { stop(); }

    // Makes sure exactly `n` xterms run and are managed by the window manager.
    bool ensure(int n) {
        X11Connection* c = X11Connection::shared();
        while (int(processes.size()) > n) {
            processes.back()->terminate();
            if (!processes.back()->waitForFinished(3000)) {
                processes.back()->kill();
                processes.back()->waitForFinished(3000);
            }
            processes.pop_back();
        }
        while (int(processes.size()) < n) {
            auto p = std::make_unique<QProcess>();
            p->setStandardOutputFile(QProcess::nullDevice());
            p->setStandardErrorFile(QProcess::nullDevice());
            const int i = int(processes.size());
            const QString geometry = QStringLiteral("40x8+%1+%2").arg(20 + (i % 10) * 360).arg(40 + (i / 10) * 200);
            p->start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("bench-xterm-%1").arg(i),
                                               QStringLiteral("-geometry"), geometry, QStringLiteral("-e"),
                                               QStringLiteral("sleep"), QStringLiteral("3600")});
            if (!p->waitForStarted(5000))
                return false;
            processes.push_back(std::move(p));
        }
        // Bounded wait until the window manager lists all of them.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            QCoreApplication::processEvents();
            int found = 0, xterms = 0;
            const auto snap = c->clients(true);
            for (const auto& p : processes)
                for (const X11ClientWindow& w : snap->windows)
                    if (w.pid == qint32(p->processId()) && w.wmState == 1u) {
                        ++found;
                        break;
                    }
            for (const X11ClientWindow& w : snap->windows)
                xterms += w.title.startsWith(QStringLiteral("bench-xterm-")) ? 1 : 0;
            if (found >= n && xterms == n)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    void stop() {
        for (auto& p : processes) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(3000);
            }
        }
        processes.clear();
    }
};

Xterms* g_xterms = nullptr;

struct Stack {
    FakePlatformWorkspace workspace;
    X11Accessibility ax{X11Connection::shared()};
    X11WindowServer server{X11Connection::shared()};
    AXWindowService service{ax, workspace, server, SystemClock::shared()};

    explicit Stack(int n) {
        for (int i = 0; i < n; ++i)
            workspace.addRunning(qint32(g_xterms->processes[i]->processId()), QStringLiteral("xterm"),
                                 QStringLiteral("XTerm"));
    }
};

bool prepare(benchmark::State& state, int n) {
    if (!X11Connection::shared() || !X11Connection::shared()->windowManagerCheckWindow()) {
        state.SkipWithError("needs an X session with a window manager");
        return false;
    }
    if (!g_xterms->ensure(n)) {
        state.SkipWithError("xterms did not start");
        return false;
    }
    return true;
}

void BM_AllWindowsCold(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!prepare(state, n))
        return;
    Stack stack(n);
    X11Connection* c = X11Connection::shared();
    qsizetype listed = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents(); // a turn of the event loop between listings
        c->invalidateClients();
        const QList<LiveWindow> windows = stack.service.allWindows(false);
        listed = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = double(listed);
    if (listed < n)
        state.SkipWithError("not every xterm was listed");
}

void BM_AllWindowsWarm(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!prepare(state, n))
        return;
    Stack stack(n);
    qsizetype listed = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents(); // a turn of the event loop between listings
        const QList<LiveWindow> windows = stack.service.allWindows(false);
        listed = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = double(listed);
}

// The whole desktop stack: the running applications of the desktop (xterms are one application
// by identity), their windows and the on-screen order.
void BM_AllWindowsDesktop(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!prepare(state, n))
        return;
    X11Connection* c = X11Connection::shared();
    LinuxPlatformWorkspace workspace(c);
    const X11WindowOwners owners = [&](std::span<const X11ClientWindow> w) { return workspace.applicationPids(w); };
    X11Accessibility ax(c, owners);
    X11WindowServer server(c);
    server.setWindowOwners(owners);
    AXWindowService service(ax, workspace, server, SystemClock::shared());
    qsizetype listed = 0;
    for (auto _ : state) {
        QCoreApplication::processEvents();
        c->invalidateClients();
        const QList<LiveWindow> windows = service.allWindows(false);
        listed = windows.size();
        benchmark::DoNotOptimize(windows.data());
    }
    state.counters["windows"] = double(listed);
    if (listed < n)
        state.SkipWithError("not every xterm was listed");
}

// The layer below: one batched read of every client with every field.
void BM_ClientListing(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!prepare(state, n))
        return;
    X11Connection* c = X11Connection::shared();
    for (auto _ : state) {
        auto windows = c->listClientsFrontToBack(X11Field::All);
        benchmark::DoNotOptimize(windows.data());
    }
}

} // namespace

BENCHMARK(BM_AllWindowsCold)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AllWindowsWarm)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AllWindowsDesktop)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ClientListing)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Xterms xterms;
    g_xterms = &xterms;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    xterms.stop();
    return 0;
}
