// A switch on a real X session: three terminal applications installed for this test only (each
// a desktop entry that starts an xterm with a window class of its own), saved on both monitors
// (LEFT 0..1919, RIGHT 1920..3839), then disturbed; the switch puts them back, closes the extra
// window, hides the other application and reports; later it launches a closed one again.
//
// The switch only ever sees this test's applications (the world's launch service lists no
// others), so it never hides windows of the other tests sharing the X session.

#include "common/LiveX11World.h"
#include "common/Monitors.h"
#include "common/Processes.h"
#include "common/TestEntries.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "capture/CaptureCoordinator.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "restore/RestoreReport.h"
#include "restore/WindowPlacement.h"
#include "workspace/WorkspaceController.h"
#include "services/AXWindowService.h"
#include "support/Clock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <iostream>
#include <unistd.h>

using namespace zenspan;

namespace {

using testkit::processGone;
using testkit::waitUntil;

class WorkspaceControllerX11 : public ::testing::Test {
protected:
    void SetUp() override {
        conn = testkit::x11Session();
        if (!conn)
            GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
        // Only this test's entries take part.
        entries.emplace(testkit::TestEntries::Installed::leftOut);
        tag = QString::number(::getpid());
        prefix = QStringLiteral("zenspan-test-restore-%1-").arg(tag);
        int row = 0;
        for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("other")}) {
            const QString id = prefix + name;
            const QString wmClass = QStringLiteral("ZenspanRestore%1%2").arg(name.toUpper(), tag);
            ASSERT_TRUE(entries->write(id, QStringLiteral("Name=Term %1\nExec=xterm -class %2 -T \"%3\" -geometry 60x12+%4+%4 -e sleep 3600\n"
                                          "StartupWMClass=%2\n")
                               .arg(name.toUpper(), wmClass, titleOf(name), QString::number(120 + 40 * row++))));
            classes.insert(id, wmClass);
        }

        world = std::make_unique<testkit::LiveX11World>(conn, prefix, SystemClock::shared());
        ASSERT_TRUE(world->dir.isValid());
        ASSERT_TRUE(world->container);
        workspace = &world->workspace;
        windows = world->windows;
        container = world->container.get();
        appState = world->appState.get();
        controller = world->controller.get();
    }

    void TearDown() override {
        if (world) {
            world->controller.reset();
            world->container.reset();
        }
        for (qint32 pid : started)
            testkit::endProcess(pid);
        entries.reset();
    }

    QString titleOf(const QString& name) const { return QStringLiteral("Zenspan restore %1 %2").arg(name, tag); }
    QString idOf(const QString& name) const { return prefix + name; }

    // The running application with that identifier, once it shows a window.
    std::optional<RunningApp> appOf(const QString& id) {
        for (const RunningApp& app : world->launch->runningApps())
            if (app.bundleID == id)
                return app;
        return std::nullopt;
    }
    QList<LiveWindow> windowsOf(const QString& id) {
        const auto app = appOf(id);
        if (!app)
            return {};
        RunningApplication a;
        a.processIdentifier = app->pid;
        a.bundleIdentifier = app->bundleID;
        return windows->windows(a, true);
    }
    std::optional<LiveWindow> windowTitled(const QString& title) {
        for (const LiveWindow& w : windows->allWindows(false))
            if (w.title == title)
                return w;
        return std::nullopt;
    }

    // Starts the application through its desktop entry and waits for its window.
    qint32 launchApp(const QString& name) {
        const auto url = workspace->urlForApplication(idOf(name));
        EXPECT_TRUE(url);
        if (!url)
            return 0;
        const OpenResult opened = QCoro::waitFor(workspace->openApplication(*url, {}));
        EXPECT_TRUE(opened.succeeded) << opened.errorText.toStdString();
        const qint32 pid = opened.application ? opened.application->processIdentifier : 0;
        started.append(pid);
        EXPECT_TRUE(waitUntil([&] { return windowsOf(idOf(name)).size() == 1; }, 20000)) << qPrintable(name);
        return pid;
    }

    // An xterm of the application `name` started directly (a second window of that
    // application).
    qint32 startExtra(const QString& name, const QString& title) {
        testkit::XtermOptions options;
        options.title = title;
        options.geometry = QStringLiteral("40x8+900+400");
        options.windowClass = classes.value(idOf(name));
        const qint64 pid = testkit::startDetachedXterm(options);
        EXPECT_TRUE(pid);
        started.append(qint32(pid));
        return qint32(pid);
    }

    bool setFrame(const QString& title, const QRectF& frame) {
        const auto w = windowTitled(title);
        return w && windows->setFrame(*w, frame);
    }

    // A workspace of the applications `apps` holding only the windows titled `keep`, captured
    // from the windows as they are now.
    Workspace* captured(const QString& workspaceName, const QStringList& apps, const QStringList& keep) {
        auto* w = new Workspace(workspaceName, WorkspaceColor::blue, QStringLiteral("star"), 0, SystemClock::shared().now());
        SqliteSnapshotStore store(*container->mainContext());
        store.insertWorkspace(w);
        int order = 0;
        for (const QString& app : apps)
            w->addLaunchProfile(new LaunchProfile(idOf(app), app, order++));
        const auto result =
            QCoro::waitFor(controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
        EXPECT_TRUE(result.ok());
        for (WindowEntry* entry : w->windowsInOrder())
            if (!keep.contains(entry->title()))
                store.deleteWindowEntry(entry);
        EXPECT_TRUE(store.save().ok());
        EXPECT_EQ(w->windows().size(), keep.size()) << workspaceName.toStdString();
        return w;
    }

    // Runs a switch and prints how long it took and the longest time the event loop did not
    // turn meanwhile (the application answers nothing in that time).
    void timedSwitch(Workspace* w) {
        QElapsedTimer timer, sinceTick;
        timer.start();
        sinceTick.start();
        qint64 longest = 0;
        QTimer ticks;
        ticks.setInterval(5);
        QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
        ticks.start();
        QCoro::waitFor(controller->switchTo(w));
        ticks.stop();
        longest = std::max(longest, sinceTick.elapsed());
        std::cout << "[ switch ] " << w->name().toStdString() << " under " << conn->windowManagerName().toStdString()
                  << ": " << timer.elapsed() << " ms, the event loop held at most " << longest << " ms" << std::endl;
    }

    // The stacking, top first, as titles of this test's windows (the server's own: not every
    // window manager keeps its stacking list in order).
    QStringList stackingTopFirst() {
        QStringList out;
        const std::vector<xcb_window_t> stacking = conn->serverStacking(conn->clientList());
        const auto read = conn->readWindows(stacking, X11Field::Title);
        for (auto it = read.rbegin(); it != read.rend(); ++it)
            if (it->title.startsWith(QStringLiteral("Zenspan restore ")) && it->title.endsWith(QLatin1Char(' ') + tag))
                out.append(it->title);
        return out;
    }
    // Whether every window titled in `upper` lies above every one titled in `lower`.
    ::testing::AssertionResult above(const QStringList& upper, const QStringList& lower) {
        const QStringList order = stackingTopFirst();
        for (const QString& u : upper)
            for (const QString& l : lower) {
                const qsizetype iu = order.indexOf(u), il = order.indexOf(l);
                if (iu < 0 || il < 0 || iu > il)
                    return ::testing::AssertionFailure() << u.toStdString() << " is not above " << l.toStdString()
                                                         << "; top first: " << order.join(QStringLiteral(" | ")).toStdString();
            }
        return ::testing::AssertionSuccess();
    }

    X11Connection* conn = nullptr;
    std::optional<testkit::TestEntries> entries;
    QString tag, prefix;
    QHash<QString, QString> classes;   // bundle identifier -> window class
    QList<qint32> started;
    std::unique_ptr<testkit::LiveX11World> world;
    // Parts of the world the test uses directly.
    LinuxPlatformWorkspace* workspace = nullptr;
    std::shared_ptr<AXWindowService> windows;
    ModelContainer* container = nullptr;
    AppState* appState = nullptr;
    WorkspaceController* controller = nullptr;
};

// No restored window is left asking for attention (a window manager that took an activation
// for focus stealing flags the window instead of focusing it), and the front one has the focus.
void expectFocusedWithoutAttention(X11Connection& conn, const QList<LiveWindow>& frontToBack) {
    ASSERT_FALSE(frontToBack.isEmpty());
    const X11Atoms& a = conn.atoms();
    for (const LiveWindow& w : frontToBack) {
        SCOPED_TRACE(w.title.toStdString());
        EXPECT_FALSE(conn.readWindow(xcb_window_t(w.handle.element->id()), X11Field::NetWmState)
                         .hasState(a._NET_WM_STATE_DEMANDS_ATTENTION));
    }
    EXPECT_EQ(conn.activeWindow(), xcb_window_t(frontToBack.first().handle.element->id()));
}

void expectFrame(const std::optional<LiveWindow>& w, const QRectF& saved, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(w);
    EXPECT_NEAR(w->frame.x(), saved.x(), 2);
    EXPECT_NEAR(w->frame.y(), saved.y(), 2);
    // xterm sizes snap to character cells.
    EXPECT_NEAR(w->frame.width(), saved.width(), 12);
    EXPECT_NEAR(w->frame.height(), saved.height(), 20);
    EXPECT_FALSE(w->isMinimized);
}

TEST_F(WorkspaceControllerX11, ASwitchPutsTheWorkspaceBackAndLaunchesWhatWasClosed) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("a switch leaves every window in its tile, not at its saved frame");
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        ASSERT_TRUE(launchApp(name));
    const QString ta = titleOf("a"), tb = titleOf("b"), tc = titleOf("c");

    // Saved: a and c on LEFT, b on RIGHT; front to back b, c, a.
    ASSERT_TRUE(setFrame(ta, QRectF(100, 200, 600, 300)));
    ASSERT_TRUE(setFrame(tb, QRectF(2200, 300, 600, 300)));
    ASSERT_TRUE(setFrame(tc, QRectF(800, 600, 600, 300)));
    for (const QString& t : {ta, tc, tb})
        windows->raise(*windowTitled(t));
    const QRectF savedA = windowTitled(ta)->frame, savedB = windowTitled(tb)->frame, savedC = windowTitled(tc)->frame;

    auto* w = new Workspace(QStringLiteral("Terminals"), WorkspaceColor::blue, QStringLiteral("star"), 0,
                            SystemClock::shared().now());
    SqliteSnapshotStore store(*container->mainContext());
    store.insertWorkspace(w);
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        w->addLaunchProfile(new LaunchProfile(idOf(name), QStringLiteral("Term ") + name.toUpper(), 0));
    const auto captured = QCoro::waitFor(controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
    ASSERT_TRUE(captured.ok());
    ASSERT_EQ(w->windows().size(), 3);
    EXPECT_EQ(w->windowsInOrder()[0]->title(), tb);
    // The workspace asks for its other windows to be closed, and it saved a window of an
    // application that is not installed (which the report then names).
    w->setCloseOtherWindows(true);
    WindowLayout missing = w->windowsInOrder()[2]->layout();
    missing.bundleID = idOf("missing");
    missing.appName = QStringLiteral("Missing");
    w->addWindow(new WindowEntry(missing, 3));
    ASSERT_TRUE(store.save().ok());

    // The user works on: windows moved across, one minimized, an extra window, another application.
    ASSERT_TRUE(setFrame(ta, QRectF(2600, 500, 600, 300)));
    ASSERT_TRUE(setFrame(tb, QRectF(300, 700, 600, 300)));
    ASSERT_TRUE(windows->setMinimized(*windowTitled(tc), true));
    const QString extraTitle = titleOf("a-extra");
    const qint32 extraPid = startExtra("a", extraTitle);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(idOf("a")).size() == 2; }, 20000));
    ASSERT_TRUE(launchApp("other"));
    const qint32 otherPid = appOf(idOf("other"))->pid;

    QCoro::waitFor(controller->switchTo(w));
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(appState->activeWorkspaceID(), w->id());

    expectFrame(windowTitled(ta), savedA, "a");
    expectFrame(windowTitled(tb), savedB, "b");
    expectFrame(windowTitled(tc), savedC, "c");
    // Stacked front to back in the saved order.
    QStringList order;
    for (const LiveWindow& live : windows->allWindows(false))
        if (live.title == ta || live.title == tb || live.title == tc)
            order.append(live.title);
    EXPECT_EQ(order, (QStringList{tb, tc, ta}));
    expectFocusedWithoutAttention(*conn, {*windowTitled(tb), *windowTitled(tc), *windowTitled(ta)});
    // ... and in front of every other shown window, with the focus on the front one: its
    // application is the active one. (The window manager carries out the raises, the
    // activation and the hiding in the order they were sent.)
    QStringList front;
    for (const LiveWindow& live : windows->allWindows(false))
        if (!live.isMinimized && front.size() < 3)
            front.append(live.title);
    EXPECT_EQ(front, (QStringList{tb, tc, ta}));
    const auto focused = windowTitled(tb);
    ASSERT_TRUE(focused && focused->handle.element);
    const auto focusedWindow = X11Accessibility::windowOf(*focused->handle.element);
    ASSERT_TRUE(focusedWindow);
    EXPECT_TRUE(waitUntil([&] { return conn->activeWindow() == *focusedWindow; }, 5000))
        << "active window " << conn->activeWindow();
    ASSERT_TRUE(workspace->frontmostApplication());
    EXPECT_EQ(workspace->frontmostApplication()->bundleIdentifier, idOf("b"));
    // The extra window was asked to close, and its xterm ended by itself.
    EXPECT_TRUE(waitUntil([&] { return processGone(extraPid); }, 10000));
    EXPECT_FALSE(windowTitled(extraTitle));
    // The other application is hidden (its window iconified), not closed.
    EXPECT_TRUE(waitUntil([&] {
        return workspace->runningApplication(otherPid) && workspace->runningApplication(otherPid)->isHidden;
    }, 10000));
    EXPECT_FALSE(processGone(otherPid));

    ASSERT_TRUE(controller->presentedReport());
    const RestoreReport report = controller->presentedReport()->report;
    EXPECT_EQ(controller->presentedReport()->workspaceName, QStringLiteral("Terminals"));
    EXPECT_EQ(report.placedWindowCount(), 3);
    EXPECT_EQ(report.skippedWindowCount(), 1);
    EXPECT_EQ(report.closedWindowCount, 1);
    EXPECT_EQ(report.problemAppCount(), 1);
    EXPECT_EQ(report.launchedAppCount(), 0);
    EXPECT_EQ(report.windows.last().outcome, WindowRestoreOutcome::skipped(WindowRestoreReason::appNotRunning));
    controller->setPresentedReport(std::nullopt);

    // b is closed (gracefully); the next switch launches it again and puts its window back.
    const qint32 bPid = appOf(idOf("b"))->pid;
    ASSERT_TRUE(windows->close(*windowTitled(tb)));
    ASSERT_TRUE(waitUntil([&] { return !appOf(idOf("b")); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return processGone(bPid); }, 10000));

    QCoro::waitFor(controller->switchTo(w));
    if (const auto relaunched = appOf(idOf("b")))
        started.append(relaunched->pid);
    ASSERT_TRUE(controller->presentedReport());
    const RestoreReport second = controller->presentedReport()->report;
    EXPECT_EQ(second.launchedAppCount(), 1);
    for (const auto& app : second.apps) {
        if (app.bundleID == idOf("b")) {
            EXPECT_EQ(app.outcome, AppLaunchOutcome::launched);
        }
    }
    EXPECT_EQ(second.placedWindowCount(), 3);
    expectFrame(windowTitled(tb), savedB, "b launched again");
    expectFocusedWithoutAttention(*conn, {*windowTitled(tb), *windowTitled(tc), *windowTitled(ta)});
}

// Two workspaces share one terminal application, each with two of its windows (each window its
// own process), one on LEFT and one on RIGHT, overlapping the other workspace's; the first
// workspace also holds a second application, which a switch to the other workspace hides. After
// each switch the workspace's windows lie above the other workspace's in the window manager's
// stacking, the window saved on RIGHT is inside RIGHT at its saved frame, and no wait for the
// window manager ran out. Runs under whichever window manager the session has.
TEST_F(WorkspaceControllerX11, SwitchedToWindowsEndAboveTheOtherWorkspacesAndTheOtherAppIsHidden) {
    ZENSPAN_SKIP_WHERE_WINDOWS_TILE("it stacks and hides no window (the report names them: TheReport* tests)");
    if (!testkit::rightMonitorPresent(conn))
        GTEST_SKIP() << "needs the session's RIGHT monitor";
    const QString a1 = titleOf("a"), a2 = titleOf("a2"), b1 = titleOf("b1"), b2 = titleOf("b2"), side = titleOf("other");
    ASSERT_TRUE(launchApp("a"));
    ASSERT_TRUE(launchApp("other"));
    for (const QString& t : {a2, b1, b2})
        startExtra("a", t);
    ASSERT_TRUE(waitUntil([&] { return windowsOf(idOf("a")).size() == 4; }, 20000));

    // (A window manager may place a window that just showed up once more after the first move:
    // moved until it stays.)
    for (const auto& [title, frame] : {std::pair{a1, QRectF(100, 100, 600, 300)}, {a2, QRectF(2300, 200, 600, 300)},
                                       {b1, QRectF(200, 150, 600, 300)}, {b2, QRectF(2400, 250, 600, 300)},
                                       {side, QRectF(600, 500, 500, 250)}})
        ASSERT_TRUE(waitUntil([&] {
            const auto w = windowTitled(title);
            return setFrame(title, frame) && w && std::abs(w->frame.x() - frame.x()) <= 2;
        }, 5000)) << title.toStdString();
    const QRectF savedA2 = windowTitled(a2)->frame;
    const QList<DisplayInfo> displays = world->dependencies->displays().currentDisplays();
    ASSERT_EQ(displays.size(), 2);
    const QRectF right = displays[1].frame;
    ASSERT_TRUE(right.contains(savedA2)) << "the window manager kept a2 off RIGHT: " << savedA2.x() << "," << savedA2.y();

    Workspace* a = captured(QStringLiteral("A"), {QStringLiteral("a"), QStringLiteral("other")}, {a1, a2, side});
    Workspace* b = captured(QStringLiteral("B"), {QStringLiteral("a")}, {b1, b2});
    auto switchTo = [&](Workspace* w) {
        timedSwitch(w);
        controller->setPresentedReport(std::nullopt);
    };
    auto hidden = [&](const QString& title) {
        const auto w = windowTitled(title);
        return w && w->isMinimized;
    };

    const quint64 unansweredBefore = conn->unansweredWaits();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        switchTo(b);
        EXPECT_TRUE(above({b1, b2}, {a1, a2}));
        // The application outside B is hidden (Mutter plays its minimize animation first, after
        // the switch has ended).
        EXPECT_TRUE(waitUntil([&] { return hidden(side); }, 5000));

        switchTo(a);
        EXPECT_FALSE(hidden(side));
        EXPECT_TRUE(above({a1, a2, side}, {b1, b2}));
        const auto placed = windowTitled(a2);
        ASSERT_TRUE(placed);
        EXPECT_TRUE(right.contains(placed->frame)) << placed->frame.x() << "," << placed->frame.y();
        EXPECT_NEAR(placed->frame.x(), savedA2.x(), 2);
        EXPECT_NEAR(placed->frame.y(), savedA2.y(), 2);
    }
    // Every wait for the window manager got its answer: none held a switch for its time-out.
    EXPECT_EQ(conn->unansweredWaits(), unansweredBefore);
}

// Whatever the window manager does with the requests (a tiling one keeps every window in its
// tile), the report tells the truth: a saved window is reported placed exactly when it is at its
// saved frame afterwards, the report is shown when one is not, and the front window has the
// keyboard.
TEST_F(WorkspaceControllerX11, TheReportSaysWhichWindowsAreNotWhereTheyWereSaved) {
    const QString ta = titleOf("a"), tb = titleOf("b");
    ASSERT_TRUE(launchApp("a"));
    ASSERT_TRUE(launchApp("b"));
    Workspace* w = captured(QStringLiteral("Report"), {QStringLiteral("a"), QStringLiteral("b")}, {ta, tb});
    // Saved somewhere else than where the windows are now.
    SqliteSnapshotStore store(*container->mainContext());
    const QList<WindowEntry*> entries = w->windowsInOrder();
    ASSERT_EQ(entries.size(), 2);
    const QList<UnitRect> frames{UnitRect{0.1, 0.15, 0.35, 0.3}, UnitRect{0.5, 0.4, 0.3, 0.35}};
    for (int i = 0; i < 2; ++i) {
        WindowLayout layout = entries[i]->layout();
        layout.frame = frames[i];
        store.deleteWindowEntry(entries[i]);
        w->addWindow(new WindowEntry(layout, i));
    }
    ASSERT_TRUE(store.save().ok());
    const QList<WindowLayout> saved{w->windowsInOrder()[0]->layout(), w->windowsInOrder()[1]->layout()};
    const QList<DisplayInfo> displays = world->dependencies->displays().currentDisplays();

    timedSwitch(w);
    const std::optional<RestoreReport> report =
        controller->presentedReport() ? std::optional(controller->presentedReport()->report) : std::nullopt;
    int away = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(saved[i].title.toStdString());
        const auto live = windowTitled(saved[i].title);
        ASSERT_TRUE(live);
        const auto target = WindowPlacement::targetFrame(saved[i], displays);
        ASSERT_TRUE(target);
        const bool landed = !live->isMinimized && !WindowPlacement::differs(live->frame, *target, 24);
        away += landed ? 0 : 1;
        const WindowRestoreOutcome outcome =
            report ? report->windows.at(i).outcome : WindowRestoreOutcome::placed(QString(), false);
        EXPECT_EQ(outcome.kind() == WindowRestoreOutcome::Kind::placed, landed)
            << "at " << live->frame.x() << "," << live->frame.y() << " " << live->frame.width() << "x"
            << live->frame.height() << ", saved " << target->x() << "," << target->y();
        if (!landed)
            EXPECT_EQ(outcome, WindowRestoreOutcome::failed(WindowRestoreReason::moveRefused));
    }
    EXPECT_EQ(report.has_value(), away > 0);
    std::cout << "[ report ] " << away << " of 2 windows not at their frames" << std::endl;
    const auto front = windowTitled(saved[0].title);
    ASSERT_TRUE(front && front->handle.element);
    EXPECT_TRUE(waitUntil([&] { return conn->activeWindow() == xcb_window_t(front->handle.element->id()); }, 5000));
}

// The application outside the workspace is asked to hide; the report names it exactly when one of
// its windows is still in view after the switch (a tiling window manager ignores the request).
TEST_F(WorkspaceControllerX11, TheReportSaysWhichApplicationsStayedInView) {
    const QString ta = titleOf("a"), side = titleOf("other");
    ASSERT_TRUE(launchApp("a"));
    ASSERT_TRUE(launchApp("other"));
    Workspace* w = captured(QStringLiteral("Alone"), {QStringLiteral("a")}, {ta});

    timedSwitch(w);
    const auto other = windowTitled(side);
    ASSERT_TRUE(other);
    const bool inView = !other->isMinimized;
    const std::optional<RestoreReport> report =
        controller->presentedReport() ? std::optional(controller->presentedReport()->report) : std::nullopt;
    bool named = false;
    if (report) {
        for (const auto& app : report->apps)
            named = named || (app.bundleID == idOf("other") && app.outcome == AppLaunchOutcome::notHidden);
    }
    EXPECT_EQ(named, inView);
    EXPECT_EQ(report.has_value(), inView);
    std::cout << "[ report ] the other application " << (inView ? "stayed in view" : "was hidden") << std::endl;
}

} // namespace
