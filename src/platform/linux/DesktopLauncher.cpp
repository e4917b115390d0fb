#include "platform/linux/DesktopLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

namespace zenspan {

namespace {

std::mutex& exitsMutex() {
    static std::mutex m;
    return m;
}
QHash<qint64, int>& exits() {
    static QHash<qint64, int> h;
    return h;
}

// Waits for the child `pid` on a thread of its own and records how it ended.
void watchExit(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        if (r != pid)
            return;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const std::lock_guard lock(exitsMutex());
        exits().insert(pid, code);
    }).detach();
}

// Starts `program` in a new session, standard streams on /dev/null, in `folder` when given.
// The child's id, or none with `error` set.
std::optional<pid_t> spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                           const QString& folder, QString& error) {
    std::vector<QByteArray> argStore{QFile::encodeName(program)};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& e : env.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(folder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argStore.front().constData(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        error = QString::fromLocal8Bit(::strerror(failed));
        return std::nullopt;
    }
    watchExit(pid);
    return pid;
}

QProcessEnvironment launchEnvironment(const DesktopEntry& entry, bool activates) {
    static std::atomic<quint64> sequence{0};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), entry.path);
    // Ours would name this process, not the started one; leaving it out tells the started
    // process's own children apart by the process tree instead.
    env.remove(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE_PID"));
    env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    if (!activates) {
        // "_TIME0": the user did not ask for this window at any time, so it takes no focus.
        env.insert(QStringLiteral("DESKTOP_STARTUP_ID"),
                   QStringLiteral("zenspan-%1-%2_TIME0")
                       .arg(QCoreApplication::applicationPid())
                       .arg(++sequence));
    }
    return env;
}

} // namespace

DesktopEntry DesktopLauncher::forNewWindow(const DesktopEntry& entry, QStringList& extraArguments) {
    DesktopEntry started = entry;
    if (!entry.newWindowExec.isEmpty()) {
        started.exec = entry.newWindowExec;
        return started;
    }
    // Applications that open a second start in a tab of their first window unless told
    // otherwise. Keep this short.
    static const QHash<QString, QStringList> arguments = {
        {QStringLiteral("org.xfce.mousepad"), {QStringLiteral("--opening-mode=window")}},
    };
    extraArguments += arguments.value(entry.bundleIdentifier());
    return started;
}

DesktopLauncher::Result DesktopLauncher::launch(const DesktopEntry& entry, const QList<QUrl>& items,
                                                const QStringList& extraArguments, bool activates,
                                                const QString& workingDirectory) {
    Result result;
    if (!entry.isApplication()) {
        result.error = QStringLiteral("%1 is not an application.").arg(entry.id);
        return result;
    }
    const DesktopExec exec = DesktopExecExpander::expand(entry, items, extraArguments);
    if (!exec.ok()) {
        result.error = exec.error;
        return result;
    }
    const QProcessEnvironment env = launchEnvironment(entry, activates);
    for (const QStringList& argv : exec.commandLines) {
        QString program = argv.first();
        // A path to the program is taken only whole: a relative one would run from wherever
        // Zenspan happens to be.
        if (program.contains(u'/') && !QDir::isAbsolutePath(program)) {
            result.error = QStringLiteral("%1 can't be started: its program \u201c%2\u201d is not a full path.")
                               .arg(entry.id, program);
            return result;
        }
        if (!program.contains(u'/')) {
            program = QStandardPaths::findExecutable(program, env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
            if (program.isEmpty()) {
                result.error = QStringLiteral("%1 was not found.").arg(argv.first());
                return result;
            }
        }
        QString folder;
        if (!workingDirectory.isEmpty() && QFileInfo(workingDirectory).isDir())
            folder = workingDirectory;
        else if (!entry.workingDirectory.isEmpty() && QFileInfo(entry.workingDirectory).isDir())
            folder = entry.workingDirectory;
        else
            // As a desktop's own launcher does: a program started without a folder opens in
            // the home folder, not in the one Zenspan happens to run in.
            folder = QDir::homePath();
        QString error;
        const std::optional<pid_t> pid = spawn(program, argv.mid(1), env, folder, error);
        if (!pid) {
            result.error = QStringLiteral("%1 could not be started: %2").arg(program, error);
            return result;
        }
        result.pids.append(*pid);
    }
    return result;
}

std::optional<int> DesktopLauncher::exitStatus(qint64 pid) {
    const std::lock_guard lock(exitsMutex());
    const auto found = exits().constFind(pid);
    if (found == exits().cend())
        return std::nullopt;
    return *found;
}

} // namespace zenspan
