/*
 * Collects the working folders of the shells that run directly under given processes. Child ids
 * come from ProcFs, each child is tested by its process name and then by its first argument, and
 * the folders found are stored under the owner's id. The single-owner form passes a one-element
 * list to the other and takes out its entry.
 */
#include "platform/linux/TerminalShells.h"

#include <QHash>

namespace zenspan::TerminalShells {

const QStringList& shellNames() {
    static const QStringList names{QStringLiteral("zsh"), QStringLiteral("bash"), QStringLiteral("fish"),
                                   QStringLiteral("sh"),  QStringLiteral("tcsh"), QStringLiteral("csh"),
                                   QStringLiteral("ksh"), QStringLiteral("nu"),   QStringLiteral("elvish"),
                                   QStringLiteral("xonsh")};
    return names;
}

bool isShellCommand(const QString& command) {
    QString name = command.trimmed();
    if (name.startsWith(u'-'))
        name.remove(0, 1);
    // "-zsh" ends as "zsh" and "/usr/bin/fish" as "fish", but "bash -l" stays whole and matches
    // nothing.
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0)
        name = name.mid(slash + 1);
    return shellNames().contains(name);
}

namespace {

bool isShell(const ProcFs& proc, qint32 pid) {
    // A name that cannot be read becomes empty text, which matches no shell, so the arguments
    // decide.
    if (isShellCommand(proc.processName(pid).value_or(QString())))
        return true;
    const QStringList argv = proc.commandLine(pid);
    return !argv.isEmpty() && isShellCommand(argv.first());
}

} // namespace

QStringList shellFolders(const ProcFs& proc, qint32 ownerPid) {
    return shellFolders(proc, QList<qint32>{ownerPid}).value(ownerPid);
}

QHash<qint32, QStringList> shellFolders(const ProcFs& proc, const QList<qint32>& ownerPids) {
    QHash<qint32, QStringList> result;
    std::optional<QHash<qint32, QList<qint32>>> table;
    for (const qint32 owner : ownerPids) {
        // Inserted before the check below, so an id of 0 or less still gets an empty list.
        QStringList& folders = result[owner];
        if (owner <= 0)
            continue;
        std::optional<QList<qint32>> children = proc.childPids(owner);
        if (!children) {
            if (!table)
                table = proc.childrenByParent();
            children = table->value(owner);
        }
        for (const qint32 pid : *children) {
            if (!isShell(proc, pid))
                continue;
            if (const auto folder = proc.workingDirectory(pid))
                folders.append(*folder);
        }
    }
    return result;
}

} // namespace zenspan::TerminalShells
