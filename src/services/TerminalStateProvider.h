#pragma once

#include "services/AppStateProvider.h"
#include "services/LaunchService.h"
#include "services/ScriptRunner.h"
#include "support/Clock.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace zenspan {

// Reads and reopens the folders of terminal windows. Terminal and iTerm2 are read through
// their scripts (their tabs' devices turned into folders by the process and open-file
// listings); every other terminal of the desktop through the process table: a window's shells
// are the shell children of the process that owns it, each in its own folder. A terminal
// process that owns several windows (a terminal server) gives no folders, since its shells
// cannot be told apart by window.
class TerminalStateProvider final : public AppStateProvider {
public:
    // The process that made a window (it may differ from its application's); none when unknown.
    // Runs on the GUI thread.
    using WindowProcess = std::function<std::optional<qint32>(const LiveWindow& window)>;
    // The folders of the shells of each of the processes `ownerPids`, in process-id order, by
    // owner; all of a capture's terminal windows in one call. Runs off the GUI thread.
    using ShellFolders = std::function<QHash<qint32, QStringList>(QList<qint32> ownerPids)>;
    // Runs a program with arguments and gives its standard output ("" on any failure).
    using ProcessRunner = std::function<QCoro::Task<QString>(QString program, QStringList arguments)>;

    // How long reading the windows' shells may take, and one listing process may run.
    static constexpr std::chrono::milliseconds shellReadTimeout{2000};
    static constexpr double listingTimeoutSeconds = 5;

    TerminalStateProvider(std::shared_ptr<ScriptRunner> runner, std::shared_ptr<LaunchService> launch,
                          Clock& clock, WindowProcess windowProcess = {}, ShellFolders shellFolders = {},
                          ProcessRunner processes = {});

    bool handles(const QString& bundleID) const override;
    bool everyWindowHasState() const override { return true; }
    QCoro::Task<QHash<int, WindowState>> capture(QString bundleID, QList<LiveWindow> windows) override;
    // One new window per saved folder, the saved command run in the first. Stops at the first
    // error and passes it on.
    QCoro::Task<> reopen(WindowState state, QString bundleID) override;
    // Every terminal but the scripted ones starts a new process per reopened folder.
    bool startsWithContent(const QString& bundleID) const override;

    // The folders of the shells on the given terminal devices, in order; devices whose shell or
    // folder cannot be found are left out.
    QCoro::Task<QStringList> directories(QStringList ttys);

    // Terminal and iTerm2, read and opened through scripts.
    static bool isScripted(const QString& bundleID);
    // The arguments that make a terminal run a command given as the following arguments
    // ("-e" for xterm and most others, "--" for GNOME Terminal, "-x" for the Xfce and MATE
    // terminals, nothing for kitty and foot); none for a terminal not in the table.
    static std::optional<QStringList> executeArguments(const QString& bundleID);
    // The command line a new window of `bundleID` runs for a saved command: the execute
    // arguments, then "sh" "-c" and the shell line (one argument) that changes into the folder,
    // clears the screen, runs the command and leaves an interactive shell behind. None when
    // there is no command or the terminal is not in the table.
    static std::optional<QStringList> commandArguments(const QString& bundleID, const QString& directory,
                                                       const std::optional<QString>& command);

    // The live process table behind ShellFolders.
    static QHash<qint32, QStringList> procShellFolders(QList<qint32> ownerPids);
    // A child process with standard error discarded, waited for up to `timeoutSeconds` on
    // `clock` without blocking; "" when it fails, times out or prints no UTF-8.
    static QCoro::Task<QString> runProcess(QString program, QStringList arguments, Clock& clock,
                                           double timeoutSeconds);

private:
    QCoro::Task<QHash<int, WindowState>> captureByScript(QString bundleID, QList<LiveWindow> windows);
    QCoro::Task<QHash<int, WindowState>> captureByProcesses(QList<LiveWindow> windows);

    std::shared_ptr<ScriptRunner> m_runner;
    std::shared_ptr<LaunchService> m_launch;
    Clock* m_clock;
    WindowProcess m_windowProcess;
    ShellFolders m_shellFolders;
    ProcessRunner m_processes;
};

} // namespace zenspan
