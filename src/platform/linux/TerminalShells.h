#pragma once

#include "platform/linux/ProcFs.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zenspan {

// The shells a terminal window runs, read from /proc: the shell children of the process that
// owns the window, each with the folder it works in.
namespace TerminalShells {

// "zsh", "bash", "fish", "sh", "tcsh", "csh", "ksh", "nu", "elvish", "xonsh".
const QStringList& shellNames();
// A process command names a shell: trimmed, one leading "-" (a login shell) removed, its last
// path component is one of the shell names (exact comparison).
bool isShellCommand(const QString& command);
// The folders of the shells that are direct children of `ownerPid`, in process-id order (as a
// rule the order in which a terminal opened its tabs). A shell whose folder cannot be read is
// left out.
QStringList shellFolders(const ProcFs& proc, qint32 ownerPid);
// The same for several processes at once, by process id (every one of `ownerPids` present). Each
// owner's children come from the kernel's child lists; where the kernel keeps none, the process
// table is read once for all of them.
QHash<qint32, QStringList> shellFolders(const ProcFs& proc, const QList<qint32>& ownerPids);

} // namespace TerminalShells

} // namespace zenspan
