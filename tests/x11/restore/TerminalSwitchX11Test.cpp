// A switch brings a terminal back in its folder: an xterm whose shell changed into a folder is
// captured with that folder; after it was closed, a switch to the workspace starts the
// terminal again, and its launch profile's command runs in that folder.

#include "common/LiveX11World.h"
#include "common/Processes.h"
#include "common/TestEntries.h"
#include "common/WaitUntil.h"
#include "common/Xterms.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "capture/CaptureCoordinator.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/TerminalShells.h"
#include "services/OSAScriptRunner.h"
#include "services/TerminalStateProvider.h"
#include "support/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <unistd.h>

using namespace zenspan;

// Runs one capture, close and switch cycle against a live X server and checks both ends of it. A
// real xterm is started and its window is captured into a workspace, whose stored state must name
// the shell's folder. Once that xterm is gone, switching to the workspace has to launch a new one
// from the test's own desktop entry. Two independent signs are then polled for: a marker file
// written by the profile's command, and a shell whose current folder is the expected one. Process
// ids of the relaunched terminals are gathered along the way, so that they can be ended after the
// world is torn down.
TEST(TerminalSwitchX11, ASwitchReopensTheTerminalInItsFolderWithTheProfileCommand) {
    X11Connection* conn = testkit::x11Session();
    if (!conn)
        GTEST_SKIP() << "needs an X server with an EWMH window manager (scripts/test)";
    // The process id keeps class and title distinct from other xterms on the display; process 4242
    // gets the class ZenspanSwitchTerm4242. The title is later the only key by which the reopened
    // window is found.
    const QString tag = QString::number(::getpid());
    const QString windowClass = QStringLiteral("ZenspanSwitchTerm") + tag;
    const QString title = QStringLiteral("Zenspan switch terminal ") + tag;

    testkit::TestEntries entries(testkit::TestEntries::Installed::leftOut);
    ASSERT_TRUE(entries.write(QStringLiteral("xterm"),
                              QStringLiteral("Name=XTerm\nExec=xterm -class %1 -T \"%2\" -geometry 60x10+400+300\n"
                                             "StartupWMClass=%1\n")
                                  .arg(windowClass, title)));
    QTemporaryDir root;
    // Folders are compared as plain strings with what the shell's process reports, so symlinks in
    // the temporary path must be resolved first. The space in the name makes any unquoted use of
    // the path fail.
    const QString folder = QDir(root.path()).canonicalPath() + QStringLiteral("/work dir");
    ASSERT_TRUE(QDir().mkpath(folder));

    // Declared outside the block because the ids are needed after the world inside it is gone.
    QList<qint32> started;
    {
        testkit::Xterms xterms;
        testkit::XtermOptions options;
        options.title = title;
        options.windowClass = windowClass;
        // The folder arrives as $0, so it needs no escaping inside the script. The exec replaces
        // the shell in place, leaving a single shell that sits in the folder.
        options.command = {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec sh"), folder};
        testkit::Xterm* first = xterms.start(options);
        ASSERT_TRUE(first);
        // The shell changes folder some time after xterm starts; a capture before that would
        // record the wrong one.
        ASSERT_TRUE(testkit::waitUntil(
            [&] { return TerminalShells::shellFolders(ProcFs(), first->pid) == QStringList{folder}; }, 10000));

        testkit::LiveX11World world(conn, QStringLiteral("xterm"), SystemClock::shared(), [](testkit::LiveX11World& w) {
            X11Accessibility* ax = &w.ax;
            QList<std::shared_ptr<AppStateProvider>> providers;
            providers.append(std::make_shared<TerminalStateProvider>(
                std::make_shared<OSAScriptRunner>(20, SystemClock::shared()), w.launch, SystemClock::shared(),
                [ax](const LiveWindow& window) {
                    return window.handle.element ? ax->windowProcess(*window.handle.element) : std::nullopt;
                }));
            return providers;
        });
        ASSERT_TRUE(world.container);
        SqliteSnapshotStore store(*world.container->mainContext());
        auto* w = new Workspace(QStringLiteral("Terminal"), WorkspaceColor::green, QStringLiteral("star"), 0,
                                SystemClock::shared().now());
        store.insertWorkspace(w);
        auto* profile = new LaunchProfile(QStringLiteral("xterm"), QStringLiteral("XTerm"), 0);
        profile->setFolderPath(folder);
        // The path is relative on purpose: the marker appears in the folder only if the command
        // runs there.
        profile->setTerminalCommand(QStringLiteral("touch zenspan-switch-marker"));
        w->addLaunchProfile(profile);
        ASSERT_TRUE(testkit::waitUntil([&] { return !world.launch->runningApps().isEmpty(); }, 20000));
        const auto captured = QCoro::waitFor(
            world.controller->makeCaptureCoordinator()->updateSnapshot(w, store, SystemClock::shared().now()));
        ASSERT_TRUE(captured.ok());
        ASSERT_EQ(w->windows().size(), 1);
        const auto state = w->windows().first()->layout().state;
        ASSERT_TRUE(state && state->terminal());
        EXPECT_EQ(state->terminal()->directories, QStringList{folder});
        ASSERT_TRUE(store.save().ok());

        // Closed; the switch launches the terminal again and reopens its folder.
        xterms.stopAll();
        // The switch must start with no terminal running, otherwise it would not have to launch
        // one.
        ASSERT_TRUE(testkit::waitUntil([&] { return world.launch->runningApps().isEmpty(); }, 10000));
        QCoro::waitFor(world.controller->switchTo(w));
        for (const RunningApp& app : world.launch->runningApps())
            started.append(app.pid);

        // From here on failures are EXPECT, not ASSERT, so the test still reaches the code that
        // ends the relaunched terminals.
        EXPECT_TRUE(testkit::waitUntil(
            [&] { return QFileInfo::exists(folder + QStringLiteral("/zenspan-switch-marker")); }, 15000));
        // Some xterm of the terminal now runs a shell in the folder.
        EXPECT_TRUE(testkit::waitUntil([&] {
            for (const LiveWindow& live : world.windows->allWindows(false)) {
                if (live.title != title || !live.handle.element)
                    continue;
                const auto pid = world.ax.windowProcess(*live.handle.element);
                if (pid && TerminalShells::shellFolders(ProcFs(), *pid).contains(folder)) {
                    return true;
                }
            }
            return false;
        }, 15000));
        // Windows are looked up through the world, so their process ids must be collected before
        // it is reset.
        for (const LiveWindow& live : world.windows->allWindows(false))
            if (live.title == title && live.handle.element)
                if (const auto pid = world.ax.windowProcess(*live.handle.element))
                    started.append(*pid);
        world.controller.reset();
        world.container.reset();
    }
    // The switch launched these terminals, not the xterms helper, so they are ended here by
    // process id.
    for (const qint32 pid : started)
        testkit::endProcess(pid);
}
