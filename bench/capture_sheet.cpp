// Opening the capture sheet in the running application, as the capture hot key does, with five
// ordinary windows open (xterms, each running a shell) and three stored workspaces: the
// application object started on the live X11 backings, then per case the capture requested and
// the events run until the sheet shows its draft's rows. Needs an X session with a window
// manager:
//   scripts/x-session build/bench/bench_capture_sheet --benchmark_repetitions=3
//
//   BM_OpenCaptureSheet/0   the main window open: the sheet opens over it
//   BM_OpenCaptureSheet/1   the main window closed (Zenspan in the tray): the hot key opens the
//                           main window with the sheet
//
// Counters: longest_gap_ms, the longest time the GUI thread went without serving a 1 ms timer
// while the sheet opened (goal: under 50 ms); longest_gap_cpu_ms, the most processor time the GUI
// thread spent between two such ticks (what a busy machine stretches into the gap); rows, the
// candidates shown. Read the medians.
//
// Instructions (callgrind, both cases in one run): the rows' paints (4) cost 39.5 M in all when
// every paint looked its icon up in the icon theme and read its file again, 30.8 M with what was
// found and drawn kept between paints; what is left is the first lookup's reading of the theme
// indexes (11 M, hicolor's lists some 650 folders) and the first decoding of each icon file
// (about 2 M each).
//
// From the tray: the main window's first paint and the sheet's paint came in one turn (the two
// windows were mapped together and their exposures were handled together). The sheet now opens
// the turn after the window has drawn itself. Medians of 7 repetitions, three rounds taken in
// turns with the old order, at load 22-26: longest_gap_cpu_ms 68 / 65 / 38 before, 47 / 48 / 47
// after (the gaps themselves, 118-168 ms, were the machine's load). At load 10-12 after: /1
// longest gap 60 and 51 ms (processor time 38 and 35 ms), /0 31 and 28 ms. What is left in the
// longest turn is the main window's own first paint (its layout diagram, window list and hover
// buttons): painting both windows comes to about 40 M instructions per opening.
//
// The draft's arrival, the longest turn in instructions (callgrind, repetitions after a process's
// first): 31.1 M from the tray, when the window system's exposure of the grown sheet came before
// the posted events of the rows just shown: the sheet was painted whole (9.5 M) and then, at those
// events, whole again (6.6 M); the rows' titles were laid out 100 times (a rich-text label lays
// its text out six times to measure it; each title was set cut to the label's width before the
// first layout, then again at its laid-out width), and the list's scroll bar was shown at the
// area's first size and hidden again, the rows drawn once more. Now the shown rows' requests to
// be drawn are taken before the sheet grows, a title is set whole until its row is laid out, and
// a list whose rows fit shows no scroll bar: 21.5-21.7 M (before 23.6-31.1 M as the order of the
// exposure and the posted events varied), 30.3 M at a process's first opening (39.9 M); with the
// main window open (/0) 19.5-22.9 M (31.6 M).
//
// The longest gap from the tray is the main window's first paint, not the draft's arrival: about
// 28 ms of its processor time go to the first writes into the window's new 3.4 MB shared image
// (page faults, which this machine's virtualisation makes costly; perf finds them in the fill of
// the backing store). Medians of 7, before and after taken in turns at load 11-16: /1
// longest_gap_ms 90 / 100 before, 109 / 93 after (longest_gap_cpu_ms 47 / 52, 52 / 47); /0 40 / 55
// before, 43 / 32 after. The draft's own turn at load 27: 32 / 38 ms (processor 16 / 22 ms)
// before, 30 / 34 ms (17 / 24 ms) after: page faults again, for the grown sheet's new image.
//
// The main window's first paint, taken apart per turn (the thread's processor time and page faults
// between two ticks): 832 faults, one for each page of the new 3.4 MB image, cost 13-60 ms of
// processor time in that turn as load rose (about 12 us a page at rest on this virtual machine),
// against some 5 ms for its 12.5 M instructions; and the sheet was opened in the same turn (the
// call posted from the paint was taken with that turn's own posted events). Now the sheet opens the
// turn after, and the window's image is made as the window is shown, its memory provided on a pool
// thread (madvise MADV_POPULATE_WRITE) while the window system maps it: the paint's turn takes no
// page fault on this thread (what is left is the first touch of each page, some 45 % of the faults'
// cost in a test of a 3.4 MB mapping alone). (The sheet's first image made likewise, as it is
// shown, had the window system place the sheet in the screen's corner, not over the main window:
// not done.) Instructions of the paint's turn (callgrind, repetitions after the first): 12.5 M
// before, 11.9 M after. Its processor time, medians of 10 openings, before and after taken in
// turns: 52 / 51 ms before, 29 / 35 ms after (load 15-25). Medians of 7 repetitions of /1, taken in
// turns at load 18-27: longest_gap_cpu_ms 63 / 62 / 59 before, 34 / 30 / 26 after (the longest gaps
// themselves, 66-386 ms, were the machine's load); at load 5: longest_gap_ms 76 / 67 / 114 before,
// 38 / 62 / 57 after (longest_gap_cpu_ms 34 / 38 / 57, 21 / 29 / 28). Left: the draft's turn
// (19.5-21.4 M instructions and the grown sheet's 308 faults, an image whose size is known only
// then), now about as long as the paint's turn, and the main window's first construction (17.6 M).
// At low load, the old and new main runs one after the other (medians of 7 of /1 in each run):
// longest_gap_ms 40 / 59 / 49 / 44 / 45 / 47 before (load 0.5-2.5), 36 / 41 / 37 / 33 after
// (load 2.1-2.4); /0 19 / 21 before, 18 / 23 / 22 after.
//
// A sheet that grew (its draft built) while the window manager was still taking it on could be put
// in the screen's corner on a busy machine. From the tray the draft is now built while the main
// window shows, so the sheet comes up whole at its size (one paint, one image); a draft ready
// before the sheet is on screen otherwise waits for the sheet's first exposure. Medians of 7, old
// and new binaries in turns at load 3.5-5.4: /1 processor time per opening 52.8 / 56.7 / 51.8 ms
// before, 36.5 / 37.4 / 40.4 ms after; longest_gap_ms 28 / 27 / 26 before, 26 / 33 / 34 after (the
// draft's work now falls in the turns of the main window's showing); /0 longest_gap_ms 13 / 17 /
// 18 before, 26 / 14 / 23 after.
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "app/ZenspanApp.h"
#include "common/BenchMain.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "screens/CaptureSheet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
// Turns dumped apart under callgrind where its header is installed (valgrind is not one of the
// build's packages).
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace zenspan;

namespace {

constexpr int kWindows = 5;

// The longest gap between two ticks of a 1 ms timer on this thread while it runs, in wall time
// and in the thread's own processor time (which a busy machine does not stretch).
class GapMeter {
public:
    GapMeter() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // Under callgrind each measured turn is a part of its own, "turn" in its trigger line
        // (what came before the meter and what follows its stop are dumped apart): the largest is
        // the longest turn in instructions, which load does not change.
        CALLGRIND_DUMP_STATS_AT("before the meter");
        m_clock.start();
        m_cpuAt = threadCpuNs();
        m_timer.start();
    }
    // Ends the measurement with the turn under way.
    void stop() {
        tick();
        m_timer.stop();
        CALLGRIND_DUMP_STATS_AT("after the meter");
    }
    qint64 longestMs() const { return m_longest; }
    double longestCpuMs() const { return double(m_longestCpu) / 1e6; }

private:
    static qint64 threadCpuNs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void tick() {
        CALLGRIND_DUMP_STATS_AT("turn");
        m_longest = std::max(m_longest, m_clock.restart());
        const qint64 cpu = threadCpuNs();
        m_longestCpu = std::max(m_longestCpu, cpu - m_cpuAt);
        m_cpuAt = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
    qint64 m_cpuAt = 0;
    qint64 m_longestCpu = 0;
};

// Three workspaces of two terminal windows each, as a user who captured before has them.
bool storeWorkspaces(const QString& path) {
    auto container = ModelContainer::open(path);
    if (!container.ok())
        return false;
    ModelContext& context = *container.value()->mainContext();
    for (int i = 0; i < 3; ++i) {
        auto* workspace = new Workspace(QStringLiteral("Workspace %1").arg(i + 1), WorkspaceColor::Value(i),
                                        QStringLiteral("rectangle.3.group"), i, QDateTime::currentDateTimeUtc());
        for (int w = 0; w < 2; ++w) {
            WindowLayout layout;
            layout.bundleID = QStringLiteral("debian-xterm");
            layout.appName = QStringLiteral("XTerm");
            layout.title = QStringLiteral("Terminal %1").arg(w);
            layout.display = DisplayRef{QStringLiteral("LEFT"), QStringLiteral("LEFT"), 1920, 1200};
            layout.frame = UnitRect{0.1 + 0.3 * w, 0.1, 0.4, 0.5};
            workspace->addWindow(new WindowEntry(layout, w));
        }
        context.insert(workspace);
    }
    return context.save().ok();
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    testkit::Xterms xterms;
    std::unique_ptr<ZenspanApp> app;
    QString problem;

    World() {
        if (!testkit::x11Session()) {
            problem = QStringLiteral("no X session with a window manager");
            return;
        }
        // Nothing of the user's own: settings, data and the editors' files all under the
        // temporary folder.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
        for (int i = 0; i < kWindows; ++i) {
            testkit::XtermOptions options;
            options.title = testkit::uniqueTitle(QStringLiteral("capture-sheet"), QString::number(i));
            options.geometry = QStringLiteral("80x24+%1+%2").arg(60 + 80 * i).arg(60 + 40 * i);
            // A shell, as an ordinary terminal window runs.
            options.command = {};
            if (!xterms.start(options)) {
                problem = QStringLiteral("an xterm did not show");
                return;
            }
        }
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        defaults->set(AppState::hasCompletedOnboardingKey, true);
        const QString storePath = dir.filePath(QStringLiteral("store/default.store"));
        if (!storeWorkspaces(storePath)) {
            problem = QStringLiteral("the store did not open");
            return;
        }
        ZenspanApp::Options options;
        options.storePath = storePath;
        options.defaults = defaults.get();
        options.showTrayIcon = false;
        options.showMainWindow = true;
        options.syncDirectory = dir.filePath(QStringLiteral("sync"));
        auto started = ZenspanApp::start(options);
        if (auto* made = std::get_if<std::unique_ptr<ZenspanApp>>(&started))
            app = std::move(*made);
        else
            problem = std::get<QString>(started);
    }
};

World* g_world = nullptr;

MainView* mainView() {
    MainWindow* window = g_world->app ? g_world->app->mainWindow() : nullptr;
    return window ? window->mainView() : nullptr;
}

// Runs events until `done` holds or `timeoutMs` passed.
template <typename Done>
bool runUntil(Done done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

void BM_OpenCaptureSheet(benchmark::State& state) {
    if (!g_world->problem.isEmpty()) {
        state.SkipWithError(qPrintable(g_world->problem));
        return;
    }
    // The main window up and settled, as the user has it before pressing the hot key.
    if (!runUntil([] { return mainView() && mainView()->isVisible(); }, 20000)) {
        state.SkipWithError("no main window");
        return;
    }
    runUntil([] { return false; }, 500);
    const bool fromTray = state.range(0) == 1;
    qint64 longest = 0;
    double longestCpu = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (fromTray && mainView()) {
            g_world->app->mainWindow()->close();
            runUntil([] { return !g_world->app->mainWindow(); }, 5000);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            runUntil([] { return false; }, 200);
        }
        state.ResumeTiming();
        GapMeter meter;
        // What the capture hot key does.
        g_world->app->appState().setCaptureRequested(true);
        g_world->app->openMainWindow();
        const bool shown = runUntil(
            [] {
                CaptureSheet* sheet = mainView() ? mainView()->captureSheet() : nullptr;
                return sheet && sheet->draft() && sheet->isVisible();
            },
            30000);
        // The rows laid out and painted.
        QCoreApplication::processEvents();
        meter.stop();
        longest = std::max(longest, meter.longestMs());
        longestCpu = std::max(longestCpu, meter.longestCpuMs());
        state.PauseTiming();
        if (!shown) {
            state.SkipWithError("the sheet showed no draft");
            return;
        }
        CaptureSheet* sheet = mainView()->captureSheet();
        rows = qint64(sheet->draft()->candidates.size());
        sheet->reject();
        runUntil([] { return !mainView()->isCapturing(); }, 5000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        runUntil([] { return false; }, 200);
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = double(longest);
    state.counters["longest_gap_cpu_ms"] = longestCpu;
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_OpenCaptureSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return testkit::runBenchmarks(argc, argv, g_world);
}
