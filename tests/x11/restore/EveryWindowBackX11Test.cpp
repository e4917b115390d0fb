// Switches on a real X session with real applications: a cold switch of a multi-window
// application (Mousepad) brings back every saved window, a server-style terminal
// (gnome-terminal, whose windows a server process shows) is relaunched and placed, a program
// without a desktop entry is saved, hidden and reported under an id of its own, and the
// windows of a monitor that goes move onto the main display and return to it when it comes back,
// while Auto Save writes nothing.
//
// The switch sees only this test's applications (the world's launch service lists no others).

#include "common/Frames.h"
#include "common/LiveX11World.h"
#include "common/Monitors.h"
#include "common/Processes.h"
#include "common/TestEntries.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/DisplayResolution.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "capture/CaptureCoordinator.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Connection.h"
#include "restore/RestoreReport.h"
#include "services/AXWindowService.h"
#include "services/DisplayWatcher.h"
#include "support/Clock.h"
#include "support/ManualClock.h"
#include "workspace/AutoSaveService.h"
#include "workspace/ControllerRestoreServices.h"
#include "workspace/WorkspaceController.h"
#include "workspace/WorkspaceDisplays.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <unistd.h>

using namespace zenspan;

namespace {

using testkit::processGone;
using testkit::sameFrame;
using testkit::waitUntil;

const QString kMousepad = QStringLiteral("org.xfce.mousepad");
const QString kGnomeTerminal = QStringLiteral("org.gnome.Terminal");

class EveryWindowBackX11 : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testkit::x11Session();
        if (!conn)
            GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
        // This test's own entries first, then the installed applications (Mousepad,
        // gnome-terminal).
        entries.emplace(testkit::TestEntries::Installed::listed);
        tag = QString::number(::getpid());
        prefix = QStringLiteral("zenspan-test-back-%1-").arg(tag);
        int row = 0;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
            const QString id = prefix + name;
            const QString wmClass = QStringLiteral("ZenspanBack%1%2").arg(name.toUpper(), tag);
            ASSERT_TRUE(entries->write(id, QStringLiteral("Name=Back %1\nExec=xterm -class %2 -T \"%3\" -geometry 60x12+%4+%4 -e sleep 3600\n"
                                          "StartupWMClass=%2\n")
                               .arg(name.toUpper(), wmClass, titleOf(name), QString::number(150 + 40 * row++))));
            ids.append(id);
        }
        world = std::make_unique<testkit::LiveX11World>(conn, prefix, SystemClock::shared());
        ASSERT_TRUE(world->dir.isValid());
        ASSERT_TRUE(world->container);
        world->launch->alsoListed = {kMousepad, kGnomeTerminal};
    }

    void TearDown() override {
        if (!conn)
            return;
        restoreRightMonitor();
        // A restore the watcher started when a display went or came back runs to its end (it
        // uses the world's windows): the world goes only after it.
        if (watcher)
            EXPECT_TRUE(waitUntil([&] { return !watcher->hasPendingRefresh(); }, 30000));
        if (world) {
            autoSave.reset();
            watcher.reset();
            restoreServices.reset();
            world->controller.reset();
            world->container.reset();
        }
        for (qint32 pid : started)
            testkit::endProcess(pid);
        // The next test opens windows of the same applications: none of this one's may be left
        // (on a loaded machine a window goes a while after its process was told to end).
        if (world) {
            for (const QString& id : ids)
                EXPECT_TRUE(waitUntil([&] { return windowsOf(id).isEmpty(); }, 20000)) << qPrintable(id);
        }
        entries.reset();
    }

    QString titleOf(const QString& name) const { return QStringLiteral("Zenspan back %1 %2").arg(name, tag); }

    static bool installed(const QString& id) { return DesktopEntries::shared().findApplication(id).has_value(); }

    std::optional<RunningApp> appOf(const QString& id) {
        for (const RunningApp& app : world->launch->runningApps())
            if (app.bundleID == id)
                return app;
        return std::nullopt;
    }
    QList<LiveWindow> windowsOf(const QString& id) {
        QList<LiveWindow> out;
        for (const LiveWindow& w : world->windows->allWindows(false))
            if (w.bundleID == id)
                out.append(w);
        return out;
    }
    std::optional<LiveWindow> windowTitled(const QString& title) {
        for (const LiveWindow& w : world->windows->allWindows(false))
            if (w.title == title)
                return w;
        return std::nullopt;
    }

    // Starts the application (one more window of it with `newWindow`) through its entry.
    void open(const QString& id, bool newWindow = false) {
        const auto url = world->workspace.urlForApplication(id);
        ASSERT_TRUE(url) << qPrintable(id);
        OpenConfiguration configuration;
        configuration.newWindow = newWindow;
        const OpenResult opened = QCoro::waitFor(world->workspace.openApplication(*url, configuration));
        ASSERT_TRUE(opened.succeeded) << opened.errorText.toStdString();
        if (opened.application)
            started.append(opened.application->processIdentifier);
    }
    // Ends every process that shows windows of the application, and waits until none shows.
    void quit(const QString& id) {
        for (const LiveWindow& w : windowsOf(id)) {
            started.append(w.handle.pid);
            testkit::endProcess(w.handle.pid);
        }
        EXPECT_TRUE(waitUntil([&] { return windowsOf(id).isEmpty(); }, 10000)) << qPrintable(id);
    }
    void remember(const QString& id) {
        if (const auto app = appOf(id))
            started.append(app->pid);
        for (const LiveWindow& w : windowsOf(id))
            started.append(w.handle.pid);
    }

    Workspace* capturedWorkspace(const QString& name, const QStringList& apps) {
        auto* w = new Workspace(name, WorkspaceColor::blue, QStringLiteral("star"), 0, SystemClock::shared().now());
        SqliteSnapshotStore store(*world->container->mainContext());
        store.insertWorkspace(w);
        int order = 0;
        for (const QString& id : apps)
            w->addLaunchProfile(new LaunchProfile(id, id, order++));
        const auto captured = QCoro::waitFor(
            world->controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
        EXPECT_TRUE(captured.ok());
        return w;
    }


    // The display watcher over the controller, as the application has it.
    void watchDisplays() {
        restoreServices = std::make_unique<ControllerRestoreServices>(*world->controller);
        watcher = std::make_unique<DisplayWatcher>(*world->appState, world->dependencies->displays(),
                                                   world->dependencies->keepAwake(), world->screens, *restoreServices,
                                                   *world->container->mainContext(), SystemClock::shared());
    }
    // This test's two applications, one window each: the first on LEFT, the second on RIGHT.
    void openOnBothMonitors() {
        for (const QString& id : ids) {
            ASSERT_TRUE(windowsOf(id).isEmpty()) << qPrintable(id);
            open(id);
            ASSERT_TRUE(waitUntil([&] { return windowsOf(id).size() == 1; }, 20000));
            remember(id);
        }
        const QRectF left(200, 200, 600, 300), right(2400, 450, 600, 300);
        ASSERT_TRUE(world->windows->setFrame(windowsOf(ids[0]).first(), left));
        ASSERT_TRUE(world->windows->setFrame(windowsOf(ids[1]).first(), right));
        // Where the window manager answers no wait (Fluxbox), the frames show a moment later, the
        // place before the size: the frames read next are the ones saved, so wait for both.
        waitUntil([&] { return windowsOf(ids[0]).value(0).frame == left && windowsOf(ids[1]).value(0).frame == right; }, 5000);
        ASSERT_TRUE(windowsOf(ids[0]).value(0).frame.topLeft() == left.topLeft()
                    && windowsOf(ids[1]).value(0).frame.topLeft() == right.topLeft());
    }

    // RIGHT comes back: the state lists both displays, and none of the workspace's is missing.
    void bringRightBack(const Workspace& w) {
        ASSERT_TRUE(testkit::restoreRightMonitor(conn));
        removedRight = false;
        ASSERT_TRUE(waitUntil([&] { return world->appState->connectedDisplays().size() == 2; }, 15000));
        EXPECT_TRUE(missingDisplayNames(w, world->appState->connectedDisplays()).isEmpty());
    }

    static std::string text(const QRectF& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }

    bool rightMonitorPresent() { return testkit::rightMonitorPresent(conn); }
    void restoreRightMonitor() {
        if (removedRight)
            EXPECT_TRUE(testkit::restoreRightMonitor(conn));
        removedRight = false;
    }

    X11Connection* conn = nullptr;
    std::optional<testkit::TestEntries> entries;
    QString tag, prefix;
    QStringList ids;
    QList<qint32> started;
    bool removedRight = false;
    std::unique_ptr<testkit::LiveX11World> world;
    std::unique_ptr<ControllerRestoreServices> restoreServices;
    std::unique_ptr<DisplayWatcher> watcher;
    std::optional<ManualClock> later; // the clock of an Auto Save a minute on, which outlives it
    std::unique_ptr<AutoSaveService> autoSave;
};

// Mousepad opens one window when it starts; the switch asks it for the second one and places
// both, each on its own saved frame.
TEST_F(EveryWindowBackX11, AColdSwitchBringsBackBothWindowsOfAMultiWindowApplication) {
    if (!installed(kMousepad) || QStandardPaths::findExecutable(QStringLiteral("mousepad")).isEmpty())
        GTEST_SKIP() << "Mousepad is not installed";
    open(kMousepad);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kMousepad).size() == 1; }, 20000));
    open(kMousepad, true);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kMousepad).size() == 2; }, 20000));
    remember(kMousepad);
    const QList<LiveWindow> two = windowsOf(kMousepad);
    ASSERT_TRUE(world->windows->setFrame(two[0], QRectF(120, 160, 700, 500)));
    ASSERT_TRUE(world->windows->setFrame(two[1], QRectF(2150, 260, 800, 600)));
    // Where the window manager answers no wait (Fluxbox), the frames show a moment later, the
    // place before the size; a tiling one keeps them in their tiles.
    const auto near = [](const QRectF& f, const QRectF& asked) {
        return f.topLeft() == asked.topLeft() && std::abs(f.width() - asked.width()) <= 40
               && std::abs(f.height() - asked.height()) <= 40;
    };
    QList<QRectF> saved;
    const bool tiles = testkit::windowManagerTiles(*conn);
    ASSERT_TRUE(waitUntil([&] {
        saved.clear();
        for (const LiveWindow& w : windowsOf(kMousepad))
            saved.append(w.frame);
        return saved.size() == 2
               && (tiles
                   || (std::any_of(saved.begin(), saved.end(), [&](const QRectF& f) { return near(f, QRectF(120, 160, 700, 500)); })
                       && std::any_of(saved.begin(), saved.end(), [&](const QRectF& f) { return near(f, QRectF(2150, 260, 800, 600)); })));
    }, 5000));

    Workspace* w = capturedWorkspace(QStringLiteral("Notes"), {kMousepad});
    ASSERT_EQ(w->windows().size(), 2);
    quit(kMousepad);

    QCoro::waitFor(world->controller->switchTo(w));
    remember(kMousepad);
    QList<LiveWindow> back = windowsOf(kMousepad);
    ASSERT_EQ(back.size(), 2);
    waitUntil([&] {
        back = windowsOf(kMousepad);
        return std::all_of(saved.begin(), saved.end(), [&](const QRectF& frame) {
            return std::any_of(back.begin(), back.end(), [&](const LiveWindow& live) { return sameFrame(live.frame, frame); });
        });
    }, 2000);
    for (const QRectF& frame : saved) {
        EXPECT_TRUE(std::any_of(back.begin(), back.end(), [&](const LiveWindow& live) { return sameFrame(live.frame, frame); }))
            << "no window at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    if (const auto report = world->controller->presentedReport()) {
        EXPECT_EQ(report->report.skippedWindowCount(), 0);
    }
}

// gnome-terminal's launcher hands the request to gnome-terminal-server and ends: the window is
// that server's, and is still found, paired and placed.
TEST_F(EveryWindowBackX11, AServerStyleTerminalIsRelaunchedAndPlaced) {
    if (!installed(kGnomeTerminal) || QStandardPaths::findExecutable(QStringLiteral("gnome-terminal")).isEmpty())
        GTEST_SKIP() << "gnome-terminal is not installed";
    open(kGnomeTerminal);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kGnomeTerminal).size() == 1; }, 20000));
    remember(kGnomeTerminal);
    ASSERT_TRUE(world->windows->setFrame(windowsOf(kGnomeTerminal).first(), QRectF(2300, 330, 720, 460)));
    // (shown a moment later where the window manager answers no wait, as Fluxbox, the place
    // before the size; a tiling one keeps it in its tile)
    if (!testkit::windowManagerTiles(*conn)) {
        ASSERT_TRUE(waitUntil([&] {
            const QRectF f = windowsOf(kGnomeTerminal).value(0).frame;
            return f.topLeft() == QPointF(2300, 330) && std::abs(f.width() - 720) <= 40 && std::abs(f.height() - 460) <= 40;
        }, 5000));
    }
    const QRectF saved = windowsOf(kGnomeTerminal).first().frame;

    Workspace* w = capturedWorkspace(QStringLiteral("Shell"), {kGnomeTerminal});
    ASSERT_EQ(w->windows().size(), 1);
    // The terminal's server ends a moment after its last window; a start that reaches it while
    // it goes away is lost, so it is given time to end.
    const LiveWindow last = windowsOf(kGnomeTerminal).first();
    const auto server = last.handle.element ? world->ax.windowProcess(*last.handle.element) : std::nullopt;
    ASSERT_TRUE(world->windows->close(last));
    ASSERT_TRUE(waitUntil([&] { return windowsOf(kGnomeTerminal).isEmpty(); }, 10000));
    if (server)
        waitUntil([&] { return testkit::processGone(*server); }, 5000);

    QCoro::waitFor(world->controller->switchTo(w));
    remember(kGnomeTerminal);
    QList<LiveWindow> back = windowsOf(kGnomeTerminal);
    ASSERT_EQ(back.size(), 1);
    waitUntil([&] {
        back = windowsOf(kGnomeTerminal);
        return back.size() == 1 && testkit::sameTerminalFrame(back.first().frame, saved);
    }, 2000);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(testkit::sameTerminalFrame(back.first().frame, saved))
        << back.first().frame.x() << "," << back.first().frame.y() << " vs " << saved.x() << "," << saved.y();
    EXPECT_FALSE(world->controller->presentedReport());
}

// A program without a desktop entry (a copy of xterm under another name and class) is saved
// with an id and a name of its own, hidden by a switch to another workspace, and reported once
// when it is not running.
TEST_F(EveryWindowBackX11, AnApplicationWithoutEntryIsSavedHiddenAndReportedOnce) {
    const QString program = entries->systemFolder() + QStringLiteral("/bin/zenspan-noentry");
    QDir().mkpath(QFileInfo(program).absolutePath());
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("xterm")), program));
    const QString noEntryClass = prefix + QStringLiteral("noentry");
    const QString noEntryTitle = titleOf(QStringLiteral("noentry"));
    qint64 pid = 0;
    QProcess p;
    p.setProgram(program);
    p.setArguments({QStringLiteral("-class"), noEntryClass, QStringLiteral("-T"), noEntryTitle, QStringLiteral("-geometry"),
                    QStringLiteral("50x8+400+500"), QStringLiteral("-e"), QStringLiteral("sleep"), QStringLiteral("3600")});
    p.setStandardErrorFile(QProcess::nullDevice());
    ASSERT_TRUE(p.startDetached(&pid));
    started.append(qint32(pid));
    ASSERT_TRUE(waitUntil([&] { return windowTitled(noEntryTitle).has_value(); }, 20000));
    const LiveWindow live = *windowTitled(noEntryTitle);
    EXPECT_EQ(live.bundleID, noEntryClass);
    EXPECT_EQ(live.appName, noEntryClass);

    open(ids[0]);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(ids[0]).size() == 1; }, 20000));
    remember(ids[0]);
    Workspace* first = capturedWorkspace(QStringLiteral("With"), {ids[0], noEntryClass});
    ASSERT_EQ(first->windows().size(), 2);
    for (const WindowEntry* entry : first->windows()) {
        EXPECT_FALSE(entry->bundleID().isEmpty());
        EXPECT_FALSE(entry->appName().isEmpty());
    }

    open(ids[1]);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(ids[1]).size() == 1; }, 20000));
    remember(ids[1]);
    Workspace* second = capturedWorkspace(QStringLiteral("Without"), {ids[1]});
    world->controller->setPresentedReport(std::nullopt);
    QCoro::waitFor(world->controller->switchTo(second));
    // A tiling window manager hides nothing: the report names the application as still in view.
    const bool tiles = testkit::windowManagerTiles(*conn);
    if (tiles) {
        ASSERT_TRUE(world->controller->presentedReport());
        const QList<RestoreReport::AppResult> apps = world->controller->presentedReport()->report.apps;
        EXPECT_TRUE(std::any_of(apps.begin(), apps.end(), [&](const RestoreReport::AppResult& r) {
            return r.bundleID == noEntryClass && r.outcome == AppLaunchOutcome::notHidden;
        }));
    } else {
        EXPECT_TRUE(waitUntil([&] {
            const auto app = appOf(noEntryClass);
            return app && app->isHidden;
        }, 10000));
    }

    // Not running: one application result, not installed; one skipped window. (Where windows
    // tile, the other window stays in its tile, a failure unless that tile is where it was saved,
    // and the other application in view.)
    testkit::endProcess(qint32(pid));
    ASSERT_TRUE(waitUntil([&] { return !appOf(noEntryClass); }, 10000));
    world->controller->setPresentedReport(std::nullopt);
    QCoro::waitFor(world->controller->switchTo(first));
    ASSERT_TRUE(world->controller->presentedReport());
    const RestoreReport report = world->controller->presentedReport()->report;
    const auto results = std::count_if(report.apps.begin(), report.apps.end(),
                                       [&](const RestoreReport::AppResult& r) { return r.bundleID == noEntryClass; });
    EXPECT_EQ(results, 1);
    EXPECT_EQ(report.problemAppCount(), tiles ? 2 : 1);
    EXPECT_EQ(report.skippedWindowCount(), 1);
    EXPECT_EQ(report.placedWindowCount() + report.failedWindowCount(), 1);
    if (!tiles) {
        EXPECT_EQ(report.placedWindowCount(), 1);
    }
}

// RIGHT goes (its output switched off) and comes back: the display list follows,
// the workspace names the missing display, the window saved on RIGHT moves onto the main
// display at the same place relative to it, Auto Save writes nothing meanwhile, and the window
// is put back on RIGHT at its saved frame.
TEST_F(EveryWindowBackX11, AMonitorThatGoesSendsItsWindowsToTheMainDisplayAndGetsThemBack) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it opens every window in the focused workspace, so none is saved on RIGHT, and moves none back");
    if (!rightMonitorPresent())
        GTEST_SKIP() << "needs the session's RIGHT monitor";
    watchDisplays();
    autoSave = std::make_unique<AutoSaveService>(*world->appState, *world->controller, *world->container,
                                                 world->workspace, world->ax, SystemClock::shared());
    ASSERT_EQ(world->appState->connectedDisplays().size(), 2);

    ASSERT_NO_FATAL_FAILURE(openOnBothMonitors());
    const QRectF savedRight = windowsOf(ids[1]).first().frame;
    Workspace* w = capturedWorkspace(QStringLiteral("Two screens"), ids);
    ASSERT_EQ(w->windows().size(), 2);
    QCoro::waitFor(world->controller->switchTo(w));
    world->controller->setPresentedReport(std::nullopt);
    ASSERT_EQ(world->appState->activeWorkspaceID(), w->id());
    const qsizetype snapshotsBefore = w->snapshots().size();
    const QDateTime updatedBefore = w->updatedAt();

    ASSERT_TRUE(testkit::removeRightMonitor());
    removedRight = true;
    ASSERT_TRUE(waitUntil([&] { return world->appState->connectedDisplays().size() == 1; }, 15000));
    EXPECT_EQ(missingDisplayNames(*w, world->appState->connectedDisplays()), QStringList{QStringLiteral("RIGHT")});
    // The window is shown on the main display, where its saved frame puts it relative to that
    // display (the size within a character cell or two: xterm snaps it).
    const DisplayInfo mainDisplay = world->appState->connectedDisplays().first();
    WindowEntry* rightEntry = nullptr;
    for (WindowEntry* e : w->windows())
        if (e->bundleID() == ids[1])
            rightEntry = e;
    ASSERT_TRUE(rightEntry);
    const std::optional<QRectF> onMain = DisplayResolution::absoluteFrame(rightEntry->frame(), mainDisplay.visibleFrame);
    ASSERT_TRUE(onMain);
    EXPECT_TRUE(waitUntil([&] {
        const auto moved = windowsOf(ids[1]);
        if (moved.isEmpty())
            return false;
        const QRectF f = moved.first().frame;
        return mainDisplay.frame.contains(f) && std::abs(f.x() - onMain->x()) <= 2 && std::abs(f.y() - onMain->y()) <= 2
            && std::abs(f.width() - onMain->width()) <= 20 && std::abs(f.height() - onMain->height()) <= 30;
    }, 20000)) << windowsOf(ids[1]).value(0).frame.x() << "," << windowsOf(ids[1]).value(0).frame.y() << " wanted "
               << onMain->x() << "," << onMain->y();
    EXPECT_EQ(w->snapshots().size(), snapshotsBefore);
    EXPECT_EQ(w->updatedAt(), updatedBefore);
    // Whatever the window manager did with the window, a pass writes nothing.
    ASSERT_TRUE(world->windows->setFrame(windowsOf(ids[1]).first(), QRectF(900, 500, 600, 300)));
    QCoro::waitFor(autoSave->checkAndSave());
    EXPECT_EQ(w->snapshots().size(), snapshotsBefore);
    EXPECT_EQ(w->updatedAt(), updatedBefore);

    ASSERT_NO_FATAL_FAILURE(bringRightBack(*w));
    EXPECT_TRUE(waitUntil([&] {
        const auto back = windowsOf(ids[1]);
        return !back.isEmpty() && sameFrame(back.first().frame, savedRight);
    }, 15000)) << windowsOf(ids[1]).value(0).frame.x() << "," << windowsOf(ids[1]).value(0).frame.y();
}

} // namespace

namespace {

// Two monitors of one size, a window saved on each; RIGHT is gone when the user switches in:
// LEFT, the display of the other window, does not stand in for RIGHT, so RIGHT is missing,
// both windows show on LEFT, and Auto Save leaves the saved layout alone. When RIGHT comes
// back, every window is at its exact saved frame.
TEST_F(EveryWindowBackX11, SwitchingInWhileAnEqualMonitorIsGoneSavesNothingAndPutsEveryWindowBack) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it opens every window in the focused workspace, so none is saved on RIGHT, and moves none back");
    if (!rightMonitorPresent())
        GTEST_SKIP() << "needs the session's RIGHT monitor";
    watchDisplays();
    ASSERT_EQ(world->appState->connectedDisplays().size(), 2);
    ASSERT_EQ(world->appState->connectedDisplays()[0].ref.width, world->appState->connectedDisplays()[1].ref.width);

    ASSERT_NO_FATAL_FAILURE(openOnBothMonitors());
    const QRectF savedLeft = windowsOf(ids[0]).first().frame;
    const QRectF savedRight = windowsOf(ids[1]).first().frame;
    Workspace* w = capturedWorkspace(QStringLiteral("Two screens"), ids);
    ASSERT_EQ(w->windows().size(), 2);
    const QList<WindowLayout> layoutsBefore = CaptureCoordinator::layouts(*w);
    const qsizetype snapshotsBefore = w->snapshots().size();
    const QDateTime updatedBefore = w->updatedAt();
    // Moved away, so that the switch has to place both.
    ASSERT_TRUE(world->windows->setFrame(windowsOf(ids[0]).first(), QRectF(700, 600, 600, 300)));
    ASSERT_TRUE(world->windows->setFrame(windowsOf(ids[1]).first(), QRectF(2000, 100, 600, 300)));

    ASSERT_TRUE(testkit::removeRightMonitor());
    removedRight = true;
    ASSERT_TRUE(waitUntil([&] { return world->appState->connectedDisplays().size() == 1; }, 15000));
    const DisplayInfo left = world->appState->connectedDisplays().first();
    EXPECT_EQ(missingDisplayNames(*w, world->appState->connectedDisplays()), QStringList{QStringLiteral("RIGHT")});

    QCoro::waitFor(world->controller->switchTo(w));
    world->controller->setPresentedReport(std::nullopt);
    ASSERT_EQ(world->appState->activeWorkspaceID(), w->id());
    for (const QString& id : ids) {
        ASSERT_EQ(windowsOf(id).size(), 1);
        EXPECT_TRUE(left.frame.contains(windowsOf(id).first().frame)) << qPrintable(id);
    }
    EXPECT_TRUE(sameFrame(windowsOf(ids[0]).first().frame, savedLeft));

    // A pass well after the switch (on a clock of its own) writes nothing.
    world->appState->setAccessibilityTrusted(true);
    later.emplace(SystemClock::shared().now().addSecs(60));
    autoSave = std::make_unique<AutoSaveService>(*world->appState, *world->controller, *world->container,
                                                 world->workspace, world->ax, *later);
    QCoro::waitFor(autoSave->checkAndSave());
    EXPECT_EQ(CaptureCoordinator::layouts(*w), layoutsBefore);
    EXPECT_EQ(w->snapshots().size(), snapshotsBefore);
    EXPECT_EQ(w->updatedAt(), updatedBefore);

    ASSERT_NO_FATAL_FAILURE(bringRightBack(*w));
    EXPECT_TRUE(waitUntil([&] {
        const auto l = windowsOf(ids[0]), r = windowsOf(ids[1]);
        return l.size() == 1 && r.size() == 1 && sameFrame(l.first().frame, savedLeft)
               && sameFrame(r.first().frame, savedRight);
    }, 15000)) << text(windowsOf(ids[0]).value(0).frame) << " / " << text(windowsOf(ids[1]).value(0).frame);
    EXPECT_EQ(CaptureCoordinator::layouts(*w), layoutsBefore);
}

} // namespace

namespace {

// A workspace whose only window lies on RIGHT, and RIGHT goes, before the switch to it or after.
// LEFT, connected together with RIGHT until then, never stands in for RIGHT: RIGHT is missing,
// the window shows on LEFT, Auto Save writes nothing, and when RIGHT comes back the window goes
// back to its saved frame there.
TEST_F(EveryWindowBackX11, AWorkspaceWhollyOnAMonitorThatGoesIsNeverSavedOntoTheOneThatStayed) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it opens every window in the focused workspace, so none is saved on RIGHT, and moves none back");
    if (!rightMonitorPresent())
        GTEST_SKIP() << "needs the session's RIGHT monitor";
    watchDisplays();
    ASSERT_EQ(world->appState->connectedDisplays().size(), 2);
    ASSERT_NO_FATAL_FAILURE(openOnBothMonitors());
    const QRectF savedRight = windowsOf(ids[1]).first().frame;
    Workspace* right = capturedWorkspace(QStringLiteral("Right"), {ids[1]});
    Workspace* left = capturedWorkspace(QStringLiteral("Left"), {ids[0]});
    ASSERT_EQ(right->windows().size(), 1);
    const QList<WindowLayout> layoutsBefore = CaptureCoordinator::layouts(*right);
    world->appState->setAccessibilityTrusted(true);

    for (const bool switchFirst : {false, true}) {
        SCOPED_TRACE(switchFirst ? "switched in, then RIGHT goes" : "RIGHT goes, then switched in");
        QCoro::waitFor(world->controller->switchTo(left));
        if (switchFirst)
            QCoro::waitFor(world->controller->switchTo(right));
        ASSERT_TRUE(testkit::removeRightMonitor());
        removedRight = true;
        ASSERT_TRUE(waitUntil([&] { return world->appState->connectedDisplays().size() == 1; }, 15000));
        if (!switchFirst)
            QCoro::waitFor(world->controller->switchTo(right));
        world->controller->setPresentedReport(std::nullopt);
        ASSERT_EQ(world->appState->activeWorkspaceID(), right->id());
        const DisplayInfo stayed = world->appState->connectedDisplays().first();
        EXPECT_EQ(missingDisplayNames(*right, world->appState->connectedDisplays()), QStringList{QStringLiteral("RIGHT")});
        EXPECT_TRUE(waitUntil([&] {
            const auto shown = windowsOf(ids[1]);
            return shown.size() == 1 && stayed.frame.contains(shown.first().frame);
        }, 20000)) << text(windowsOf(ids[1]).value(0).frame);
        EXPECT_TRUE(watcher && waitUntil([&] { return !watcher->hasPendingRefresh(); }, 30000));

        // A pass well after the switch (on a clock of its own) writes nothing.
        autoSave.reset();
        later.emplace(SystemClock::shared().now().addSecs(60));
        autoSave = std::make_unique<AutoSaveService>(*world->appState, *world->controller, *world->container,
                                                     world->workspace, world->ax, *later);
        QCoro::waitFor(autoSave->checkAndSave());
        EXPECT_EQ(CaptureCoordinator::layouts(*right), layoutsBefore);

        ASSERT_NO_FATAL_FAILURE(bringRightBack(*right));
        EXPECT_TRUE(waitUntil([&] {
            const auto back = windowsOf(ids[1]);
            return back.size() == 1 && sameFrame(back.first().frame, savedRight);
        }, 15000)) << text(windowsOf(ids[1]).value(0).frame) << " wanted " << text(savedRight);
        EXPECT_TRUE(waitUntil([&] { return !watcher->hasPendingRefresh(); }, 30000));
        EXPECT_EQ(CaptureCoordinator::layouts(*right), layoutsBefore);
    }
}

} // namespace
