/*
 * Turns live terminal windows into folders and saved folders back into windows, by one of two
 * routes that isScripted() selects. The scripted route runs a script, pairs its windows with the
 * live ones from their frames and titles, and resolves tab devices through child processes where
 * the script gave no folders. The other route finds the process behind each window and reads the
 * shells of those processes in one call off the GUI thread. Both key their states by position in
 * `windows` and leave out a window without folders. A failed script gives an empty capture, while
 * an error during reopening reaches the caller.
 */
#include "services/TerminalStateProvider.h"

#include "platform/linux/KnownApplications.h"
#include "platform/linux/TerminalShells.h"
#include "services/FrameAssignment.h"
#include "services/OSAScriptRunner.h"
#include "services/TerminalScripts.h"
#include "support/OffThread.h"

#include <QHash>

namespace zenspan {

// The clock is held by address and must outlive the provider. `launch` may be null:
// startsWithContent() is then false, and reopening folders in a terminal that is not scripted
// throws. An empty `shellFolders` is replaced by the live process table, but an empty
// `windowProcess` stays empty and is tested before use.
TerminalStateProvider::TerminalStateProvider(std::shared_ptr<ScriptRunner> runner, std::shared_ptr<LaunchService> launch,
                                             Clock& clock, WindowProcess windowProcess, ShellFolders shellFolders,
                                             ProcessRunner processes)
    : m_runner(std::move(runner)), m_launch(std::move(launch)), m_clock(&clock),
      m_windowProcess(std::move(windowProcess)),
      m_shellFolders(shellFolders ? std::move(shellFolders) : ShellFolders(&TerminalStateProvider::procShellFolders)),
      m_processes(std::move(processes)) {
    if (!m_processes) {
        // The lambda takes the clock's address and not `this`, so a copy of it held by a suspended
        // coroutine does not depend on the provider.
        Clock* c = m_clock;
        m_processes = [c](QString program, QStringList arguments) {
            return runProcess(std::move(program), std::move(arguments), *c, listingTimeoutSeconds);
        };
    }
}

bool TerminalStateProvider::isScripted(const QString& bundleID) {
    return bundleID == TerminalScripts::terminalID || bundleID == TerminalScripts::itermID;
}

bool TerminalStateProvider::handles(const QString& bundleID) const {
    return isScripted(bundleID) || KnownApplications::isTerminal(bundleID);
}

// Needs a launch service to start the process, so this can be false for a terminal that handles()
// accepts.
bool TerminalStateProvider::startsWithContent(const QString& bundleID) const {
    return m_launch && !isScripted(bundleID) && KnownApplications::isTerminal(bundleID);
}

// Not a coroutine itself: it passes on the task of the chosen route, whose own parameters take
// over the arguments.
QCoro::Task<QHash<int, WindowState>> TerminalStateProvider::capture(QString bundleID, QList<LiveWindow> windows) {
    if (isScripted(bundleID))
        return captureByScript(std::move(bundleID), std::move(windows));
    return captureByProcesses(std::move(windows));
}

QCoro::Task<QHash<int, WindowState>> TerminalStateProvider::captureByScript(QString bundleID, QList<LiveWindow> windows) {
    QHash<int, WindowState> states;
    // The local copy keeps the runner alive while this coroutine is suspended.
    const std::shared_ptr<ScriptRunner> runner = m_runner;
    QString output;
    try {
        output = co_await runner->run(TerminalScripts::windowsScript(bundleID));
    } catch (...) {
        co_return states;
    }
    const auto scriptWindows = TerminalScripts::decodeWindows(output);
    if (!scriptWindows)
        co_return states;
    QList<QRectF> frames;
    QList<std::optional<QString>> titles;
    for (const auto& window : *scriptWindows) {
        frames.append(window.frame);
        titles.append(window.name);
    }
    // Keys are positions in the script's output, values are positions in `windows`.
    const QHash<int, int> pairs = FrameAssignment::assign(frames, titles, windows);
    // In script order, so the listings run in a fixed order.
    QList<int> scripted = pairs.keys();
    std::sort(scripted.begin(), scripted.end());
    for (const int script : scripted) {
        const int live = pairs.value(script);
        // Both numbers index a list below, so a pair outside either list is passed over.
        if (script < 0 || script >= scriptWindows->size() || live < 0 || live >= windows.size())
            continue;
        const TerminalScripts::ScriptWindow& window = (*scriptWindows)[script];
        // Folders the script gave directly need no listings. An iTerm2 window without any falls
        // through with an empty device list, so nothing is run for it and it gets no state.
        if (!window.directories.isEmpty()) {
            states.insert(live, WindowState(TerminalWindowState{window.directories, std::nullopt}));
            continue;
        }
        const QStringList folders = co_await directories(window.ttys);
        if (!folders.isEmpty())
            states.insert(live, WindowState(TerminalWindowState{folders, std::nullopt}));
    }
    co_return states;
}

QCoro::Task<QHash<int, WindowState>> TerminalStateProvider::captureByProcesses(QList<LiveWindow> windows) {
    QHash<int, WindowState> states;
    // Each window's own process: the application's when the window does not tell.
    QList<qint32> processes;
    QHash<qint32, int> windowsPerProcess;
    for (const LiveWindow& window : windows) {
        std::optional<qint32> pid;
        if (m_windowProcess)
            pid = m_windowProcess(window);
        // Appended for every window, even with an id of 0 or less, so that processes.at(i) belongs
        // to windows.at(i) in the last loop.
        processes.append(pid.value_or(window.handle.pid));
        ++windowsPerProcess[processes.last()];
    }
    // A process with several windows runs the shells of all of them: only single-window
    // processes are read, all in one go.
    QList<qint32> owners;
    // Windows owned by processes 40, 40 and 55 give the counts 2 and 1, so only 55 is read.
    for (const qint32 pid : processes) {
        if (pid > 0 && windowsPerProcess.value(pid) == 1)
            owners.append(pid);
    }
    if (owners.isEmpty())
        co_return states;
    // Made before the co_await: g++ 12 destroys a capturing lambda made inside one twice.
    auto read = [shellFolders = m_shellFolders, owners] { return shellFolders(owners); };
    // The reading lambda owns copies of the function and the ids, so the other thread does not
    // reach into this object.
    const std::optional<QHash<qint32, QStringList>> folders =
        co_await runOffThread<QHash<qint32, QStringList>>(std::move(read), *m_clock, shellReadTimeout);
    if (!folders)
        co_return states;
    // Repeats the test that filled `owners` to get from processes back to window positions. An
    // owner missing from the answer reads as an empty list, and its window gets no state.
    for (int position = 0; position < windows.size(); ++position) {
        const qint32 pid = processes.at(position);
        if (pid <= 0 || windowsPerProcess.value(pid) != 1)
            continue;
        const QStringList shells = folders->value(pid);
        if (!shells.isEmpty())
            states.insert(position, WindowState(TerminalWindowState{shells, std::nullopt}));
    }
    co_return states;
}

QCoro::Task<QStringList> TerminalStateProvider::directories(QStringList ttys) {
    QStringList folders;
    const ProcessRunner processes = m_processes;
    // Each device waits for the one before it, which keeps the folders in tab order.
    for (const QString& tty : ttys) {
        // /dev/ttys003 becomes ttys003. Without a slash lastIndexOf() gives -1, the cut starts at
        // 0 and the text is kept whole; an empty device stays empty and is skipped.
        const QString name = tty.mid(tty.lastIndexOf(u'/') + 1);
        if (name.isEmpty())
            continue;
        // The empty titles after "pid=" and "comm=" suppress the heading line, leaving just the
        // rows shellPID() reads.
        const QStringList psArguments{QStringLiteral("-t"), name, QStringLiteral("-o"), QStringLiteral("pid=,comm=")};
        const QString ps = co_await processes(QStringLiteral("/bin/ps"), psArguments);
        const auto pid = TerminalScripts::shellPID(ps);
        if (!pid)
            continue;
        // "-a" requires both conditions at once. Without it lsof joins them with "or" and would
        // also list the working directories of other processes.
        const QStringList lsofArguments{QStringLiteral("-a"), QStringLiteral("-p"), QString::number(*pid),
                                        QStringLiteral("-d"), QStringLiteral("cwd"), QStringLiteral("-Fn")};
        const QString lsof = co_await processes(QStringLiteral("/usr/sbin/lsof"), lsofArguments);
        if (const auto folder = TerminalScripts::directory(lsof))
            folders.append(*folder);
    }
    co_return folders;
}

QCoro::Task<> TerminalStateProvider::reopen(WindowState state, QString bundleID) {
    const TerminalWindowState* terminal = state.terminal();
    if (!terminal || terminal->directories.isEmpty())
        co_return;
    const TerminalWindowState saved = *terminal;
    if (isScripted(bundleID)) {
        const std::shared_ptr<ScriptRunner> runner = m_runner;
        for (qsizetype i = 0; i < saved.directories.size(); ++i) {
            const std::optional<QString> command = i == 0 ? saved.command : std::nullopt;
            // Awaited before the next script is built, so the windows are requested in saved
            // order.
            co_await runner->run(TerminalScripts::openWindow(bundleID, saved.directories.at(i), command));
        }
        co_return;
    }
    const std::shared_ptr<LaunchService> launch = m_launch;
    // Reached only when there are folders to open. The exception comes out where the returned task
    // is awaited.
    if (!launch)
        throw LaunchError::launchFailed(bundleID);
    bool first = true;
    for (const QString& folder : saved.directories) {
        // An empty line names no folder: it opens nothing (never the folder Zenspan runs in).
        if (folder.trimmed().isEmpty())
            continue;
        // The command goes to the first folder actually opened, not to position 0: with "", "/a"
        // and "/b" it runs in /a.
        const std::optional<QString> command = first ? saved.command : std::nullopt;
        first = false;
        // Without a command, or for a terminal not in the table, the argument list is empty and
        // the window still opens in its folder.
        const QStringList arguments = commandArguments(bundleID, folder, command).value_or(QStringList());
        co_await launch->launchInFolder(bundleID, folder, arguments);
    }
}

std::optional<QStringList> TerminalStateProvider::executeArguments(const QString& bundleID) {
    // Built once, on the first call; later calls only look up.
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        const QStringList dashE{QStringLiteral("-e")};
        for (const char* id : {"debian-xterm", "xterm", "debian-uxterm", "uxterm", "org.kde.konsole", "konsole",
                               "Alacritty", "alacritty", "rxvt-unicode", "urxvt", "st"})
            t.insert(QString::fromLatin1(id), dashE);
        for (const char* id : {"org.gnome.Terminal", "gnome-terminal"})
            t.insert(QString::fromLatin1(id), QStringList{QStringLiteral("--")});
        for (const char* id : {"xfce4-terminal", "org.xfce.terminal", "mate-terminal"})
            t.insert(QString::fromLatin1(id), QStringList{QStringLiteral("-x")});
        // An empty list is a real entry and differs from none: the command follows with no option
        // before it, so commandArguments() starts with "sh".
        for (const char* id : {"kitty", "foot", "org.codeberg.dnkl.foot"})
            t.insert(QString::fromLatin1(id), QStringList());
        return t;
    }();
    const auto found = table.constFind(bundleID);
    if (found == table.cend())
        return std::nullopt;
    return *found;
}

// For xterm, the folder /a and the command ls, the result is -e, sh, -c and the line: cd '/a' &&
// clear && ls; exec "${SHELL:-/bin/sh}". The semicolon, unlike &&, starts the shell even when the
// folder or the command failed.
std::optional<QStringList> TerminalStateProvider::commandArguments(const QString& bundleID, const QString& directory,
                                                                   const std::optional<QString>& command) {
    if (!command || command->isEmpty())
        return std::nullopt;
    // This is a copy, so appending to it leaves the shared table unchanged.
    auto arguments = executeArguments(bundleID);
    if (!arguments)
        return std::nullopt;
    // The command is the user's own shell text; the folder is quoted by the shell line. The
    // user's shell follows, as in a terminal where the line was typed.
    const QString line = TerminalScripts::shellLine(directory, command)
                         + QStringLiteral("; exec \"${SHELL:-/bin/sh}\"");
    *arguments << QStringLiteral("sh") << QStringLiteral("-c") << line;
    return arguments;
}

// Static, with a ProcFs of its own for each call, so it can run on another thread without using
// provider state.
QHash<qint32, QStringList> TerminalStateProvider::procShellFolders(QList<qint32> ownerPids) {
    return TerminalShells::shellFolders(ProcFs(), ownerPids);
}

QCoro::Task<QString> TerminalStateProvider::runProcess(QString program, QStringList arguments, Clock& clock,
                                                       double timeoutSeconds) {
    if (arguments.isEmpty())
        co_return QString();
    // The runner takes the final argument separately, through run(), and the others up front. That
    // is why a call without arguments ends above with an empty text.
    const QString last = arguments.takeLast();
    OSAScriptRunner runner(program, arguments, timeoutSeconds, clock);
    QString output;
    try {
        output = co_await runner.run(last);
    } catch (...) {
        co_return QString();
    }
    co_return output;
}

} // namespace zenspan
