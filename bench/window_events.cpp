// What a title change of one window costs this process, with 10 and with 60 real xterms on the
// desktop and the window observers installed as the application installs them (Auto Save's
// application monitor over the live X11 Accessibility and running-application backings).
// Runs on a real X session with a window manager:
//   DISPLAY=:N build/bench/bench_window_events
// Without $DISPLAY it says so and measures nothing.
//
// Each iteration sets the title of the next xterm (round robin) from a second X connection and
// sleeps in the event loop until the monitor has told of the change. The reported time is the
// CPU time this process spent per change (user + system, every thread), not the wall time;
// "wall_ms" is the median wall time per change.
#include "common/LiveX11World.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "services/AppActivityMonitor.h"
#include "workspace/AutoSaveService.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace zenspan;

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Desktop {
    testkit::Xterms xterms;
    std::vector<xcb_window_t> windows;

    // Makes at least `n` xterms run and be managed.
    bool ensure(int n) {
        while (int(windows.size()) < n) {
            testkit::XtermOptions options;
            options.title = testkit::uniqueTitle(QStringLiteral("events"), QString::number(windows.size()));
            const int i = int(windows.size());
            options.geometry = QStringLiteral("30x6+%1+%2").arg(20 + (i % 10) * 180).arg(40 + (i / 10) * 120);
            testkit::Xterm* x = xterms.start(options);
            if (!x)
                return false;
            windows.push_back(x->window);
        }
        return true;
    }
};

Desktop* g_desktop = nullptr;

void BM_TitleChange(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!g_desktop || !g_desktop->ensure(n)) {
        state.SkipWithError("no X session with a window manager, or the xterms did not start");
        return;
    }
    X11Connection* conn = X11Connection::shared();
    auto other = X11Connection::open();
    if (!other) {
        state.SkipWithError("no second X connection");
        return;
    }
    SystemClock& clock = SystemClock::shared();
    // The backings and Auto Save as the application makes them, fresh for this count.
    testkit::LiveX11World live(conn, QStringLiteral("zz-window-events-none"), clock);
    AutoSaveService autoSave(*live.appState, *live.controller, *live.container, live.workspace, live.ax, clock);
    int changes = 0;
    QEventLoop* waiting = nullptr;
    auto original = autoSave.monitor().onChange;
    autoSave.monitor().onChange = [&](const QString& bundleID) {
        ++changes;
        if (original)
            original(bundleID);
        if (waiting)
            waiting->quit();
    };
    // Let what starting up left behind settle.
    testkit::waitUntil([] { return false; }, 500);

    const xcb_atom_t name = other->atoms()._NET_WM_NAME;
    const xcb_atom_t utf8 = other->atoms().UTF8_STRING;
    std::vector<double> wallMs;
    int round = 0;
    int missed = 0;
    for (auto _ : state) {
        const xcb_window_t window = g_desktop->windows[size_t(round % n)];
        const QByteArray title = QByteArrayLiteral("events title ") + QByteArray::number(++round);
        const int before = changes;
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpuSeconds();
        xcb_change_property(other->xcb(), XCB_PROP_MODE_REPLACE, window, name, utf8, 8, title.size(), title.constData());
        xcb_flush(other->xcb());
        // Sleep in the event loop (no polling) until the change was told, bounded.
        while (changes == before) {
            QEventLoop loop;
            waiting = &loop;
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            waiting = nullptr;
            if (changes == before) {
                ++missed;
                break;
            }
        }
        state.SetIterationTime(cpuSeconds() - cpu);
        wallMs.push_back(wall.nsecsElapsed() / 1e6);
    }
    autoSave.monitor().onChange = original;
    state.counters["wall_ms"] = median(wallMs);
    state.counters["windows"] = n;
    if (missed > 0)
        state.SkipWithError("a title change was not told within 2 s");
}

} // namespace

BENCHMARK(BM_TitleChange)->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)
    ->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir root;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toLocal8Bit());
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_window_events: $DISPLAY is not set; start an X session with a window manager "
                             "(see scripts/test) and run DISPLAY=:N bench_window_events. Nothing measured.\n");
        return 0;
    }
    std::unique_ptr<Desktop> desktop;
    if (testkit::x11Session())
        desktop = std::make_unique<Desktop>();
    else
        std::fprintf(stderr, "bench_window_events: no EWMH window manager on $DISPLAY\n");
    g_desktop = desktop.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_desktop = nullptr;
    desktop.reset();
    return 0;
}
