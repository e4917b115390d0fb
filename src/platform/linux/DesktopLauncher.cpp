#include "platform/linux/DesktopLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <atomic>

namespace zenspan {

namespace {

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
        if (!program.contains(u'/')) {
            program = QStandardPaths::findExecutable(program, env.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts));
            if (program.isEmpty()) {
                result.error = QStringLiteral("%1 was not found.").arg(argv.first());
                return result;
            }
        }
        QProcess process;
        process.setProgram(program);
        process.setArguments(argv.mid(1));
        process.setProcessEnvironment(env);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        if (!workingDirectory.isEmpty() && QFileInfo(workingDirectory).isDir())
            process.setWorkingDirectory(workingDirectory);
        else if (!entry.workingDirectory.isEmpty() && QFileInfo(entry.workingDirectory).isDir())
            process.setWorkingDirectory(entry.workingDirectory);
        else
            // As a desktop's own launcher does: a terminal started without a folder opens in
            // the home folder, not in the one Zenspan happens to run in.
            process.setWorkingDirectory(QDir::homePath());
        qint64 pid = 0;
        // startDetached forks twice and calls setsid(): the process runs in its own session.
        if (!process.startDetached(&pid)) {
            result.error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
            return result;
        }
        result.pids.append(pid);
    }
    return result;
}

} // namespace zenspan
