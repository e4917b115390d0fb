// Terminal folders on a real X session: an xterm whose shell has changed into a folder is
// captured with that folder through the process table; once it is closed, reopening its state
// starts an xterm whose shell works in that folder and runs the saved command there.

#include "XtermHarness.h"
#include "common/Processes.h"
#include "common/Xterms.h"
#include "platform/linux/LinuxPlatformWorkspace.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/TerminalShells.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11WindowServer.h"
#include "services/AXWindowService.h"
#include "services/OSAScriptRunner.h"
#include "services/SystemLaunchService.h"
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
using zenspan::testing_x11::XtermHarness;

namespace {

// Sets an environment variable for the life of the object.
struct ScopedEnv {
    ScopedEnv(const char* n, const QByteArray& value) : name(n), old(qgetenv(n)) { qputenv(n, value); }
    ~ScopedEnv() { qputenv(name, old); }
    const char* name;
    QByteArray old;
};

} // namespace

TEST(TerminalFoldersX11, ACdIntoAFolderIsCapturedAndReopenedWithTheCommand) {
    ZENSPAN_REQUIRE_X11();
    X11Connection* c = XtermHarness::connection();
    const QString tag = QString::number(::getpid());
    const QString windowClass = QStringLiteral("ZenspanTerm") + tag;
    const QString title = QStringLiteral("Zenspan terminal ") + tag;

    // Only this test's "xterm" entry is installed; its windows carry a class of their own.
    QTemporaryDir systemDir;
    ScopedEnv dataDirs("XDG_DATA_DIRS", systemDir.path().toUtf8());
    const QString entryPath = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/xterm.desktop");
    QDir().mkpath(QFileInfo(entryPath).absolutePath());
    {
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=XTerm\n"
                                   "Exec=xterm -class %1 -T \"%2\" -geometry 60x10+300+300\nStartupWMClass=%1\n")
                        .arg(windowClass, title)
                        .toUtf8());
    }

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = QDir(root.path()).canonicalPath() + QStringLiteral("/it's here");
    ASSERT_TRUE(QDir().mkpath(folder));

    // The shell changes into the folder, then stays.
    testkit::Xterms xterms;
    testkit::XtermOptions options;
    options.title = title;
    options.windowClass = windowClass;
    options.geometry = QStringLiteral("60x10+200+200");
    options.command = {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("cd \"$0\" && exec sh"), folder};
    testkit::Xterm* first = xterms.start(options);
    ASSERT_TRUE(first);

    LinuxPlatformWorkspace workspace(c);
    const X11WindowOwners owners = [&](std::span<const X11ClientWindow> w) { return workspace.applicationPids(w); };
    X11Accessibility ax(c, owners);
    X11WindowServer server(c);
    server.setWindowOwners(owners);
    AXWindowService windows(ax, workspace, server, SystemClock::shared());
    auto launch = std::make_shared<SystemLaunchService>(workspace);
    TerminalStateProvider provider(std::make_shared<OSAScriptRunner>(20, SystemClock::shared()), launch,
                                   SystemClock::shared(), [&](const LiveWindow& w) {
                                       return w.handle.element ? ax.windowProcess(*w.handle.element) : std::nullopt;
                                   });
    ASSERT_TRUE(provider.handles(QStringLiteral("xterm")));

    auto terminalWindows = [&] {
        QList<LiveWindow> out;
        for (const RunningApplication& app : workspace.runningApplications())
            if (app.bundleIdentifier == QStringLiteral("xterm"))
                for (const LiveWindow& w : windows.windows(app, true))
                    if (w.title == title)
                        out.append(w);
        return out;
    };
    QList<LiveWindow> live;
    ASSERT_TRUE(XtermHarness::waitUntil([&] {
        live = terminalWindows();
        return live.size() == 1;
    }, 20000));
    // The shell has changed folder once the process table shows it there.
    ASSERT_TRUE(XtermHarness::waitUntil(
        [&] { return TerminalShells::shellFolders(ProcFs(), first->pid) == QStringList{folder}; }, 10000));

    const auto captured = QCoro::waitFor(provider.capture(QStringLiteral("xterm"), live));
    ASSERT_EQ(captured.size(), 1);
    ASSERT_TRUE(captured.value(0, WindowState(ProjectWindowState{})).terminal());
    const TerminalWindowState state = *captured.value(0, WindowState(ProjectWindowState{})).terminal();
    EXPECT_EQ(state.directories, QStringList{folder});

    // Closed, then reopened with a command (as a launch profile folds it in).
    ASSERT_TRUE(windows.close(live.first()));
    ASSERT_TRUE(XtermHarness::waitUntil([&] { return terminalWindows().isEmpty(); }, 10000));
    TerminalWindowState withCommand = state;
    withCommand.command = QStringLiteral("touch zenspan-marker");
    QCoro::waitFor(provider.reopen(WindowState(withCommand), QStringLiteral("xterm")));

    ASSERT_TRUE(XtermHarness::waitUntil([&] { return terminalWindows().size() == 1; }, 20000));
    const LiveWindow reopened = terminalWindows().first();
    const auto pid = ax.windowProcess(*reopened.handle.element);
    ASSERT_TRUE(pid);
    EXPECT_TRUE(XtermHarness::waitUntil([&] { return QFileInfo::exists(folder + QStringLiteral("/zenspan-marker")); },
                                        10000));
    // After the command the user's shell stays, working in the folder.
    EXPECT_TRUE(XtermHarness::waitUntil(
        [&] { return TerminalShells::shellFolders(ProcFs(), *pid) == QStringList{folder}; }, 10000));
    testkit::endProcess(*pid);
    QFile::remove(entryPath);
}
