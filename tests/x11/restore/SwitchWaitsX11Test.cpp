// Switches on a real X session that start terminals in their saved folders, keep two windows
// of one title apart, give up at once on an application that cannot start, and place a window
// that shows long after the switch.
//
// The switch sees only this test's applications (the world's launch service lists no others).

#include "common/Frames.h"
#include "common/LiveX11World.h"
#include "common/Processes.h"
#include "common/TestEntries.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "capture/CaptureCoordinator.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/TerminalShells.h"
#include "restore/RestoreReport.h"
#include "services/OSAScriptRunner.h"
#include "services/TerminalStateProvider.h"
#include "services/WindowIdentity.h"
#include "support/Clock.h"
#include "support/ManualClock.h"
#include "model/DisplayResolution.h"
#include "model/Snapshot.h"
#include "workspace/WorkspaceController.h"
#include "workspace/AutoSaveService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <iostream>
#include <unistd.h>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

using testkit::sameFrame;
using testkit::waitUntil;

const QString kXterm = QStringLiteral("xterm");
const QString kXfce = QStringLiteral("xfce4-terminal");
const QString kGnome = QStringLiteral("org.gnome.Terminal");

class SwitchWaitsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testkit::x11Session();
        if (!conn)
            GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
        entries.emplace(testkit::TestEntries::Installed::listed);
        tag = QString::number(::getpid());
        prefix = QStringLiteral("zenspan-test-waits-%1-").arg(tag);
        xtermClass = QStringLiteral("ZenspanWaitsTerm") + tag;
        writeEntry(kXterm, QStringLiteral("Name=XTerm\nExec=xterm -class %1 -T \"%2\" -geometry 60x10+300+300\n"
                                          "StartupWMClass=%1\n")
                               .arg(xtermClass, sameTitle()));
        // Entries of the tests below, written before the world reads the installed ones.
        okID = prefix + QStringLiteral("ok");
        brokenID = prefix + QStringLiteral("broken");
        slowID = prefix + QStringLiteral("slow");
        marker = folders.path() + QStringLiteral("/slow");
        writeEntry(okID, QStringLiteral("Name=Ok\nExec=xterm -class ZenspanWaitsOk%1 -T \"Ok %1\" -geometry 60x10+200+200 "
                                        "-e sleep 3600\nStartupWMClass=ZenspanWaitsOk%1\n")
                             .arg(tag));
        writeEntry(brokenID, QStringLiteral("Name=Broken\nExec=sh -c \"sleep 0.07; exit 1\"\n"));
        writeEntry(slowID, QStringLiteral("Name=Slow\nExec=sh -c \"if [ -e %2 ]; then sleep 15; fi; exec xterm -class "
                                          "ZenspanWaitsSlow%1 -T 'Slow %1' -geometry 60x10+250+250 -e sleep 3600\"\n"
                                          "StartupWMClass=ZenspanWaitsSlow%1\n")
                               .arg(tag, marker));
        // Applications that bring back their two windows by themselves, the second some seconds
        // after the first (a slow session restore); a start while they run (a request for one
        // more window) shows one new window.
        for (const auto& [name, gap] : {std::pair{QStringLiteral("soon"), QStringLiteral("1.2")},
                                        std::pair{QStringLiteral("late"), QStringLiteral("9")}}) {
            const QString id = prefix + QStringLiteral("session-") + name;
            const QString wmClass = QStringLiteral("ZenspanWaitsSession%1%2").arg(name, tag);
            sessionIDs.append(id);
            writeEntry(id, QStringLiteral("Name=Session %1\nExec=sh -c \"if mkdir %4 2>/dev/null; then "
                                          "xterm -class %2 -T 'Session one %3' -geometry 60x10+200+200 -e sleep 3600 & "
                                          "sleep %5; exec xterm -class %2 -T 'Session two %3' -geometry 60x10+300+300 -e sleep 3600; "
                                          "else exec xterm -class %2 -T 'Session new %3' -geometry 60x10+400+400 -e sleep 3600; fi\"\n"
                                          "StartupWMClass=%2\n")
                               .arg(name, wmClass, tag, sessionLock(id), gap));
        }
        notesID = prefix + QStringLiteral("notes");
        notesClass = QStringLiteral("ZenspanWaitsNotes") + tag;
        writeEntry(notesID, QStringLiteral("Name=Notes\nExec=xterm -class %1 -T \"notes.txt %2\" -geometry 60x10+200+200 "
                                           "-e sleep 3600\nStartupWMClass=%1\n")
                                .arg(notesClass, tag));
        world = std::make_unique<testkit::LiveX11World>(conn, prefix, SystemClock::shared(), [](testkit::LiveX11World& w) {
            X11Accessibility* ax = &w.ax;
            QList<std::shared_ptr<AppStateProvider>> providers;
            providers.append(std::make_shared<TerminalStateProvider>(
                std::make_shared<OSAScriptRunner>(20, SystemClock::shared()), w.launch, SystemClock::shared(),
                [ax](const LiveWindow& window) {
                    return window.handle.element ? ax->windowProcess(*window.handle.element) : std::nullopt;
                }));
            return providers;
        });
        ASSERT_TRUE(world->container);
        world->launch->alsoListed = {kXterm, kXfce, kGnome};
    }

    void TearDown() override {
        if (!conn)
            return;
        if (world) {
            world->controller.reset();
            world->container.reset();
        }
        // Every window a switch opened, the terminals' and those of this test's own entries, so
        // that none is left for the next binary's captures.
        for (const QString& id : QStringList{kXterm, kXfce, kGnome} + entries->written())
            for (const LiveWindow& w : windowsOf(id))
                started.append(w.handle.pid);
        for (qint32 pid : started)
            testkit::endProcess(pid);
        entries.reset();
    }

    QString sameTitle() const { return QStringLiteral("Zenspan waits %1").arg(tag); }
    // While it exists, a start of the session application shows one new window.
    QString sessionLock(const QString& id) const { return folders.path() + QStringLiteral("/") + id + QStringLiteral(".lock"); }
    void writeEntry(const QString& id, const QString& body) { ASSERT_TRUE(entries->write(id, body)) << qPrintable(id); }
    static bool installed(const QString& id, const QString& program) {
        return DesktopEntries::shared().findApplication(id).has_value()
               && !QStandardPaths::findExecutable(program).isEmpty();
    }

    QList<LiveWindow> windowsOf(const QString& id) {
        QList<LiveWindow> out;
        if (!world)
            return out;
        for (const LiveWindow& w : world->windows->allWindows(false))
            if (w.bundleID == id)
                out.append(w);
        return out;
    }
    QStringList foldersOf(const LiveWindow& window) {
        if (!window.handle.element)
            return {};
        const auto pid = world->ax.windowProcess(*window.handle.element);
        return pid ? TerminalShells::shellFolders(ProcFs(), *pid) : QStringList();
    }
    // Starts the application through its entry, in `folder` when given.
    void open(const QString& id, const QString& folder = {}) {
        const auto url = world->workspace.urlForApplication(id);
        ASSERT_TRUE(url) << qPrintable(id);
        OpenConfiguration configuration;
        configuration.activates = false;
        configuration.workingDirectory = folder;
        const OpenResult opened = QCoro::waitFor(world->workspace.openApplication(*url, configuration));
        ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
        if (opened.application)
            started.append(opened.application->processIdentifier);
    }
    // Closes the application's windows. A terminal server ends a moment after its last window;
    // a start that reaches it while it goes away is lost (GNOME Terminal's client then exits
    // with success and no window), so the processes that owned the windows are given time to end.
    void closeAll(const QString& id) {
        QList<qint32> owners;
        for (const LiveWindow& w : windowsOf(id)) {
            if (const auto pid = w.handle.element ? world->ax.windowProcess(*w.handle.element) : std::nullopt)
                owners.append(*pid);
            world->windows->close(w);
        }
        EXPECT_TRUE(waitUntil([&] { return windowsOf(id).isEmpty(); }, 20000)) << qPrintable(id);
        waitUntil([&] { return std::all_of(owners.begin(), owners.end(), testkit::processGone); }, 5000);
    }

    Workspace* newWorkspace(const QString& name, const QStringList& apps) {
        auto* w = new Workspace(name, WorkspaceColor::blue, QStringLiteral("star"), 0, SystemClock::shared().now());
        SqliteSnapshotStore store(*world->container->mainContext());
        store.insertWorkspace(w);
        int order = 0;
        for (const QString& id : apps)
            w->addLaunchProfile(new LaunchProfile(id, id, order++));
        return w;
    }
    void capture(Workspace* w) {
        SqliteSnapshotStore store(*world->container->mainContext());
        const auto captured = QCoro::waitFor(
            world->controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
        ASSERT_TRUE(captured.ok()) << captured.failure().localizedDescription().toStdString();
        ASSERT_TRUE(store.save().ok());
    }
    static QList<WindowLayout> layoutsOf(const Workspace& w) { return CaptureCoordinator::layouts(w); }
    // One Auto Save pass over the active workspace, a minute after now on a clock of its own.
    void autoSaveLater() {
        world->appState->setAccessibilityTrusted(true);
        world->appState->setConnectedDisplays(world->dependencies->displays().currentDisplays());
        ManualClock later(SystemClock::shared().now().addSecs(60));
        AutoSaveService saver(*world->appState, *world->controller, *world->container, world->workspace, world->ax, later);
        QCoro::waitFor(saver.checkAndSave());
    }

    // A workspace of the slow application's window, saved at a frame of its own (`savedFrame`),
    // then the application ended and made slow: its next start shows the window 15 s late.
    void slowWorkspaceClosed(QRectF& savedFrame, Workspace*& w) {
        open(slowID);
        ASSERT_TRUE(waitUntil([&] { return windowsOf(slowID).size() == 1; }, 30000));
        savedFrame = moveTo(slowID, 0, QRectF(900, 500, 520, 280));
        w = newWorkspace(QStringLiteral("Slow"), {slowID});
        capture(w);
        ASSERT_EQ(w->windows().size(), 1);
        for (const LiveWindow& live : windowsOf(slowID))
            testkit::endProcess(live.handle.pid);
        ASSERT_TRUE(waitUntil([&] { return windowsOf(slowID).isEmpty(); }, 10000));
        QFile(marker).open(QIODevice::WriteOnly);
    }

    // One xterm in the folder `name` (made under the test's folders), moved near `frame` (the
    // frame it took in `saved`) and captured as the workspace `w`.
    void oneTerminalSaved(const QString& name, const QRectF& frame, QRectF& saved, Workspace*& w) {
        const QString folder = QDir(folders.path()).canonicalPath() + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(folder));
        open(kXterm, folder);
        ASSERT_TRUE(waitUntil([&] { return windowsOf(kXterm).size() == 1; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return foldersOf(windowsOf(kXterm).first()) == QStringList{folder}; }, 20000));
        saved = moveTo(kXterm, 0, frame);
        w = newWorkspace(name, {kXterm});
        capture(w);
        ASSERT_EQ(w->windows().size(), 1);
    }

    // Moves `window` near `frame` (a terminal keeps its size in whole character cells) and
    // gives the frame it took. The window is followed by its identity: the list runs front to
    // back, and the window manager may raise a window (one that mapped late) at any moment.
    QRectF moveTo(const LiveWindow& window, const QRectF& frame) {
        if (!world->windows->setFrame(window, frame))
            return {};
        const WindowIdentity identity = WindowIdentity::of(window);
        const auto current = [&]() -> std::optional<QRectF> {
            for (const LiveWindow& live : world->windows->allWindows(false))
                if (WindowIdentity::of(live) == identity)
                    return live.frame;
            return std::nullopt;
        };
        // (A tiling window manager keeps it in its tile: nothing to wait for there.)
        if (!testkit::windowManagerTiles(*conn)) {
            waitUntil([&] {
                const auto now = current();
                // (Fluxbox shows the move a moment before the new size)
                return now && std::abs(now->x() - frame.x()) <= 40 && std::abs(now->y() - frame.y()) <= 40
                       && std::abs(now->width() - frame.width()) <= 40 && std::abs(now->height() - frame.height()) <= 40;
            }, 10000);
        }
        return current().value_or(QRectF());
    }
    // The same for the window of `id` at `index` in the list as it is now.
    QRectF moveTo(const QString& id, int index, const QRectF& frame) {
        const QList<LiveWindow> live = windowsOf(id);
        return index < live.size() ? moveTo(live[index], frame) : QRectF();
    }
    static std::string text(const QRectF& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    X11Connection* conn = nullptr;
    std::optional<testkit::TestEntries> entries;
    QTemporaryDir folders;
    QString tag, prefix, xtermClass, okID, brokenID, slowID, marker, notesID, notesClass;
    QStringList sessionIDs;
    QList<qint32> started;
    std::unique_ptr<testkit::LiveX11World> world;
};

// xterm, Xfce Terminal and GNOME Terminal, each in a folder of its own, are captured, closed
// and switched to: each comes back once, in its folder, at its saved frame, within the switch;
// an Auto Save pass a minute later (on its own clock) changes no saved folder or frame.
TEST_F(SwitchWaitsX11, TerminalsComeBackOnceEachInTheirSavedFolders) {
    QStringList apps{kXterm};
    for (const auto& [id, program] : {std::pair{kXfce, QStringLiteral("xfce4-terminal")},
                                      std::pair{kGnome, QStringLiteral("gnome-terminal")}})
        if (installed(id, program))
            apps.append(id);
    QHash<QString, QString> folderOf;
    QHash<QString, QRectF> frameOf;
    int row = 0;
    for (const QString& id : apps) {
        const QString folder = QDir(folders.path()).canonicalPath() + QStringLiteral("/proj ") + QString::number(row);
        ASSERT_TRUE(QDir().mkpath(folder));
        folderOf.insert(id, folder);
        open(id, folder);
        // A first start of a terminal server (its profile, its D-Bus activation) may be slow.
        ASSERT_TRUE(waitUntil([&] { return windowsOf(id).size() == 1; }, 60000)) << qPrintable(id);
        ASSERT_TRUE(waitUntil([&] { return foldersOf(windowsOf(id).first()) == QStringList{folder}; }, 20000))
            << qPrintable(id) << " " << foldersOf(windowsOf(id).first()).join(u',').toStdString();
        // Side by side within the left display: a frame that reaches past a display's edge is
        // restored pushed back inside it.
        frameOf.insert(id, moveTo(id, 0, QRectF(100 + 600 * row, 150 + 40 * row, 600, 400)));
        ++row;
    }
    Workspace* w = newWorkspace(QStringLiteral("Shells"), apps);
    capture(w);
    ASSERT_EQ(w->windows().size(), apps.size());
    const QList<WindowLayout> saved = layoutsOf(*w);
    for (const WindowLayout& layout : saved) {
        ASSERT_TRUE(layout.state && layout.state->terminal()) << qPrintable(layout.bundleID);
        EXPECT_EQ(layout.state->terminal()->directories, QStringList{folderOf.value(layout.bundleID)});
    }
    for (const QString& id : apps)
        closeAll(id);

    // A tiling window manager keeps each window in a tile of its own: there the terminals come
    // back in their folders, in whatever tile they get (the report says which are not at their
    // saved frames), and Auto Save records them where they are, as it does any window moved.
    const bool tiles = testkit::windowManagerTiles(*conn);
    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(world->controller->switchTo(w));
    const qint64 took = timer.elapsed();
    for (const QString& id : apps) {
        const QList<LiveWindow> back = windowsOf(id);
        ASSERT_EQ(back.size(), 1) << qPrintable(id);
        const QRectF want = frameOf.value(id);
        const QRectF got = back.first().frame;
        if (!tiles) {
            EXPECT_TRUE(testkit::sameTerminalFrame(got, want))
                << qPrintable(id) << " at " << text(got) << " saved " << text(want);
        }
        EXPECT_TRUE(waitUntil([&] { return foldersOf(windowsOf(id).value(0)) == QStringList{folderOf.value(id)}; }, 10000))
            << qPrintable(id);
    }
    if (!tiles) {
        EXPECT_FALSE(world->controller->presentedReport());
    }
    std::cout << "switch with " << apps.size() << " terminals took " << took << " ms" << std::endl;

    // A minute on, after the switch: Auto Save keeps every folder and frame.
    autoSaveLater();
    const QList<WindowLayout> after = layoutsOf(*w);
    ASSERT_EQ(after.size(), saved.size());
    for (const WindowLayout& layout : saved) {
        const auto found = std::find_if(after.begin(), after.end(), [&](const WindowLayout& a) { return a.bundleID == layout.bundleID; });
        ASSERT_NE(found, after.end()) << qPrintable(layout.bundleID);
        EXPECT_EQ(found->state, layout.state) << qPrintable(layout.bundleID);
        if (tiles)
            continue;
        EXPECT_NEAR(found->frame.x, layout.frame.x, 0.002) << qPrintable(layout.bundleID);
        EXPECT_NEAR(found->frame.y, layout.frame.y, 0.002) << qPrintable(layout.bundleID);
        EXPECT_NEAR(found->frame.width, layout.frame.width, 0.002) << qPrintable(layout.bundleID);
        EXPECT_NEAR(found->frame.height, layout.frame.height, 0.002) << qPrintable(layout.bundleID);
        EXPECT_EQ(found->display, layout.display) << qPrintable(layout.bundleID);
    }
}

// Two xterms with one title, captured in two workspaces at other frames: after a cold switch
// each switch puts each at its own frame, every time, and it stays there.
TEST_F(SwitchWaitsX11, TwoWindowsWithOneTitleKeepTheirFramesAcrossSwitches) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    open(kXterm);
    open(kXterm);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kXterm).size() == 2; }, 30000));
    const QList<QRectF> framesA{QRectF(100, 120, 500, 300), QRectF(700, 120, 500, 300)};
    const QList<QRectF> framesB{QRectF(150, 600, 450, 250), QRectF(2200, 300, 450, 250)};
    auto placeAt = [&](QList<QRectF> frames) {
        const QList<LiveWindow> live = windowsOf(kXterm);
        for (int i = 0; i < 2; ++i)
            frames[i] = moveTo(live.value(i), frames[i]);
        return frames;
    };
    QList<QRectF> inA = placeAt(framesA);
    Workspace* a = newWorkspace(QStringLiteral("A"), {kXterm});
    capture(a);
    const QList<QRectF> inB = placeAt(framesB);
    Workspace* b = newWorkspace(QStringLiteral("B"), {kXterm});
    capture(b);
    ASSERT_EQ(a->windows().size(), 2);
    ASSERT_EQ(b->windows().size(), 2);
    closeAll(kXterm);

    // Which window each frame holds after a switch; none when a frame is empty.
    auto holders = [&](const QList<QRectF>& frames) {
        QList<std::optional<xcb_window_t>> out;
        for (const QRectF& frame : frames) {
            std::optional<xcb_window_t> holder;
            for (const LiveWindow& live : windowsOf(kXterm))
                if (sameFrame(live.frame, frame) && live.handle.element)
                    holder = *X11Accessibility::windowOf(*live.handle.element);
            out.append(holder);
        }
        return out;
    };
    QHash<Workspace*, QList<std::optional<xcb_window_t>>> first;
    auto xidOf = [](const LiveWindow& live) {
        return live.handle.element ? X11Accessibility::windowOf(*live.handle.element) : std::nullopt;
    };
    // The window that was behind the other when Auto Save read them.
    std::optional<xcb_window_t> behindAtSave;
    for (int round = 0; round < 4; ++round) {
        for (Workspace* target : {a, b}) {
            if (round == 0 && target == b)
                continue;
            if (round == 2 && target == a && behindAtSave) {
                // It comes to the front: the two are now listed the other way round.
                for (const LiveWindow& live : windowsOf(kXterm))
                    if (xidOf(live) == behindAtSave)
                        world->windows->raise(live);
                ASSERT_TRUE(waitUntil([&] { return xidOf(windowsOf(kXterm).value(0)) == behindAtSave; }, 10000));
            }
            QCoro::waitFor(world->controller->switchTo(target));
            ASSERT_EQ(windowsOf(kXterm).size(), 2);
            const QList<QRectF>& frames = target == a ? inA : inB;
            // (shown a moment later where the window manager answers no wait, as Fluxbox)
            QList<std::optional<xcb_window_t>> now;
            waitUntil([&] {
                now = holders(frames);
                return now[0] && now[1] && *now[0] != *now[1];
            }, 2000);
            ASSERT_TRUE(now[0] && now[1] && *now[0] != *now[1]) << "round " << round << " " << qPrintable(target->name());
            // A moment later they are still where the switch put them.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 300)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(holders(frames), now) << "round " << round << " " << qPrintable(target->name());
            if (!first.contains(target))
                first.insert(target, now);
            EXPECT_EQ(now, first.value(target)) << "round " << round << " " << qPrintable(target->name());

            if (round != 1 || target != a)
                continue;
            // The user moves both windows of A and Auto Save rewrites A's saved windows (a minute
            // on, on its own clock): each window still comes back to its own, new frame.
            for (int i = 0; i < 2; ++i) {
                for (const LiveWindow& live : windowsOf(kXterm)) {
                    if (xidOf(live) == now[i]) {
                        ASSERT_TRUE(world->windows->setFrame(live, inA[i].translated(40, 60)));
                    }
                }
            }
            ASSERT_TRUE(waitUntil([&] { return holders({inA[0].translated(40, 60), inA[1].translated(40, 60)}) == now; }, 10000));
            const QList<WindowLayout> before = layoutsOf(*a);
            behindAtSave = xidOf(windowsOf(kXterm).value(1));
            autoSaveLater();
            ASSERT_NE(layoutsOf(*a), before);
            for (QRectF& frame : inA)
                frame.translate(40, 60);
        }
    }
}

// An application whose program ends at once with status 1 is reported as not started while
// the other application's window is placed without waiting for it.
TEST_F(SwitchWaitsX11, AnApplicationThatCannotStartHoldsNothingBack) {
    const QString ok = okID;
    const QString broken = brokenID;
    open(ok);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(ok).size() == 1; }, 30000));
    const QRectF savedFrame = moveTo(ok, 0, QRectF(400, 300, 600, 300));
    Workspace* w = newWorkspace(QStringLiteral("Broken"), {ok, broken});
    capture(w);
    ASSERT_EQ(w->windows().size(), 1);
    WindowLayout other = w->windows().first()->layout();
    other.bundleID = broken;
    other.appName = QStringLiteral("Broken");
    other.title = QStringLiteral("Main");
    w->addWindow(new WindowEntry(other, 1));
    closeAll(ok);

    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(world->controller->switchTo(w));
    const qint64 took = timer.elapsed();
    std::cout << "switch with an application that cannot start took " << took << " ms" << std::endl;
    EXPECT_LT(took, 9000);
    ASSERT_EQ(windowsOf(ok).size(), 1);
    EXPECT_TRUE(sameFrame(windowsOf(ok).first().frame, savedFrame)) << text(windowsOf(ok).first().frame);
    ASSERT_TRUE(world->controller->presentedReport());
    const RestoreReport report = world->controller->presentedReport()->report;
    const auto result = std::find_if(report.apps.begin(), report.apps.end(),
                                     [&](const RestoreReport::AppResult& r) { return r.bundleID == broken; });
    ASSERT_NE(result, report.apps.end());
    EXPECT_EQ(result->outcome, AppLaunchOutcome::couldNotStart);
    EXPECT_EQ(report.placedWindowCount(), 1);
}

// An application that shows its window 15 s after it starts: the switch ends after its own
// wait with the window missing, and the window is placed when it appears; the report and the
// windows Auto Save leaves alone follow.
TEST_F(SwitchWaitsX11, AWindowThatShowsAfterFifteenSecondsIsPlacedWhenItAppears) {
    const QString slow = slowID;
    QRectF savedFrame;
    Workspace* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(slowWorkspaceClosed(savedFrame, w));

    QElapsedTimer timer;
    timer.start();
    QCoro::waitFor(world->controller->switchTo(w));
    EXPECT_TRUE(windowsOf(slow).isEmpty());
    ASSERT_TRUE(world->controller->presentedReport());
    EXPECT_EQ(world->controller->presentedReport()->report.skippedWindowCount(), 1);
    EXPECT_EQ(world->controller->skippedByLastSwitch(w->id()).size(), 1);

    ASSERT_TRUE(waitUntil([&] {
        const QList<LiveWindow> live = windowsOf(slow);
        return live.size() == 1 && sameFrame(live.first().frame, savedFrame);
    }, 90000)) << "after " << timer.elapsed() << " ms";
    std::cout << "the late window was placed " << timer.elapsed() << " ms after the switch began" << std::endl;
    EXPECT_GE(timer.elapsed(), 14000);
    // Every window is placed now: nothing left to report, nothing for Auto Save to keep.
    EXPECT_TRUE(waitUntil([&] { return !world->controller->presentedReport(); }, 2000));
    EXPECT_TRUE(world->controller->skippedByLastSwitch(w->id()).isEmpty());
}

// The late window shows while another operation holds the busy lock: the wait goes on through
// it, the window is placed when the lock is released, and a pass right then (before the wait's
// next look) saves it at its saved frame, never where the window manager put it.
TEST_F(SwitchWaitsX11, ALateWindowThatShowsWhileBusyIsPlacedAndItsSavedFrameKept) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    const QString slow = slowID;
    QRectF savedFrame;
    Workspace* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(slowWorkspaceClosed(savedFrame, w));
    const QList<WindowLayout> savedBefore = layoutsOf(*w);

    QCoro::waitFor(world->controller->switchTo(w));
    ASSERT_TRUE(windowsOf(slow).isEmpty());
    EXPECT_EQ(world->controller->lateWindowsWaiting(w->id()).size(), 1);
    // Another operation holds the lock while the window shows.
    world->controller->markBusy(*w);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(slow).size() == 1; }, 60000));
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(sameFrame(windowsOf(slow).first().frame, savedFrame)) << text(windowsOf(slow).first().frame);
    world->controller->endBusy();

    autoSaveLater();
    // (shown a moment later where the window manager answers no wait, as Fluxbox)
    EXPECT_TRUE(waitUntil([&] { return sameFrame(windowsOf(slow).value(0).frame, savedFrame); }, 2000))
        << text(windowsOf(slow).value(0).frame);
    const QList<WindowLayout> after = layoutsOf(*w);
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().frame, savedBefore.first().frame);
    EXPECT_EQ(after.first().display, savedBefore.first().display);
    EXPECT_TRUE(world->controller->lateWindowsWaiting(w->id()).isEmpty());
}

// "+" for xterm while the workspace's xterm (saved in its folder) runs: the new entry opens a
// second xterm at its own frame when applied, and the first one stays where it is.
TEST_F(SwitchWaitsX11, AddingARunningTerminalOpensASecondWindowAtTheNewEntry) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    // No xterm of a test before is left.
    closeAll(kXterm);
    QRectF first;
    Workspace* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(oneTerminalSaved(QStringLiteral("plus"), QRectF(100, 150, 600, 400), first, w));
    ASSERT_TRUE(layoutsOf(*w).first().state);
    QCoro::waitFor(world->controller->switchTo(w));
    world->controller->setPresentedReport(std::nullopt);
    ASSERT_EQ(windowsOf(kXterm).size(), 1);

    // The entry "+" on RIGHT adds: first in order, no title, no content, the middle of RIGHT;
    // applied at once.
    const DisplayInfo right = world->dependencies->displays().currentDisplays().value(1);
    ASSERT_FALSE(right.ref.name.isEmpty()) << "needs two displays";
    for (WindowEntry* entry : w->windows())
        entry->setOrder(entry->order() + 1);
    WindowLayout added;
    added.bundleID = kXterm;
    added.appName = QStringLiteral("XTerm");
    added.display = right.ref;
    added.frame = UnitRect{0.25, 0.125, 0.5, 0.75};
    w->addWindow(new WindowEntry(added, 0));
    SqliteSnapshotStore store(*world->container->mainContext());
    ASSERT_TRUE(store.save().ok());
    QCoro::waitFor(world->controller->applyLayoutActivating({0}, w));

    ASSERT_TRUE(waitUntil([&] { return windowsOf(kXterm).size() == 2; }, 10000));
    const QRectF target = *DisplayResolution::absoluteFrame(w->windowsInOrder().first()->frame(), right.visibleFrame);
    const auto isFirst = [&](const LiveWindow& live) { return sameFrame(live.frame, first); };
    const auto atTarget = [&](const LiveWindow& live) {
        // xterm keeps whole character cells: the size within a cell or two.
        return std::abs(live.frame.x() - target.x()) <= 2 && std::abs(live.frame.y() - target.y()) <= 2
               && std::abs(live.frame.width() - target.width()) <= 20 && std::abs(live.frame.height() - target.height()) <= 30;
    };
    // (shown a moment later where the window manager answers no wait, as Fluxbox)
    QList<LiveWindow> now;
    waitUntil([&] {
        now = windowsOf(kXterm);
        return std::count_if(now.begin(), now.end(), isFirst) == 1 && std::count_if(now.begin(), now.end(), atTarget) == 1;
    }, 2000);
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(std::count_if(now.begin(), now.end(), isFirst), 1) << text(now[0].frame) << " / " << text(now[1].frame);
    EXPECT_EQ(std::count_if(now.begin(), now.end(), atTarget), 1)
        << text(now[0].frame) << " / " << text(now[1].frame) << " target " << text(target);
    if (const auto report = world->controller->presentedReport())
        EXPECT_EQ(report->report.skippedWindowCount(), 0);
}

// Going back to a snapshot of one xterm while that xterm and another one are open (and saved):
// the xterm
// showing the saved folder is the saved window again; no third xterm opens.
TEST_F(SwitchWaitsX11, ASnapshotRestorePairsTheTerminalShowingItsFolder) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    // No xterm of a test before is left.
    closeAll(kXterm);
    QRectF savedFrame;
    Workspace* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(oneTerminalSaved(QStringLiteral("kept"), QRectF(150, 200, 600, 400), savedFrame, w));
    const QString kept = QDir(folders.path()).canonicalPath() + QStringLiteral("/kept");
    const QString other = QDir(folders.path()).canonicalPath() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_EQ(w->snapshots().size(), 1);
    QPointer<Snapshot> snapshot = w->snapshots().first();

    open(kXterm, other);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kXterm).size() == 2; }, 30000));
    // The saved one is moved away; the other lies elsewhere.
    for (const LiveWindow& live : windowsOf(kXterm)) {
        if (foldersOf(live) == QStringList{kept})
            moveTo(live, QRectF(700, 500, 600, 400));
        else
            moveTo(live, QRectF(1300, 100, 500, 300));
    }
    capture(w);

    // Going back to the snapshot: its windows become the saved ones, then the switch.
    ASSERT_TRUE(snapshot);
    const auto back = WindowLayout::decodeList(snapshot->windowsData());
    ASSERT_TRUE(back);
    SqliteSnapshotStore store(*world->container->mainContext());
    for (WindowEntry* entry : w->windowsInOrder())
        store.deleteWindowEntry(entry);
    for (qsizetype i = 0; i < back->size(); ++i)
        w->addWindow(WorkspaceController::copySnapshotWindow(back->at(i), int(i), {}, {}).release());
    w->setUpdatedAt(SystemClock::shared().now());
    ASSERT_TRUE(store.save().ok());
    QCoro::waitFor(world->controller->switchTo(w));
    waitUntil([] { return false; }, 1000);
    const QList<LiveWindow> now = windowsOf(kXterm);
    ASSERT_EQ(now.size(), 2);
    int atSaved = 0;
    for (const LiveWindow& live : now) {
        if (sameFrame(live.frame, savedFrame)) {
            ++atSaved;
            EXPECT_EQ(foldersOf(live), QStringList{kept});
        }
    }
    EXPECT_EQ(atSaved, 1);
}

} // namespace

namespace {

// An application that brings back its two saved windows by itself, the second 1.2 s or 9 s after
// the first: one that shows its second window within the wait is asked for no window; one whose
// second window comes later than that gets one window asked for, and its late window then
// stands for the same saved window. Either way Auto Save keeps the two saved windows, never a
// third.
TEST_F(SwitchWaitsX11, AnApplicationBringingBackItsWindowsSlowlyNeverGetsMoreSavedWindows) {
    struct Case {
        QString id;
        int asked;
    };
    for (const Case& c : {Case{sessionIDs.value(0), 0}, Case{sessionIDs.value(1), 1}}) {
        SCOPED_TRACE(c.id.toStdString());
        QDir().rmdir(sessionLock(c.id));
        open(c.id);
        ASSERT_TRUE(waitUntil([&] { return windowsOf(c.id).size() == 2; }, 40000));
        const QList<LiveWindow> live = windowsOf(c.id);
        moveTo(live[0], QRectF(150, 150, 500, 300));
        moveTo(live[1], QRectF(800, 400, 500, 300));
        Workspace* w = newWorkspace(QStringLiteral("Session"), {c.id});
        capture(w);
        ASSERT_EQ(w->windows().size(), 2);
        closeAll(c.id);
        ASSERT_TRUE(QDir().rmdir(sessionLock(c.id)));

        QCoro::waitFor(world->controller->switchTo(w));
        world->controller->setPresentedReport(std::nullopt);
        // Every window that is coming has come (and the late one was looked at).
        const int expected = 2 + c.asked;
        EXPECT_TRUE(waitUntil([&] { return windowsOf(c.id).size() >= expected; }, 30000));
        waitUntil([] { return false; }, 3000);
        EXPECT_EQ(windowsOf(c.id).size(), expected);

        autoSaveLater();
        EXPECT_EQ(w->windows().size(), 2);
        closeAll(c.id);
    }
}

// Two saved windows of one application, notes.txt and todo.txt; todo.txt is closed, Zenspan
// starts anew (nothing paired yet), and notes.txt's saved frame is edited and applied: the
// window showing notes.txt moves there, and no window opens.
TEST_F(SwitchWaitsX11, ApplyingOneEditedWindowMovesTheWindowShowingItsTitle) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    open(notesID);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(notesID).size() == 1; }, 30000));
    qint64 todoPid = 0;
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("xterm"),
                                        {QStringLiteral("-class"), notesClass, QStringLiteral("-T"),
                                         QStringLiteral("todo.txt %1").arg(tag), QStringLiteral("-geometry"),
                                         QStringLiteral("60x10+300+300"), QStringLiteral("-e"), QStringLiteral("sleep"),
                                         QStringLiteral("3600")},
                                        QString(), &todoPid));
    started.append(qint32(todoPid));
    ASSERT_TRUE(waitUntil([&] { return windowsOf(notesID).size() == 2; }, 30000));
    const auto titled = [&](const QString& title) {
        for (const LiveWindow& live : windowsOf(notesID))
            if (live.title.startsWith(title))
                return live;
        return LiveWindow();
    };
    // todo.txt first in the saved order, so that it would come first by order too.
    moveTo(titled(QStringLiteral("todo.txt")), QRectF(100, 100, 500, 300));
    moveTo(titled(QStringLiteral("notes.txt")), QRectF(700, 100, 500, 300));
    Workspace* w = newWorkspace(QStringLiteral("Notes"), {notesID});
    capture(w);
    ASSERT_EQ(w->windows().size(), 2);
    testkit::endProcess(qint32(todoPid));
    ASSERT_TRUE(waitUntil([&] { return windowsOf(notesID).size() == 1; }, 10000));

    world->controller = std::make_unique<WorkspaceController>(*world->dependencies, *world->appState, SystemClock::shared());
    world->controller->setAppActivation([] { return false; }, [] {});
    int notes = -1;
    const QList<WindowEntry*> entries = w->windowsInOrder();
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i]->title().startsWith(QStringLiteral("notes.txt")))
            notes = i;
    ASSERT_GE(notes, 0);
    entries[notes]->setFrame(UnitRect{0.3, 0.5, 0.3, 0.3});
    SqliteSnapshotStore store(*world->container->mainContext());
    ASSERT_TRUE(store.save().ok());
    const DisplayInfo left = world->dependencies->displays().currentDisplays().value(0);
    const QRectF target = *DisplayResolution::absoluteFrame(entries[notes]->frame(), left.visibleFrame);
    QCoro::waitFor(world->controller->applyLayout({notes}, w));

    waitUntil([] { return false; }, 2000);
    const QList<LiveWindow> now = windowsOf(notesID);
    ASSERT_EQ(now.size(), 1) << qPrintable(now.value(1).title);
    EXPECT_TRUE(now.first().title.startsWith(QStringLiteral("notes.txt")));
    EXPECT_LE(std::abs(now.first().frame.x() - target.x()), 2) << text(now.first().frame) << " target " << text(target);
    EXPECT_LE(std::abs(now.first().frame.y() - target.y()), 2) << text(now.first().frame) << " target " << text(target);
}

} // namespace
