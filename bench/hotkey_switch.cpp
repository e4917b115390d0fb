// Hot-key switches as the user makes them, on a real X session with the window manager under
// test: the real application (live backings, main window closed to the tray) with two
// workspaces of the same two xterms, each saved with its own frames and its own front window.
// Before each switch the windows are moved away and the keyboard is given to the other
// workspace's front window; then the workspace's hot key is pressed (xdotool; where the window
// manager holds Ctrl+Alt+digits itself, icewm, the tray window's row is clicked instead).
//
// Run once per window manager, on a quiet machine, from the build folder:
//   for wm in openbox icewm xfwm4 mutter kwin fluxbox i3; do
//     ZENSPAN_WM=$wm ../scripts/x-session ./bench/bench_hotkey_switch
//   done
// (--rounds=N: switches back and forth N times, 5 by default.)
//
// Per window manager it prints one line and the counters of BM_HotKeySwitch:
//   focused        switches after which the front window of the workspace switched to had the
//                  keyboard (the window manager's active window and the X input focus), within 3 s
//   held_max_ms    the longest the application's event loop did not turn, from the hot key to
//                  the end of the switch (the application answers nothing meanwhile)
//   switch_med_ms  median, from the hot key reaching the application (the switch starts) to the
//                  last window at its saved frame; switch_max_ms the longest; unplaced the
//                  switches after which a window was not at its frame 2 s after the end (a tiling
//                  window manager keeps windows in their tiles)
//   end_med_ms     median, from the hot key reaching the application to the switch's end
// and the load average at the start, since the machine's load moves every figure.
#include "app/LiveBackings.h"
#include "app/MainWindow.h"
#include "app/MenuBarView.h"
#include "app/MenuBarWindow.h"
#include "app/ZenspanApp.h"
#include "common/BenchKit.h"
#include "common/BenchMain.h"
#include "common/MenuBarRows.h"
#include "common/Processes.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/x11/X11Connection.h"
#include "workspace/WorkspaceController.h"
#include "x11/app/AppSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zenspan;

namespace {

using testkit::runTool;
using testkit::waitUntil;
using apptest::hasKeyboard;

int g_rounds = 5;

QString xid(const testkit::Xterm* x) { return QString::number(x->window); }

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "bench_hotkey_switch: %s\n", why);
    std::exit(1);
}

struct World {
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ZenspanApp> app;
    testkit::Xterms xterms;
    std::unique_ptr<X11Connection> look; // a connection of the bench's own, for what it reads
    testkit::Xterm* a = nullptr;
    testkit::Xterm* b = nullptr;
    struct Target {
        QUuid id;
        int digit = 0;
        testkit::Xterm* front = nullptr;
        QRect frameA, frameB; // the outer frames saved
    };
    Target first, second;
    bool hotKeys = false;
    QString wm;

    World() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !LiveBackings::canReachDisplay())
            fail("needs an X session with a window manager (scripts/x-session)");
        look = X11Connection::open();
        if (!look)
            fail("cannot open a connection of its own");
        wm = look->windowManagerName();
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        defaults->set(AppState::hasCompletedOnboardingKey, true);
        a = startXterm("zs-bench-a", "60x10+120+140");
        b = startXterm("zs-bench-b", "60x10+760+160");
        if (!a || !b)
            fail("the xterms did not show");
        auto started = apptest::startWithoutWindows(dir, defaults.get());
        if (!std::holds_alternative<std::unique_ptr<ZenspanApp>>(started))
            fail("the application did not start");
        app = std::move(std::get<std::unique_ptr<ZenspanApp>>(started));

        // The first workspace: a in front; the second: both moved, b in front.
        frontAndWait(a);
        first = capture(1);
        move(a, 300, 500);
        move(b, 1000, 520);
        frontAndWait(b);
        second = capture(2);
        auto frontOf = [&](const QUuid& id) {
            Workspace* w = context().workspace(id);
            return w->windowsInOrder().first()->title() == a->title ? a : b;
        };
        first.front = frontOf(first.id);
        second.front = frontOf(second.id);
        hotKeys = context().workspace(first.id)->hotkey() && context().workspace(second.id)->hotkey();
        if (app->mainWindow())
            app->mainWindow()->close();
        QCoreApplication::processEvents();
    }
    ~World() {
        if (app)
            waitUntil([&] { return !app->controller().isBusy(); }, 30000);
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        xterms.stopAll();
    }

    ModelContext& context() { return *app->container().mainContext(); }

    testkit::Xterm* startXterm(const QString& stem, const QString& geometry) {
        testkit::XtermOptions options;
        options.title = stem + "-" + QUuid::createUuid().toString(QUuid::Id128).left(8);
        options.geometry = geometry;
        return xterms.start(options);
    }
    // As the server has it now (no wait for the window manager: read while a switch runs).
    QRect frameOf(const testkit::Xterm* x) { return look->readWindow(x->window, X11Field::Geometry).frame; }
    void move(testkit::Xterm* x, int left, int top) {
        runTool("xdotool", {"windowmove", "--sync", xid(x), QString::number(left), QString::number(top)});
        waitUntil([&] { return std::abs(frameOf(x).x() - left) <= 24; }, 3000);
    }
    void frontAndWait(testkit::Xterm* x) {
        runTool("xdotool", {"windowactivate", "--sync", xid(x)});
        runTool("xdotool", {"windowraise", xid(x)});
        waitUntil([&] { return hasKeyboard(*look, x->window); }, 3000);
    }

    // Captures every window through the tray window's capture row and the sheet's Save.
    Target capture(int digit) {
        const auto before = context().fetchWorkspaces().value().size();
        testkit::menuBarRow(*app, "captureRow")->click();
        QPushButton* save = nullptr;
        if (!waitUntil([&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    for (QPushButton* p : top->findChildren<QPushButton*>("captureSaveButton"))
                        if (p->isVisible() && p->isEnabled())
                            save = p;
                return save != nullptr;
            }))
            fail("the capture sheet offered no Save");
        save->click();
        if (!waitUntil([&] { return context().fetchWorkspaces().value().size() == before + 1; }))
            fail("the capture was not saved");
        Workspace* newest = nullptr;
        const QList<Workspace*> all = context().fetchWorkspaces().value();
        for (Workspace* w : all)
            if (!newest || w->sortIndex() > newest->sortIndex())
                newest = w;
        Target t;
        t.id = newest->id();
        t.digit = digit;
        t.frameA = frameOf(a);
        t.frameB = frameOf(b);
        return t;
    }

    bool placed(const Target& t) {
        auto near = [](const QRect& now, const QRect& saved) {
            return std::abs(now.x() - saved.x()) <= 24 && std::abs(now.y() - saved.y()) <= 24;
        };
        return near(frameOf(a), t.frameA) && near(frameOf(b), t.frameB);
    }

    struct Figures {
        bool focused = false;
        double heldMs = 0;
        double switchMs = -1; // not placed
        double endMs = -1;    // the switch did not end
    };

    // One switch to `t`, from windows moved away and the keyboard on the other front window.
    Figures switchTo(const Target& t, const Target& other) {
        move(a, 1500, 300);
        move(b, 1600, 700);
        frontAndWait(other.front);
        QCoreApplication::processEvents();

        Figures f;
        QElapsedTimer sinceStart, sinceTick;
        bool started = false;
        qint64 longest = 0, placedAt = -1, endedAt = -1;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.restart();
            if (started && app->controller().isBusy())
                longest = std::max(longest, gap);
        });
        const auto busy = QObject::connect(&app->controller(), &WorkspaceController::busyChanged, [&] {
            if (app->controller().isBusy() && !started) {
                started = true;
                sinceStart.start();
                sinceTick.restart();
            } else if (started && !app->controller().isBusy() && endedAt < 0) {
                longest = std::max(longest, sinceTick.elapsed());
                endedAt = sinceStart.elapsed();
            }
        });
        sinceTick.start();
        ticks.start();
        if (hotKeys) {
            runTool("xdotool", {"key", QStringLiteral("ctrl+alt+%1").arg(t.digit)});
        } else {
            app->menuBarWindow()->popup(QRect()); // its rows are built as it opens
            for (QAbstractButton* r : app->menuBarWindow()->findChildren<QAbstractButton*>("workspaceRow"))
                if (r->isVisible() && r->property("workspaceID").toUuid() == t.id) {
                    r->click();
                    break;
                }
        }
        // Placed: polled at each turn of the loop while the switch runs, and up to 2 s after it
        // (a tiling window manager places nothing).
        waitUntil([&] {
            if (started && placedAt < 0 && placed(t))
                placedAt = sinceStart.elapsed();
            return endedAt >= 0 && (placedAt >= 0 || sinceStart.elapsed() > endedAt + 2000);
        }, 30000);
        ticks.stop();
        QObject::disconnect(busy);
        waitUntil([&] { return !app->controller().isBusy(); }, 30000);
        f.heldMs = double(longest);
        f.switchMs = double(placedAt);
        f.endMs = double(endedAt);
        f.focused = waitUntil([&] { return hasKeyboard(*look, t.front->window); }, 3000);
        return f;
    }
};

World* world = nullptr;

void BM_HotKeySwitch(benchmark::State& state) {
    int focused = 0, switches = 0, unplaced = 0;
    double held = 0;
    std::vector<double> times, ends;
    for (auto _ : state) {
        for (int round = 0; round < g_rounds; ++round) {
            for (const auto& [to, from] : {std::pair{&world->second, &world->first}, {&world->first, &world->second}}) {
                const World::Figures f = world->switchTo(*to, *from);
                ++switches;
                focused += f.focused ? 1 : 0;
                held = std::max(held, f.heldMs);
                if (f.endMs >= 0)
                    ends.push_back(f.endMs);
                if (f.switchMs >= 0)
                    times.push_back(f.switchMs);
                else
                    ++unplaced;
            }
        }
    }
    const double med = times.empty() ? -1 : testkit::median(times);
    const double longest = times.empty() ? -1 : *std::max_element(times.begin(), times.end());
    const double endMed = ends.empty() ? -1 : testkit::median(ends);
    state.counters["end_med_ms"] = endMed;
    state.counters["focused"] = focused;
    state.counters["switches"] = switches;
    state.counters["unplaced"] = unplaced;
    state.counters["held_max_ms"] = held;
    state.counters["switch_med_ms"] = med;
    state.counters["switch_max_ms"] = longest;
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadavg = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray("?");
    std::printf("[ %s ] focus %d/%d, event loop held at most %.0f ms, switch median %.0f ms (longest %.0f ms, "
                "%d not placed; median to the switch's end %.0f ms), %s, load %s\n",
                world->wm.toUtf8().constData(), focused, switches, held, med, longest, unplaced, endMed,
                world->hotKeys ? "hot keys" : "tray rows", loadavg.constData());
}
BENCHMARK(BM_HotKeySwitch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Own flag first, so that the benchmark library does not refuse it.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            g_rounds = std::max(1, std::atoi(argv[i] + 9));
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            break;
        }
    QApplication qapp(argc, argv);
    return testkit::runBenchmarks(argc, argv, world);
}
