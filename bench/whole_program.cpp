// What the real application costs while the user works: the zenspan binary, started as a user
// starts it (menu-bar icon, Auto Save and the activity recorder on), with the active workspace
// captured from N xterms whose titles change once a second each. Beside it, over the same time,
// the floor: a bare watcher of the same titles on a connection of its own (wake on the property
// event, read the title, nothing else). Runs on a real X session with a window manager and a tray:
//   scripts/x-session build/bench/bench_whole_program [--windows=10,60] [--seconds=60] [--runs=3]
//                                                     [--zenspan=build/zenspan] [--idle] [--strace]
//                                                     [--closed] [--strace-log=FILE]
// --idle leaves the titles alone (figures per second, not per change); --strace counts the
// application's system calls over the measured time (and lists the /proc paths it touched;
// --strace-log keeps the whole trace of the last run); --closed closes the main window once it is
// up, so that only the menu-bar icon is left (as most users keep it).
//
// Per count it reports, as medians over the runs: zenspan's CPU per title change (user + system
// from /proc/<pid>/stat over the measured time, and the user-space part alone), its wake-ups per
// change (context switches), the floor's CPU per change, and how much the store grew per minute.
// Not a Google Benchmark case: the measured program is another process.
#include "capture/CaptureCoordinator.h"
#include "common/BenchKit.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/Workspace.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Screens.h"
#include "platform/x11/X11WindowServer.h"
#include "services/AXWindowService.h"
#include "services/SystemDisplayService.h"
#include "services/SystemLaunchService.h"
#include "support/Json.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <numeric>
#include <cstdio>
#include <unistd.h>

using namespace zenspan;

namespace {

// CPU seconds of a process, from its stat line (fields 14 and 15): in user space, and in all
// (user + system). On a virtual machine whose system calls and wake-ups are dear, the user-space
// part is what tells the application's own work from what the kernel charges for waking it.
struct Cpu {
    double user = -1, total = -1;
};
Cpu cpuSeconds(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = file.readAll();
    const qsizetype close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return {};
    const double tick = double(::sysconf(_SC_CLK_TCK));
    return {double(fields[11].toLongLong()) / tick, double(fields[11].toLongLong() + fields[12].toLongLong()) / tick};
}

// Voluntary and involuntary context switches of a process's threads so far.
qint64 wakeUps(qint64 pid) {
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + u'/' + task + QStringLiteral("/status"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return total;
}

qint64 storeBytes(const QString& store) {
    qint64 total = 0;
    for (const char* suffix : {"", "-wal", "-shm"})
        total += QFileInfo(store + QLatin1String(suffix)).size();
    return total;
}

QString option(const QStringList& arguments, const QString& name, const QString& fallback);

// Sleeps in the event loop (no polling, so the floor watcher's figure is its own).
void sleepInLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double zenspanMs = 0, zenspanUserMs = 0, floorMs = 0, floorUserMs = 0, wakeUpsPerChange = 0,
           storeKBPerMinute = 0;
};

// The floor watcher: selects title changes on the windows and reads each new title.
class FloorWatcher {
public:
    explicit FloorWatcher(const std::vector<xcb_window_t>& windows) : m_c(xcb_connect(nullptr, nullptr)) {
        const char name[] = "_NET_WM_NAME";
        if (auto* atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr)) {
            m_name = atom->atom;
            std::free(atom);
        }
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        for (xcb_window_t w : windows)
            xcb_change_window_attributes(m_c, w, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_c), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~FloorWatcher() {
        m_notifier.reset();
        xcb_disconnect(m_c);
    }

private:
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if ((e->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->atom == m_name) {
                    auto cookie = xcb_get_property(m_c, 0, p->window, m_name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
                    std::free(xcb_get_property_reply(m_c, cookie, nullptr));
                }
            }
            std::free(e);
        }
    }
    xcb_connection_t* m_c;
    xcb_atom_t m_name = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// The workspace of every window titled in `titles`, captured by the application's own services
// and saved in `storePath`; its id, none when the windows were not all seen.
std::optional<QUuid> captureWorkspace(const QStringList& titles, const QString& storePath) {
    X11Connection* connection = X11Connection::shared();
    LinuxPlatformWorkspace desktop(connection);
    const X11WindowOwners owners = [&](std::span<const X11ClientWindow> w) { return desktop.applicationPids(w); };
    X11Accessibility ax(connection, owners);
    X11WindowServer server(connection);
    server.setWindowOwners(owners);
    X11Screens screens(connection);
    auto windows = std::make_shared<AXWindowService>(ax, desktop, server, SystemClock::shared());
    auto displays = std::make_shared<SystemDisplayService>(screens, server, qint32(::getpid()));
    auto launch = std::make_shared<SystemLaunchService>(desktop);
    auto coordinator = std::make_shared<CaptureCoordinator>(windows, displays, launch, true,
                                                            QList<std::shared_ptr<AppStateProvider>>{},
                                                            [] { return QSet<SystemShortcut>{}; });
    std::optional<CaptureDraft> draft;
    const bool seen = testkit::waitUntil([&] {
        std::optional<CaptureDraft> made;
        bool done = false;
        [](std::shared_ptr<CaptureCoordinator> c, std::optional<CaptureDraft>* into, bool* flag) -> QCoro::Task<> {
            *into = co_await c->makeDraft({});
            *flag = true;
        }(coordinator, &made, &done);
        testkit::waitUntil([&] { return done; }, 10000);
        if (!made)
            return false;
        int found = 0;
        for (const CaptureCandidate& c : made->candidates)
            found += titles.contains(c.title);
        draft = std::move(made);
        return found == titles.size();
    }, 30000);
    if (!seen || !draft)
        return std::nullopt;
    for (CaptureCandidate& c : draft->candidates)
        c.isIncluded = titles.contains(c.title);
    draft->name = QStringLiteral("Churning xterms");
    auto opened = ModelContainer::open(storePath);
    if (!opened.ok())
        return std::nullopt;
    std::unique_ptr<ModelContainer> container = std::move(opened.value());
    SqliteSnapshotStore store(*container->mainContext());
    const CaptureResult<Workspace*> saved = coordinator->save(*draft, store, SystemClock::shared().now());
    if (!saved.ok())
        return std::nullopt;
    const QUuid id = (*saved)->id();
    container.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return id;
}

struct Mode {
    // The xterms never retitle: what the application does while nothing changes.
    bool idle = false;
    // Count the application's system calls over the measured time (strace -c -f).
    bool strace = false;
    // Close the main window after start-up: only the menu-bar icon stays.
    bool closed = false;
    // Where to keep the whole trace of --strace (none: not kept).
    QString traceCopy;
};

// Prints the total and the summary of an "strace -C" trace, and how often each path under /proc
// was opened or read as a link.
void reportTrace(const QString& trace, int seconds) {
    QFile file(trace);
    if (!file.open(QIODevice::ReadOnly))
        return;
    qint64 total = -1;
    QByteArray summary;
    QMap<QByteArray, int> procPaths;
    bool inSummary = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("% time"))
            inSummary = true;
        if (inSummary) {
            summary += line + '\n';
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() >= 4 && words.last() == "total")
                total = words.at(3).toLongLong();
            continue;
        }
        const qsizetype at = line.indexOf("\"/proc/");
        if (at >= 0)
            procPaths[line.mid(at + 1, line.indexOf('"', at + 1) - at - 1)] += 1;
    }
    std::printf("  strace: %lld system calls in %d s, %d of them on /proc paths\n", total, seconds,
                int(std::accumulate(procPaths.cbegin(), procPaths.cend(), 0)));
    for (auto it = procPaths.cbegin(); it != procPaths.cend(); ++it)
        std::printf("    %5d %s\n", it.value(), it.key().constData());
    std::printf("%s", summary.constData());
}

std::optional<Figures> runOnce(int n, int seconds, const QString& zenspan, Mode mode) {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The application draws on the X session, not offscreen as this program does.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = root.path() + u'/' + QString::fromLatin1(var).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(var), dir);
    }
    const QString storePath = env.value("XDG_DATA_HOME") + QStringLiteral("/Zenspan/default.store");
    const QString go = root.filePath(QStringLiteral("go"));

    // The xterms wait for the go file, then retitle themselves once a second.
    std::vector<qint64> pids;
    std::vector<xcb_window_t> windows;
    QStringList titles;
    auto stopXterms = [&] {
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
    };
    const QString churn = QStringLiteral(
        "while [ ! -e \"$0\" ]; do sleep 0.2; done; i=0; "
        "while :; do i=$((i+1)); printf '\\033]2;churn %s %s\\007' \"$1\" \"$i\"; sleep 1; done");
    for (int i = 0; i < n; ++i) {
        testkit::XtermOptions options;
        options.title = testkit::uniqueTitle(QStringLiteral("churn"), QString::number(i));
        options.geometry = QStringLiteral("30x6+%1+%2").arg(20 + (i % 20) * 180).arg(40 + (i / 20) * 140);
        options.command = {QStringLiteral("sh"), QStringLiteral("-c"), churn, go, QString::number(i)};
        const qint64 pid = testkit::startDetachedXterm(options);
        if (pid <= 0) {
            stopXterms();
            return std::nullopt;
        }
        pids.push_back(pid);
        const auto window = testkit::waitForManagedWindow(*X11Connection::shared(), options.title, qint32(pid), 30000);
        if (!window) {
            stopXterms();
            return std::nullopt;
        }
        windows.push_back(*window);
        titles.append(options.title);
    }
    const std::optional<QUuid> id = captureWorkspace(titles, storePath);
    if (!id) {
        std::fprintf(stderr, "bench_whole_program: the xterms were not captured\n");
        stopXterms();
        return std::nullopt;
    }
    {
        UserDefaults defaults(env.value("XDG_CONFIG_HOME") + QStringLiteral("/Zenspan/defaults.json"));
        defaults.set(QStringLiteral("hasCompletedOnboarding"), true);
        defaults.set(QStringLiteral("activeWorkspaceID"), json::uuidText(*id));
    }

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(zenspan, {});
    if (!app.waitForStarted(10000)) {
        std::fprintf(stderr, "bench_whole_program: %s did not start\n", qPrintable(zenspan));
        stopXterms();
        return std::nullopt;
    }
    const qint64 pid = app.processId();
    if (mode.closed) {
        const auto main = testkit::waitForManagedWindow(*X11Connection::shared(), QStringLiteral("Zenspan"),
                                                        qint32(pid), 30000);
        if (!main || !X11Connection::shared()->requestClose(*main)) {
            std::fprintf(stderr, "bench_whole_program: the main window was not found to close\n");
            app.terminate();
            app.waitForFinished(10000);
            stopXterms();
            return std::nullopt;
        }
        X11Connection::shared()->flush();
    }
    // Start-up done, then the churn under way before anything is counted.
    sleepInLoop(8000);
    if (!mode.idle)
        QFile(go).open(QIODevice::WriteOnly);
    sleepInLoop(5000);

    // The floor watcher is this program again, in a process of its own measured as zenspan is.
    QStringList ids;
    for (xcb_window_t w : windows)
        ids.append(QString::number(w));
    QProcess floorProcess;
    floorProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    floorProcess.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--floor-watch=") + ids.join(u',')});
    floorProcess.waitForStarted(10000);
    sleepInLoop(2000);
    const qint64 floorPid = floorProcess.processId();
    const Cpu floorBefore = cpuSeconds(floorPid);
    const Cpu cpuBefore = cpuSeconds(pid);
    const qint64 wakeBefore = wakeUps(pid);
    const qint64 storeBefore = storeBytes(storePath);
    QProcess strace;
    const QString trace = root.filePath(QStringLiteral("strace.txt"));
    if (mode.strace) {
        // Every call is written out (-C: with the summary at the end), so that the files it
        // opened can be listed beside the counts.
        strace.start(QStringLiteral("strace"), {QStringLiteral("-C"), QStringLiteral("-f"), QStringLiteral("-o"), trace,
                                                QStringLiteral("-p"), QString::number(pid)});
        strace.waitForStarted(5000);
        sleepInLoop(1000);
    }
    sleepInLoop(seconds * 1000);
    if (mode.strace) {
        ::kill(pid_t(strace.processId()), SIGINT);
        strace.waitForFinished(10000);
        reportTrace(trace, seconds);
        if (!mode.traceCopy.isEmpty()) {
            QFile::remove(mode.traceCopy);
            QFile::copy(trace, mode.traceCopy);
        }
    }
    const Cpu cpuAfter = cpuSeconds(pid);
    const qint64 wakeAfter = wakeUps(pid);
    const qint64 storeAfter = storeBytes(storePath);
    const Cpu floorAfter = cpuSeconds(floorPid);
    // Every xterm retitles once a second (idle: per second, to compare with nothing).
    const int changes = mode.idle ? seconds : n * seconds;
    floorProcess.terminate();
    floorProcess.waitForFinished(5000);

    app.terminate();
    if (!app.waitForFinished(10000))
        app.kill();
    stopXterms();
    if (changes <= 0 || cpuBefore.total < 0 || cpuAfter.total < 0)
        return std::nullopt;
    Figures f;
    f.zenspanMs = (cpuAfter.total - cpuBefore.total) * 1000 / changes;
    f.zenspanUserMs = (cpuAfter.user - cpuBefore.user) * 1000 / changes;
    f.floorMs = (floorAfter.total - floorBefore.total) * 1000 / changes;
    f.floorUserMs = (floorAfter.user - floorBefore.user) * 1000 / changes;
    f.wakeUpsPerChange = double(wakeAfter - wakeBefore) / changes;
    f.storeKBPerMinute = double(storeAfter - storeBefore) / 1024 * 60 / seconds;
    std::printf("  run: %d xterms, %d changes: zenspan %.3f ms/change (user %.3f), %.1f wake-ups/change, floor %.3f "
                "ms/change (user %.3f), store %+.1f kB/min\n",
                n, changes, f.zenspanMs, f.zenspanUserMs, f.wakeUpsPerChange, f.floorMs, f.floorUserMs,
                f.storeKBPerMinute);
    std::fflush(stdout);
    return f;
}

QString option(const QStringList& arguments, const QString& name, const QString& fallback) {
    for (const QString& a : arguments)
        if (a.startsWith(QStringLiteral("--") + name + u'='))
            return a.mid(name.size() + 3);
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString watch = option(arguments, QStringLiteral("floor-watch"), QString());
    if (!watch.isEmpty()) {
        std::vector<xcb_window_t> windows;
        for (const QString& id : watch.split(u','))
            windows.push_back(xcb_window_t(id.toUInt()));
        FloorWatcher floor(windows);
        return app.exec();
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !testkit::x11Session()) {
        std::fprintf(stderr, "bench_whole_program: needs an X session with a window manager and a tray "
                             "(run it under scripts/x-session). Nothing measured.\n");
        return 0;
    }
    const QString zenspan = option(arguments, QStringLiteral("zenspan"),
                                   QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../zenspan"))
                                       .absoluteFilePath());
    const int seconds = option(arguments, QStringLiteral("seconds"), QStringLiteral("60")).toInt();
    const int runs = option(arguments, QStringLiteral("runs"), QStringLiteral("3")).toInt();
    for (const QString& count : option(arguments, QStringLiteral("windows"), QStringLiteral("10,60")).split(u',')) {
        const int n = count.toInt();
        std::vector<double> zenspanMs, zenspanUserMs, floorMs, floorUserMs, wakes, store;
        Mode mode;
        mode.idle = arguments.contains(QStringLiteral("--idle"));
        mode.strace = arguments.contains(QStringLiteral("--strace"));
        mode.closed = arguments.contains(QStringLiteral("--closed"));
        mode.traceCopy = option(arguments, QStringLiteral("strace-log"), QString());
        for (int r = 0; r < runs; ++r) {
            if (const auto f = runOnce(n, seconds, zenspan, mode)) {
                zenspanMs.push_back(f->zenspanMs);
                zenspanUserMs.push_back(f->zenspanUserMs);
                floorMs.push_back(f->floorMs);
                floorUserMs.push_back(f->floorUserMs);
                wakes.push_back(f->wakeUpsPerChange);
                store.push_back(f->storeKBPerMinute);
            }
        }
        if (zenspanMs.empty()) {
            std::printf("%d xterms: no run measured\n", n);
            continue;
        }
        std::printf("%d xterms (median of %zu): zenspan %.3f ms/change (user %.3f), %.1f wake-ups/change; floor "
                    "%.3f ms/change (user %.3f); store %+.1f kB/min\n",
                    n, zenspanMs.size(), testkit::median(zenspanMs), testkit::median(zenspanUserMs),
                    testkit::median(wakes), testkit::median(floorMs), testkit::median(floorUserMs),
                    testkit::median(store));
        std::fflush(stdout);
    }
    return 0;
}
