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
    const qsizetype slash = name.lastIndexOf(u'/');
    if (slash >= 0)
        name = name.mid(slash + 1);
    return shellNames().contains(name);
}

QStringList shellFolders(const ProcFs& proc, qint32 ownerPid) {
    QStringList folders;
    if (ownerPid <= 0)
        return folders;
    for (const qint32 pid : proc.processIdentifiers()) {
        if (proc.parentPid(pid) != ownerPid)
            continue;
        const QStringList argv = proc.commandLine(pid);
        const bool shell = isShellCommand(proc.processName(pid).value_or(QString()))
                           || (!argv.isEmpty() && isShellCommand(argv.first()));
        if (!shell)
            continue;
        if (const auto folder = proc.workingDirectory(pid))
            folders.append(*folder);
    }
    return folders;
}

} // namespace zenspan::TerminalShells
