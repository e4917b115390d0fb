// The terminal provider: Terminal and iTerm2 through their scripts and listings, every other
// terminal through the process table, and reopening in a folder.

#include "services/Await.h"
#include "services/FakeScriptRunner.h"
#include "services/TerminalScripts.h"
#include "services/TerminalStateProvider.h"
#include "platform/linux/ProcFs.h"
#include "platform/linux/TerminalShells.h"
#include "support/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;
using testing_await::await;

namespace {

// Records the terminal starts that a reopen asks for; the other calls answer with fixed values or
// do nothing.
class RecordingLaunchService final : public LaunchService {
public:
    struct Start {
        QString bundleID, folder;
        QStringList arguments;
        friend bool operator==(const Start&, const Start&) = default;
    };
    QList<Start> starts;
    // Index of the start that is to fail. The default -1 never equals a list size, so nothing
    // fails unless a test sets it.
    int failAt = -1;

    QList<RunningApp> runningApps() override { return {}; }
    bool isInstalled(const QString&) override { return true; }
    QCoro::Task<RunningApp> launch(QString id) override { co_return RunningApp{1, id, id, false}; }
    void activate(qint32) override {}
    QCoro::Task<> open(QList<QUrl>, QString) override { co_return; }
    void unhide(qint32) override {}
    void hide(qint32) override {}
    QCoro::Task<> openApp(QString) override { co_return; }
    QCoro::Task<> launchInFolder(QString id, QString folder, QStringList arguments) override {
        // The check comes before the append, so a failed start leaves no record and the list holds
        // the successful ones.
        if (int(starts.size()) == failAt)
            throw LaunchError::launchFailed(id);
        starts.append({id, folder, arguments});
        co_return;
    }
};

LiveWindow window(qint32 pid, const QRectF& frame = {}, const QString& title = {}) {
    LiveWindow w;
    w.handle.pid = pid;
    w.frame = frame;
    w.title = title;
    return w;
}

// A provider wired to fakes. It is declared last because its initializer uses runner and launch,
// which must exist by then; its two callbacks read the other members at the time of the call, so a
// test can fill in the answers after construction.
struct TerminalProvider : ::testing::Test {
    std::shared_ptr<FakeScriptRunner> runner = std::make_shared<FakeScriptRunner>();
    std::shared_ptr<RecordingLaunchService> launch = std::make_shared<RecordingLaunchService>();
    QStringList processCalls;
    // A call with no entry gives an empty string, which stands for a listing that found nothing.
    QHash<QString, QString> processAnswers; // "program arg..." -> output
    QHash<qint32, QStringList> shells;
    // One entry per call of the process-table reader, so a test sees both how often it ran and
    // which processes it was asked for.
    QList<QList<qint32>> ownerCalls;
    TerminalStateProvider provider{runner, launch, SystemClock::shared(), {},
                                   [this](QList<qint32> owners) {
                                       ownerCalls.append(owners);
                                       QHash<qint32, QStringList> found;
                                       // A requested process without an entry in shells still
                                       // appears in the result, with an empty list.
                                       for (const qint32 pid : owners)
                                           found.insert(pid, shells.value(pid));
                                       return found;
                                   },
                                   [this](QString program, QStringList arguments) -> QCoro::Task<QString> {
                                       // The key is the program and its arguments joined by
                                       // blanks, for example "/bin/ps -t ttys001 -o pid=,comm=".
                                       const QString call = (QStringList{program} + arguments).join(u' ');
                                       processCalls.append(call);
                                       QString answer = processAnswers.value(call);
                                       co_return answer;
                                   }};
};

} // namespace

TEST_F(TerminalProvider, HandlesTerminalITermAndTheDesktopsTerminals) {
    EXPECT_TRUE(provider.everyWindowHasState());
    for (const char* id : {"com.apple.Terminal", "com.googlecode.iterm2", "debian-xterm", "org.gnome.Terminal", "kitty"})
        EXPECT_TRUE(provider.handles(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(provider.handles("com.apple.finder"));
    EXPECT_FALSE(provider.handles("firefox"));
}

TEST_F(TerminalProvider, TerminalTabsBecomeFoldersThroughTheListingsLeavingOutAnUnreadableTab) {
    // Folders are found in three steps: the script gives the devices, ps gives the shell on a
    // device, and lsof gives that shell's folder. For ttys001 this is process 501, since vim is no
    // shell, and then /Users/a/one.
    runner->answers.append(QStringLiteral(R"([
        {"bounds":{"x":0,"y":0,"width":800,"height":600},"name":"one","ttys":["/dev/ttys001","","/dev/ttys003"]},
        {"bounds":{"x":900,"y":0,"width":400,"height":300},"name":"two","ttys":["/dev/ttys009"]}
    ])"));
    processAnswers.insert("/bin/ps -t ttys001 -o pid=,comm=", " 501 -zsh\n 600 vim");
    processAnswers.insert("/usr/sbin/lsof -a -p 501 -d cwd -Fn", "p501\nfcwd\nn/Users/a/one");
    processAnswers.insert("/bin/ps -t ttys003 -o pid=,comm=", "700 /bin/bash");
    processAnswers.insert("/usr/sbin/lsof -a -p 700 -d cwd -Fn", "p700\nfcwd\nn/Users/a/three");
    // The second window's shell has no readable folder: it gets no state.
    processAnswers.insert("/bin/ps -t ttys009 -o pid=,comm=", "900 zsh");
    // The live windows come in the opposite order to the script's answer, so they cannot be paired
    // by position. The result is keyed by the index in this list, which is why the state of "one"
    // is found under 1.
    const auto states = QCoro::waitFor(provider.capture(
        "com.apple.Terminal", {window(1, {901, 0, 400, 300}, "two"), window(1, {0, 0, 800, 600}, "one")}));
    EXPECT_EQ(runner->scripts, QStringList{TerminalScripts::windowsScript("com.apple.Terminal")});
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(1, WindowState(ProjectWindowState{})),
              WindowState(TerminalWindowState{{"/Users/a/one", "/Users/a/three"}, std::nullopt}));
}

TEST_F(TerminalProvider, ITermFoldersComeFromTheScriptAndAllEmptyGivesNothing) {
    runner->answers.append(QStringLiteral(R"([
        {"bounds":{"x":0,"y":0,"width":800,"height":600},"dirs":["/a","","/b"]},
        {"bounds":{"x":900,"y":0,"width":400,"height":300},"dirs":["",""]}
    ])"));
    const auto states = QCoro::waitFor(
        provider.capture("com.googlecode.iterm2", {window(1, {0, 0, 800, 600}), window(1, {900, 0, 400, 300})}));
    // The script already gave the folders, so neither ps nor lsof is run.
    EXPECT_TRUE(processCalls.isEmpty());
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(0, WindowState(ProjectWindowState{})),
              WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}));
}

TEST_F(TerminalProvider, ScriptFailureOrBadOutputGivesNothing) {
    // One answer is thrown as an error and the next is JSON without bounds; capture gives an empty
    // result for both instead of letting the error out.
    runner->answers.append(ScriptError::timedOut());
    EXPECT_TRUE(QCoro::waitFor(provider.capture("com.apple.Terminal", {window(1)})).isEmpty());
    runner->answers.append(QStringLiteral("[{\"name\":\"no bounds\"}]"));
    EXPECT_TRUE(QCoro::waitFor(provider.capture("com.apple.Terminal", {window(1)})).isEmpty());
}

TEST_F(TerminalProvider, DesktopTerminalsAreReadFromTheProcessTableOnlyForSingleWindowProcesses) {
    // Process 20 owns two windows, and nothing here tells which shell belongs to which, so it is
    // not even asked about. Process 30 owns one window but has no shell folder, so it is asked
    // about and gets no state.
    shells.insert(10, {"/home/u/a", "/home/u/b"});
    shells.insert(20, {"/home/u/server"});
    shells.insert(30, {});
    const auto states = QCoro::waitFor(provider.capture(
        "debian-xterm", {window(10), window(20), window(20), window(30)}));
    EXPECT_TRUE(runner->scripts.isEmpty());
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(0, WindowState(ProjectWindowState{})),
              WindowState(TerminalWindowState{{"/home/u/a", "/home/u/b"}, std::nullopt}));
    // The processes are read once for the whole capture.
    EXPECT_EQ(ownerCalls, QList<QList<qint32>>{QList<qint32>({10, 30})});
}

TEST_F(TerminalProvider, ReopenThroughScriptsOneWindowPerFolderCommandInTheFirst) {
    // The command goes with /a alone; repeating it for /b would start htop twice.
    await(provider.reopen(WindowState(TerminalWindowState{{"/a", "/b"}, QStringLiteral("htop")}), "com.apple.Terminal"));
    EXPECT_EQ(runner->scripts, (QStringList{TerminalScripts::openWindow("com.apple.Terminal", "/a", QStringLiteral("htop")),
                                            TerminalScripts::openWindow("com.apple.Terminal", "/b", std::nullopt)}));
    // An error stops the loop and is passed on.
    runner->scripts.clear();
    // The first script is the one that fails, so a count of one shows that /b was not tried.
    runner->answers.append(ScriptError::notAuthorized());
    EXPECT_THROW(await(provider.reopen(WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}), "com.apple.Terminal")),
                 ScriptError);
    EXPECT_EQ(runner->scripts.size(), 1);
    // Other kinds, and no folders, do nothing.
    runner->scripts.clear();
    await(provider.reopen(WindowState(ProjectWindowState{"/a"}), "com.apple.Terminal"));
    await(provider.reopen(WindowState(TerminalWindowState{{}, QStringLiteral("ls")}), "com.apple.Terminal"));
    EXPECT_TRUE(runner->scripts.isEmpty());
}

TEST_F(TerminalProvider, ReopenOnTheDesktopStartsTheTerminalInEachFolder) {
    // The inner shell changes folder and runs the command, then exec replaces it with the user's
    // shell, or with /bin/sh when SHELL is unset or empty. Without that last part the terminal
    // would have nothing left to run once make ends.
    const QString line = QStringLiteral("cd '/w/it'\\''s' && clear && make; exec \"${SHELL:-/bin/sh}\"");
    struct Case {
        const char* id;
        QStringList first;
    };
    // The terminals differ in the option that introduces a command: -e, --, -x, or none at all for
    // kitty.
    const Case cases[] = {
        {"debian-xterm", {"-e", "sh", "-c", line}},
        {"org.gnome.Terminal", {"--", "sh", "-c", line}},
        {"xfce4-terminal", {"-x", "sh", "-c", line}},
        {"kitty", {"sh", "-c", line}},
        // Not in the table: opens in the folder without the command.
        {"org.example.Term", {}},
    };
    for (const Case& c : cases) {
        launch->starts.clear();
        const QString id = QString::fromLatin1(c.id);
        await(provider.reopen(WindowState(TerminalWindowState{{"/w/it's", "/x"}, QStringLiteral("make")}), id));
        EXPECT_EQ(launch->starts, (QList<RecordingLaunchService::Start>{{id, "/w/it's", c.first}, {id, "/x", {}}})) << c.id;
    }
    EXPECT_TRUE(runner->scripts.isEmpty());
    // An empty folder line opens nothing; the command goes to the first folder there is.
    launch->starts.clear();
    await(provider.reopen(WindowState(TerminalWindowState{{"", "/a", " "}, std::nullopt}), "debian-xterm"));
    EXPECT_EQ(launch->starts, (QList<RecordingLaunchService::Start>{{"debian-xterm", "/a", {}}}));
    // A failed start stops the loop and is passed on.
    launch->starts.clear();
    // The list was just cleared, so index 0 is the start in /a, and the error thrown there must
    // reach the caller.
    launch->failAt = 0;
    EXPECT_THROW(await(provider.reopen(WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}), "debian-xterm")),
                 LaunchError);
    EXPECT_TRUE(launch->starts.isEmpty());
}

TEST(TerminalShells, TheShellChildrenOfAProcessWithTheirFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This process's children: a shell working in the temporary folder, and a program that is no shell.
    QProcess shell;
    shell.setWorkingDirectory(folder.path());
    // read is built into the shell, so the process stays a shell and waits on its open input for
    // as long as the test needs it.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line")});
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    // Both children must be running before the process table is read, or the shell might be
    // missing from it.
    ASSERT_TRUE(shell.waitForStarted() && other.waitForStarted());
    const QStringList folders = TerminalShells::shellFolders(ProcFs(), qint32(QCoreApplication::applicationPid()));
    // The system reports a working directory with symbolic links resolved, so the expected path is
    // made canonical too; a temporary directory may be reached through a link.
    EXPECT_EQ(folders, QStringList{QDir(folder.path()).canonicalPath()});
    // Both children are ended and waited for before folder goes out of scope, so neither outlives
    // the test or still works in the directory being removed.
    shell.kill();
    other.kill();
    shell.waitForFinished();
    other.waitForFinished();
}
