// A switch to a workspace of 30 windows (6 terminal applications of 5 xterms each, installed for
// this run only) whose applications all run, so that the switch only lists, matches, places,
// raises and hides. Runs on a real X session with a window manager:
//   DISPLAY=:N build/bench/bench_switch
// Without $DISPLAY it says so and measures nothing.
//
// The switch's own waits (the pauses before and between raising, polling) are not waited for:
// the clock records each pause and moves its time on at once, so the figure is the work alone.
// Counters: the median share of each phase in milliseconds, from the progress the controller
// shows: launch (listing and unhiding the applications), windows (listing, matching), placing,
// raising (raising, settling, other windows), after (hiding the other applications, recording
// the outside windows), the pauses the switch asked for ("waits", not spent), and the waits for
// the window manager to carry out the requests before ("wm_waits", a count).
// BM_WindowWritesAlone gives the floors: the same 30 windows' frame changes and raises through
// the window service alone. Its frame changes come twice: moves only (Arg 0) and moves with a
// resize each round (Arg 2), the latter asking of the window manager what the switch asks.
//
// Figures (openbox; callgrind instructions of switchTo alone, which load does not change; times
// are medians of 15 runs of this program at load 2-22, before and after taking turns, and of the
// 6 of them at load 2-5). The window manager's floor is Arg 2 + Arg 1, what the switch asks of it.
//                                        before      after the listing follows our requests
//   instructions per switch              7.72 M      3.83 M
//     of them in clients()               4.91 M      1.09 M
//   clients() / readClients() per switch 1,369 / 686 1,369 / 24
//   listings that read windows           3.0 (whole) 4.0 (only what changed)
//   floor instructions (Arg 2 + Arg 1)   1.14 M      0.96 M
//   CPU time of the switch, load 2-5     10.6 ms     7.4 ms
//   CPU time, switch / floor             2.41        1.36   (load 2-5: 2.53 -> 1.56)
//   wall time, switch / floor            1.42        1.41   (load 2-5: 1.50 -> 1.44)
// The next round (openbox; instructions as above; waits on the X server counted as the replies a
// read waited for that had not come yet; times are medians of 6 runs each at load 20-22, before
// and after taking turns):
//                                        before      after the monitors, the check window and
//                                                    the window attributes cost less
//   instructions per switch              3.85 M      3.23 M
//   waits on the X server per switch     16.5        11.3   (floor: 24, through the window service)
//   waits for the window manager         2           2      (floor: 2)
//   CPU time, switch / floor             1.19        1.06
//   wall time, switch / floor            1.36        1.18
// The next round (openbox; instructions as above, per switch, inclusive; times are medians of
// 6 runs each at load 1.3-7.7, before and after taking turns):
//                                        before      after a move or resize reads back position and
//                                                    size alone, no document matching without
//                                                    documents, a window's attributes read once
//   instructions per switch              3.22 M      2.54 M
//     reading windows from the server    0.68 M      0.40 M
//     window attribute reads             0.45 M      0.32 M
//     matching for documents             0.16 M      0
//   floor instructions (Arg 2 + Arg 1)   0.94 M      0.90 M
//   instructions, switch / floor         3.45        2.82
//   CPU time, switch / floor             1.50        1.35   (CPU time of the switch: 8.8 -> 8.2 ms)
//   wall time, switch / floor            1.36        1.25
// Above the floor are still the switch's own reads (after: the listing after placing, which the
// landing check needs, 0.47 M; the windows outside the workspace, 0.40 M; the landing check,
// 0.35 M; the listing before placing, 0.29 M; the applications' windows, 0.17 M; the displays,
// read twice, 0.17 M), none of which the floor's writes make.
// The next round (openbox; instructions as above, per switch; times are medians of 5 runs each,
// before and after taking turns, at load 2.5-8, and of the 2 each at load 2.5-5):
//                                        before      after the activation goes out right behind
//                                                    the raises, without a listing between
//   waits for the window manager         2           1      (floor: 2, one per Arg)
//   instructions per switch              2.56 M      2.49 M
//   raising_ms                           61.4        54.8   (load 2.5-5: 56.4, 59.4 -> 54.8, 51.9)
//   CPU time, switch / floor             1.82        1.67   (load 2.5-5: 1.38, 1.39 -> 1.05, 1.29)
//   wall time, switch / floor            1.28        1.27   (load 2.5-5: 1.28, 1.26 -> 0.96, 1.23)
// The activation used to list the windows first, to find the application's front window: that
// listing waited for the window manager to carry out the frames and raises, and the activation
// then had a wait of its own. That second wait took 9 ms (median of 50, load 4-6) whatever it
// asked of the window manager (the activation, a raise alone, or nothing): the window manager is
// still busy with what the first wait's requests set off (30 xterms at new sizes). The window
// raised last is the front one, so the activation now follows the raises at once and one wait
// covers them all. The floor's figures swing with the load as much as the switch's: the ratios
// above are noisy, the counts of waits and instructions are not.
// At low load (0.5-1.2), the old and new binaries in turns, 3 runs of 5 repetitions each: the
// switch 65.4 / 61.5 / 65.4 ms wall and 6.42 / 6.47 / 6.94 ms CPU before, 58.6 / 54.7 / 59.9 ms
// and 5.96 / 5.97 / 6.25 ms after; switch / floor, wall 1.26 / 1.37 / 1.48 before, 1.29 / 1.05 /
// 1.32 after; CPU 1.30 / 1.40 / 1.58 before, 1.31 / 1.26 / 1.30 after.
// The next round traced one switch (openbox; the times of the requests sent and of the events and
// replies waited for, at load 15-30, where the window manager is slower than at low load): the
// raising phase is the window manager carrying out, in order, what placing and raising asked.
// The 30 moves with resizes come first (1.1-2 ms each: each xterm answers its new size by
// writing its size hints anew, which the window manager reads again), then the 30 raises
// (0.3-0.6 ms each: a restack, the stacking list written on the root, a synthetic
// ConfigureNotify to the client), then the activation; the one wait ends right after that. The
// window manager's share of it is no more than the floor's: at that load, from the first move
// to the answer, 70.5 ms for the switch against 23.0 + 70.8 ms for Arg 1 + Arg 2 (medians of
// 50; the floor's moves start behind the xterms' answers to the round before). What the switch
// waited for besides, and the floor does not: the window manager's check window, read at the
// start and at the end of the switch (whether it may move windows), and within the wait once
// it ran past 50 ms (whether the window manager is still there), a round trip each (1.2 ms
// each at that load: the server is busy with the xterms' redrawing); the server's time for the
// activation (0.4 ms, while the window manager is still busy with the moves: it delays
// nothing); after the answer, the displays and the listing the landing check reads (0.8 ms).
// And the activation asked for one more raise of the window raised last.
//                                        before      after the check window is watched and the
//                                                    activation asks no raise of its own
//   round trips for the check window     2-3         0      (per switch)
//   its instructions per switch          9.4 k       1.2 k  (the switch: 2.49 M both)
//   restacks asked of the window manager 31          30
//   wall time, switch / floor            0.92 / 0.90 / 0.95  0.77 / 0.78 / 0.76  (load 24-29)
//   CPU time, switch / floor             1.08 / 0.97 / 0.93  0.88 / 0.96 / 0.89  (load 24-29)
// (old and new binaries in turns, 3 runs of 5 repetitions each; at that load the floor's own
// waits swing the most, so the ratios say little about low load.) At load 9-17, likewise:
// raising_ms 56.3 / 52.3 / 49.2 before, 49.9 / 53.2 / 56.2 after; wall time, switch / floor,
// 0.89 / 1.28 / 1.31 before, 1.05 / 0.63 / 1.33 after, with the floor between 44.8 and 110.8 ms:
// what the round trips saved (tenths of a millisecond each when the server is idle) is within
// that swing. The rest of the raising phase is the window manager's and the xterms' own work.
// At low load (0.7-1.1), the main before this round and after it (with the waits for iconified
// and restored windows, which a switch of windows already shown does not make) in turns, 3 runs
// of 5 repetitions each: the switch 50.6 / 50.4 / 49.4 ms before, 52.8 / 50.9 / 50.3 ms after;
// wall time, switch / floor, 1.26 / 1.09 / 1.19 before, 1.20 / 1.25 / 0.97 after (median 1.19
// and 1.20); CPU time, switch / floor, 1.33 / 1.27 / 1.38 before, 1.25 / 1.28 / 1.24 after
// (median 1.33 and 1.25).
// The next round: after the window manager's answer, the wait goes on until the moves, the raise
// and the activation sent before show (KWin answers some before it carries them out). Under
// openbox the ConfigureNotify of every moved window and the change of the stacking list have
// arrived by the answer, so only the activation is read (one round trip). Instructions (as
// below, the total over 50 switches): 124.33 / 124.39 / 124.45 M before, 124.70 / 124.76 M after
// (2.488 -> 2.495 M per switch, +0.3%). Old and new binaries in turns, 6 runs of 5 repetitions
// each at load 0.6-1.1: the switch 62.4 ms wall and 6.53 ms CPU before, 60.6 ms and 6.52 ms
// after (medians); the floors alone, 5 runs each at load 0.6-2.7, Arg 0 / 1 / 2 13.6 / 16.2 /
// 40.7 ms before, 10.8 / 13.4 / 39.4 ms after: within the load's swing.
// Instructions of the switch alone:
//   valgrind --tool=callgrind --collect-atstart=no
//     --toggle-collect='zenspan::WorkspaceController::switchTo(zenspan::Workspace*)'
//     build/bench/bench_switch --benchmark_filter=BM_Switch
// (on one line; the total over its 50 switches).
#include "common/BenchKit.h"
#include "common/LiveX11World.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/DisplayResolution.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/x11/X11Connection.h"
#include "restore/RestoreReport.h"
#include "workspace/WorkspaceController.h"
#include "services/AXWindowService.h"
#include "services/AppDependencies.h"
#include "support/Clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

using testkit::median;
using testkit::ms;

constexpr int kApps = 6;
constexpr int kWindowsPerApp = 5;
constexpr int kWindows = kApps * kWindowsPerApp;

// Real wall and continuous time, plus every pause asked for, which passes at once.
class NoWaitClock final : public Clock {
public:
    QDateTime now() const override {
        return SystemClock::shared().now().addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(skipped).count());
    }
    Instant monotonicNow() const override { return SystemClock::shared().monotonicNow() + skipped; }
    QCoro::Task<bool> sleep(Duration d, CancelToken token = {}) override {
        if (d > Duration::zero())
            skipped += d;
        co_return !token.isCancelled();
    }
    void blockFor(Duration d) override { skipped += d; }

    Duration skipped{0};
};

// The xterms of the run (started directly, each with its application's window class), ended by
// their process ids when the run ends.
struct Terminals {
    QString prefix = QStringLiteral("zenspan-bench-switch-%1-").arg(::getpid());
    QList<qint64> pids;

    QString idOf(int app) const { return prefix + QString::number(app); }
    QString classOf(int app) const { return QStringLiteral("ZenspanBenchSwitch%1x%2").arg(app).arg(::getpid()); }
    static QString titleOf(int app, int window) { return QStringLiteral("bench switch %1-%2").arg(app).arg(window); }

    bool install() {
        const QString dir = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
        QDir().mkpath(dir);
        for (int app = 0; app < kApps; ++app) {
            QFile f(dir + QLatin1Char('/') + idOf(app) + QStringLiteral(".desktop"));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Bench %1\nExec=xterm -class %2\nStartupWMClass=%2\n")
                        .arg(app)
                        .arg(classOf(app))
                        .toUtf8());
        }
        return true;
    }

    bool start() {
        for (int app = 0; app < kApps; ++app) {
            for (int window = 0; window < kWindowsPerApp; ++window) {
                testkit::XtermOptions options;
                options.title = titleOf(app, window);
                options.geometry = QStringLiteral("40x8+%1+%2").arg(40 * window).arg(40 * app);
                options.windowClass = classOf(app);
                const qint64 pid = testkit::startDetachedXterm(options);
                if (!pid)
                    return false;
                pids.append(pid);
            }
        }
        return true;
    }

    ~Terminals() {
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
    }
};

struct World {
    NoWaitClock clock;
    testkit::LiveX11World live;
    Workspace* workspaceModel = nullptr;
    // The saved windows, in saved order, and the connected displays they were saved on.
    QList<WindowLayout> layouts;
    QList<DisplayInfo> displays;

    explicit World(const QString& prefix) : live(X11Connection::shared(), prefix, clock) {}

    int listedWindows(const Terminals& t) {
        int n = 0;
        for (const LiveWindow& w : live.windows->allWindows(false))
            n += w.bundleID.startsWith(t.prefix) ? 1 : 0;
        return n;
    }

    // 30 saved windows tiled 5 x 3 on each monitor, front to back in application order.
    bool makeWorkspace(const Terminals& t) {
        if (!live.container)
            return false;
        const QList<DisplayInfo> displays = live.dependencies->displays().currentDisplays();
        if (displays.isEmpty())
            return false;
        workspaceModel = new Workspace(QStringLiteral("Bench"), WorkspaceColor::blue, QStringLiteral("star"), 0, clock.now());
        SqliteSnapshotStore store(*live.container->mainContext());
        store.insertWorkspace(workspaceModel);
        for (int i = 0; i < kWindows; ++i) {
            const int app = i / kWindowsPerApp, window = i % kWindowsPerApp;
            const int cell = i / 2;
            WindowLayout l;
            l.bundleID = t.idOf(app);
            l.appName = QStringLiteral("Bench %1").arg(app);
            l.title = Terminals::titleOf(app, window);
            l.display = displays.at(i % displays.size()).ref;
            l.frame = UnitRect{0.2 * (cell % 5), 0.33 * (cell / 5), 0.18, 0.3};
            workspaceModel->addWindow(new WindowEntry(l, i));
            layouts.append(l);
        }
        this->displays = displays;
        return store.save().ok();
    }

    // Moves every window of the run somewhere else, so that the switch has real moves to make.
    void scramble(const Terminals& t, int round) {
        int i = 0;
        for (const LiveWindow& w : live.windows->allWindows(false)) {
            if (!w.bundleID.startsWith(t.prefix))
                continue;
            live.windows->setFrame(w, QRectF(30 + 97 * ((i + round) % 37), 50 + 23 * (i % 29), 420, 260));
            ++i;
        }
        // The moves are written behind: let the window manager carry them out before timing.
        live.conn->settleWrites();
        testkit::waitUntil([] { return false; }, 300);
    }
};

Terminals* g_terminals = nullptr;
World* g_world = nullptr;

void BM_Switch30Windows(benchmark::State& state) {
    if (!g_world) {
        state.SkipWithError("no X session with a window manager, or the xterms did not start");
        return;
    }
    World& world = *g_world;
    WorkspaceController& controller = *world.live.controller;

    // Phase boundaries from the progress the controller shows.
    std::optional<Duration> launchEnd, firstPlaced, lastPlaced, finished;
    const Clock::Instant* startedAt = nullptr;
    Clock::Instant start{};
    QMetaObject::Connection c = QObject::connect(&controller, &WorkspaceController::progressChanged, &controller, [&] {
        if (!startedAt || !controller.progress())
            return;
        const Duration at = SystemClock::shared().monotonicNow() - start;
        switch (controller.progress()->kind()) {
        case RestoreStep::Kind::waitingForWindows: launchEnd = at; break;
        case RestoreStep::Kind::placing:
            if (!firstPlaced)
                firstPlaced = at;
            lastPlaced = at;
            break;
        case RestoreStep::Kind::finished: finished = at; break;
        default: break;
        }
    });

    std::vector<double> launchMs, windowsMs, placingMs, raisingMs, afterMs, waitsMs, wmWaits;
    int placed = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.scramble(*g_terminals, ++round);
        launchEnd = firstPlaced = lastPlaced = finished = std::nullopt;
        world.clock.skipped = Duration::zero();
        const quint64 settledBefore = world.live.conn->settleCount();
        start = SystemClock::shared().monotonicNow();
        startedAt = &start;
        state.ResumeTiming();

        QCoro::waitFor(controller.switchTo(world.workspaceModel));

        state.PauseTiming();
        const Duration total = SystemClock::shared().monotonicNow() - start;
        startedAt = nullptr;
        if (launchEnd && firstPlaced && lastPlaced && finished) {
            launchMs.push_back(ms(*launchEnd));
            windowsMs.push_back(ms(*firstPlaced - *launchEnd));
            placingMs.push_back(ms(*lastPlaced - *firstPlaced));
            raisingMs.push_back(ms(*finished - *lastPlaced));
            afterMs.push_back(ms(total - *finished));
        }
        waitsMs.push_back(ms(world.clock.skipped));
        wmWaits.push_back(double(world.live.conn->settleCount() - settledBefore));
        if (controller.presentedReport()) {
            placed = controller.presentedReport()->report.placedWindowCount();
            controller.setPresentedReport(std::nullopt);
        } else {
            placed = kWindows;   // a report is presented only when something was not placed
        }
        state.ResumeTiming();
    }
    QObject::disconnect(c);

    state.counters["launch_ms"] = median(launchMs);
    state.counters["windows_ms"] = median(windowsMs);
    state.counters["placing_ms"] = median(placingMs);
    state.counters["raising_ms"] = median(raisingMs);
    state.counters["after_ms"] = median(afterMs);
    state.counters["waits_ms"] = median(waitsMs);
    state.counters["wm_waits"] = median(wmWaits);
    state.counters["placed"] = placed;
    if (placed != kWindows)
        state.SkipWithError("not every window was placed");
}

// The frame the switch gives the window with this title; none for another window.
std::optional<QRectF> savedFrameOf(const World& world, const QString& title) {
    for (const WindowLayout& l : world.layouts) {
        if (l.title != title)
            continue;
        const auto resolution = DisplayResolution::resolve(l.display, world.displays);
        if (!resolution)
            return std::nullopt;
        return DisplayResolution::absoluteFrame(l.frame, resolution->display().visibleFrame);
    }
    return std::nullopt;
}

// The floor under placing and raising: the window service's own writes for the same 30 windows,
// with nothing of the switch around them. Arg 0: frame changes that only move after the first
// round (always 400 x 250); 1: raises; 2: frame changes that move and resize every round, as the
// switch's do: each window goes between the size the scramble leaves (420 x 260) and the size the
// switch gives it.
void BM_WindowWritesAlone(benchmark::State& state) {
    if (!g_world) {
        state.SkipWithError("no X session with a window manager, or the xterms did not start");
        return;
    }
    World& world = *g_world;
    QList<LiveWindow> mine;
    for (const LiveWindow& w : world.live.windows->allWindows(false))
        if (w.bundleID.startsWith(g_terminals->prefix))
            mine.append(w);
    const bool raising = state.range(0) == 1;
    const bool resizing = state.range(0) == 2;
    QList<QSizeF> savedSizes;
    for (const LiveWindow& w : mine)
        savedSizes.append(savedFrameOf(world, w.title).value_or(QRectF(0, 0, 400, 250)).size());
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < mine.size(); ++i) {
            const QPointF origin(30 + 61 * ((i + round) % 50), 40 + 17 * (i % 40));
            if (raising)
                world.live.windows->raise(mine[i]);
            else if (resizing)
                world.live.windows->setFrame(mine[i], QRectF(origin, round % 2 ? savedSizes[i] : QSizeF(420, 260)));
            else
                world.live.windows->setFrame(mine[i], QRectF(origin, QSizeF(400, 250)));
        }
        // Writes are written behind; the figure includes waiting until the window manager has
        // handled them.
        world.live.conn->settleWrites();
    }
    state.SetLabel(raising ? "30 raises" : resizing ? "30 frame changes with resizes" : "30 frame changes");
}

} // namespace

BENCHMARK(BM_WindowWritesAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_Switch30Windows)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->ComputeStatistics(
    "median_of_runs", [](const std::vector<double>& v) { return median(v); });

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Private desktop entries and settings for the run.
    QTemporaryDir root;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_DATA_DIRS"}) {
        const QString dir = root.path() + QLatin1Char('/') + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        qputenv(var, dir.toLocal8Bit());
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    std::unique_ptr<Terminals> terminals;
    std::unique_ptr<World> world;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench_switch: $DISPLAY is not set; start an X session with a window manager "
                             "(see scripts/test) and run DISPLAY=:N bench_switch. Nothing measured.\n");
        return 0;
    }
    if (testkit::x11Session()) {
        terminals = std::make_unique<Terminals>();
        if (terminals->install() && terminals->start()) {
            world = std::make_unique<World>(terminals->prefix);
            const bool shown = testkit::waitUntil([&] { return world->listedWindows(*terminals) == kWindows; }, 60000);
            if (shown && world->makeWorkspace(*terminals)) {
                g_terminals = terminals.get();
                g_world = world.get();
            } else {
                std::fprintf(stderr, "bench_switch: the xterms did not all show (%d of %d)\n",
                             world->listedWindows(*terminals), kWindows);
            }
        }
    } else {
        std::fprintf(stderr, "bench_switch: no EWMH window manager on $DISPLAY\n");
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_world = nullptr;
    g_terminals = nullptr;
    world.reset();
    terminals.reset();
    return 0;
}
