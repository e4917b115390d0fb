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
// "wall_ms" is the median wall time per change; "sleeps" the times per change the process slept
// waiting (each sleep and wake costs kernel time).
//
// Figures (openbox; instructions are callgrind's, of driveTitleChanges over 1000 changes, which load
// does not change, medians of 3-4 runs: they move by about 1 k with how the events of a change
// happen to arrive together; times are medians of 3 runs of this program at load 12-18, before and
// after taking turns, each the median of 5 repetitions):
//                                        before      after a title from _NET_WM_NAME is read from
//                                                    that name alone
//   instructions per change, 10 xterms   25.6 k      24.2 k   (floor 16.2 k)
//   instructions per change, 60 xterms   25.9 k      25.0 k   (floor 16.0 k / 16.3 k)
//   instructions, change / floor         1.58 / 1.62 1.50 / 1.53
//     of them in the observer's look     8.1 k       6.4-7.1 k
//     of them in reading the window      5.8 k       4.0-4.6 k (one request instead of two)
//   system calls of this process         15 per change before and after, as the floor's (strace:
//                                        4.1 poll, 3.7 recvmsg of which 1.3 find nothing, 2 writev)
//   sleeps per change                    2.7-3.6     2.5-3.5  (floor 2.1-3.3)
//   CPU time, change / floor, 10 xterms  1.7-4.6     1.1-2.8
// Times are too noisy on this machine to tell a cut of 5 % apart. Of the gap that stays, most is
// not the title's path: each change brings three property events (the title and two that the
// window manager writes in answer), which the shared connection reads and hands to every backing,
// and the floor watcher itself, run beside the live backings (without Auto Save), costs 22.1 k
// instructions and 0.35-0.51 ms wall per change instead of 16.2 k and 0.13-0.15 ms.
// The round after (callgrind as below, medians of 4-5 runs, two programs at a time at load 7-14;
// the floor moved by 2 k between runs, 14.5-16.5 k with 10 xterms, 16.5-17.8 k with 60):
//                                        before      after the names told are made once, the
//                                                    notifications gathered and a read's
//                                                    requests kept without allocating
//   instructions per change, 10 xterms   23.4 k      22.4 k   (floor 15.8 k)
//   instructions per change, 60 xterms   24.4 k      23.3 k   (floor 17.7 k)
//   instructions, change / floor         1.48 / 1.38 1.42 / 1.32
//     of them in the observer's look     6.5 k       5.6 k
//     of them in reading the window      4.1 k       3.6 k
// The shared connection's own part of a change (reading the events, noting what each changed,
// handing each to every subscriber, whose filters drop what is not theirs at a look at its type,
// window or atom) is about 2 k, with no allocation but the events xcb hands over. What stays
// above the floor is mostly elsewhere: the observer's read of the title (3.6 k for one round
// trip, against the floor's bare request), the owner of the window asked at each change (0.6 k),
// the looks at the connection before the loop sleeps (0.9 k) and the after-events signal to each
// application's observer (0.4 k).
// The round after (callgrind as below; the floor, the binary before and the one after taken in
// turns in one X session at load 12-23, medians of 8-15 runs; the floor moved between 15.6 k and
// 19.3 k, the two others by about 1 k with how the events of a change happened to arrive):
//                                        before      after an application's observers share one
//                                                    subscription (an event is worked out once for
//                                                    all, and only the observers it concerns look
//                                                    after the run), registrations are bits, and a
//                                                    title is read without a copy of its bytes or
//                                                    a flush of its own
//   instructions per change, 10 xterms   23.2 k      21.9 k   (floor 17.0 k)
//   instructions per change, 60 xterms   23.6 k      22.4 k   (floor 15.8 k)
//   instructions, change / floor         1.37 / 1.50 1.29 / 1.41 (10 / 60 xterms; with 10, the
//                                                    median of the runs paired with the floor
//                                                    taken just before them is 1.28)
//     of them in handling the socket     9.5 k       8.7 k    (10 xterms)
//   CPU time, change / floor, 10 xterms  1.8-3.9     0.9-4.9  (load 12-20: it tells nothing)
// What stays above the floor: the owner of the window asked at each change (0.4 k), the read of
// the title beyond the bare request (about 1.2 k: taking over the events the reply brought in,
// decoding the title, the window record), taking the events over and handing them out (about
// 1.5 k) and the observer's own look and compare (about 0.6 k).
// The round after (callgrind as below; the floor, the binary before and the one after taken in
// turns in one X session, 4 rounds each at load 21-29; the floor moved between 15.1 k and 18.0 k,
// the two others by 1-2 k with how the events of a change happened to arrive):
//                                        before      after the events are handed out without a
//                                                    copy of each handler, the windows changed
//                                                    since the latest listing are looked up by
//                                                    window, and the observer notes whether the
//                                                    titles it reads come from _NET_WM_NAME
//   instructions per change, 10 xterms   22.4 k      22.0 k   (floor 16.7 k)
//   instructions per change, 60 xterms   22.9 k      21.9 k   (floor 16.7 k)
//   instructions, change / floor         1.34 / 1.37 1.31 / 1.31 (10 / 60 xterms, medians; the
//                                                    medians of the ratios to the floor taken
//                                                    just before: 1.37 / 1.40 before, 1.36 / 1.27
//                                                    after)
//     of them in handling the socket     9.1 k       8.7 k    (10 xterms)
//                                        9.6 k       8.6 k    (60 xterms)
// What grew with the number of windows was the list of the windows changed since the latest
// listing: while nothing lists (a title change asks for no listing), every window whose title
// changed is in it, and it was walked at each event and at each ask of a window's owner (about
// 0.2 k per change with 60 windows, nothing with 10); the handling of the socket now costs the
// same with 10 and with 60. The rest of the gap between 10 and 60 in the figures of one run is
// the floor's and how the events arrive, not this process's work. What stays above the floor is
// as the round before found it, each part smaller: the read of the title beyond the bare request
// (about 1.2 k), taking the events over and handing them out (about 1.2 k), the owner asked at
// each change (0.4 k), and the turns of the event loop that the slower handling under callgrind
// adds when the window manager's answer comes after the title (0.5-1 k).
// Instructions per change:
//   valgrind --tool=callgrind --collect-atstart=no
//     --toggle-collect='(anonymous namespace)::driveTitleChanges(benchmark::State&, int, (anonymous namespace)::Waiter&)'
//     build/bench/bench_window_events --benchmark_filter=BM_TitleChange/10
// (on one line; the total over 5 x 200 changes).
#include "common/BenchKit.h"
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
#include <QSocketNotifier>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <sys/resource.h>
#include <ctime>

using namespace zenspan;

namespace {

using testkit::median;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// User and system CPU time of this process so far, in seconds, and how often it slept waiting
// (voluntary context switches of every thread): each sleep and wake costs kernel time.
struct CpuSplit {
    double user = 0;
    double system = 0;
    long sleeps = 0;
};
CpuSplit cpuSplit() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(u.ru_utime), seconds(u.ru_stime), u.ru_nvcsw};
}

// The xterms are not this process's children (as on a user's desktop, where Zenspan did not start
// the windows it watches): a child would add its process and pipes to every wait of the event loop.
struct Desktop {
    std::vector<qint64> pids;
    std::vector<xcb_window_t> windows;

    ~Desktop() {
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
    }

    // Makes at least `n` xterms run and be managed.
    bool ensure(int n) {
        X11Connection* c = testkit::x11Session();
        while (c && int(windows.size()) < n) {
            testkit::XtermOptions options;
            options.title = testkit::uniqueTitle(QStringLiteral("events"), QString::number(windows.size()));
            const int i = int(windows.size());
            options.geometry = QStringLiteral("30x6+%1+%2").arg(20 + (i % 10) * 180).arg(40 + (i / 10) * 120);
            const qint64 pid = testkit::startDetachedXterm(options);
            if (pid <= 0)
                return false;
            pids.push_back(pid);
            const auto window = testkit::waitForManagedWindow(*c, options.title, qint32(pid), 20000);
            if (!window)
                return false;
            windows.push_back(*window);
        }
        return c != nullptr;
    }
};

Desktop* g_desktop = nullptr;

// Counts what a watcher told, and wakes the benchmark's wait when it tells.
struct Waiter {
    int told = 0;
    QEventLoop* loop = nullptr;
    void tell() {
        ++told;
        if (loop)
            loop->quit();
    }
};

// Sets the titles of the first `n` xterms round robin from a second X connection and sleeps in the
// event loop (no polling) after each until `waiter` was told, bounded; records the CPU time of
// the whole process per change. One loop and one timer serve every change: a single-shot timer per
// change would stay registered for its whole 2 s and make every timer this process starts cost more.
void driveTitleChanges(benchmark::State& state, int n, Waiter& waiter) {
    auto other = X11Connection::open();
    if (!other) {
        state.SkipWithError("no second X connection");
        return;
    }
    const xcb_atom_t name = other->atoms()._NET_WM_NAME;
    const xcb_atom_t utf8 = other->atoms().UTF8_STRING;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setInterval(2000);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    std::vector<double> wallMs;
    int round = 0;
    int missed = 0;
    const CpuSplit before = cpuSplit();
    for (auto _ : state) {
        const xcb_window_t window = g_desktop->windows[size_t(round % n)];
        const QByteArray title = QByteArrayLiteral("events title ") + QByteArray::number(++round);
        const int before = waiter.told;
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpuSeconds();
        xcb_change_property(other->xcb(), XCB_PROP_MODE_REPLACE, window, name, utf8, 8, title.size(), title.constData());
        xcb_flush(other->xcb());
        if (waiter.told == before) {
            waiter.loop = &loop;
            deadline.start();
            loop.exec();
            deadline.stop();
            waiter.loop = nullptr;
            if (waiter.told == before)
                ++missed;
        }
        state.SetIterationTime(cpuSeconds() - cpu);
        wallMs.push_back(wall.nsecsElapsed() / 1e6);
    }
    // The split of the whole run between user and kernel time (coarser than the figure itself).
    const CpuSplit after = cpuSplit();
    const double changes = std::max<double>(1, double(wallMs.size()));
    state.counters["user_us"] = (after.user - before.user) * 1e6 / changes;
    state.counters["sys_us"] = (after.system - before.system) * 1e6 / changes;
    state.counters["sleeps"] = double(after.sleeps - before.sleeps) / changes;
    state.counters["wall_ms"] = median(wallMs);
    state.counters["windows"] = n;
    if (missed > 0)
        state.SkipWithError("a title change was not told within 2 s");
}

bool desktopReady(benchmark::State& state, int n) {
    if (g_desktop && g_desktop->ensure(n))
        return true;
    state.SkipWithError("no X session with a window manager, or the xterms did not start");
    return false;
}

// Zenspan: Auto Save's application monitor over the live backings, told of each title change.
void BM_TitleChange(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!desktopReady(state, n))
        return;
    X11Connection* conn = X11Connection::shared();
    SystemClock& clock = SystemClock::shared();
    // The backings and Auto Save as the application makes them, fresh for this count.
    testkit::LiveX11World live(conn, QStringLiteral("zz-window-events-none"), clock);
    AutoSaveService autoSave(*live.appState, *live.controller, *live.container, live.workspace, live.ax, clock);
    Waiter waiter;
    auto original = autoSave.monitor().onChange;
    autoSave.monitor().onChange = [&](const QString& bundleID) {
        if (original)
            original(bundleID);
        waiter.tell();
    };
    // Let what starting up left behind settle.
    testkit::waitUntil([] { return false; }, 500);
    driveTitleChanges(state, n, waiter);
    autoSave.monitor().onChange = original;
}

// The floor: the least any watcher of titles does, on a plain connection of its own, with the same
// driving and waiting: wake on the property event, read the new title (one round trip), tell.
void BM_TitleChangeFloor(benchmark::State& state) {
    const int n = int(state.range(0));
    if (!desktopReady(state, n))
        return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        state.SkipWithError("no X connection");
        return;
    }
    const xcb_atom_t name = X11Connection::shared()->atoms()._NET_WM_NAME;
    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (int i = 0; i < n; ++i)
        xcb_change_window_attributes(c, g_desktop->windows[size_t(i)], XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    Waiter waiter;
    QSocketNotifier notifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->atom == name) {
                    auto cookie = xcb_get_property(c, 0, p->window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
                    std::free(xcb_get_property_reply(c, cookie, nullptr));
                    waiter.tell();
                }
            }
            std::free(e);
        }
    });
    driveTitleChanges(state, n, waiter);
    notifier.setEnabled(false);
    xcb_disconnect(c);
}

} // namespace

BENCHMARK(BM_TitleChangeFloor)->Arg(10)->Arg(60)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200)
    ->Repetitions(5)->ReportAggregatesOnly(true);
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
