#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// Reads what the kernel tells about a process from /proc, directly (no child process). Every
// read returns none or an empty value when the process is gone or not ours to read.
// `root` is the proc folder ("/proc"); tests point it at a folder of their own.
class ProcFs {
public:
    explicit ProcFs(QString root = QStringLiteral("/proc"));

    // The process exists (its folder is there).
    bool exists(qint32 pid) const;
    // The kernel's short process name (comm), for example "xterm".
    std::optional<QString> processName(qint32 pid) const;
    // The command line, one element per argument; empty for kernel threads and zombies.
    QStringList commandLine(qint32 pid) const;
    // The executable the process runs (the target of exe); none when not readable.
    std::optional<QString> executablePath(qint32 pid) const;
    // The value of one variable in the environment the process started with; none when it is
    // not set or the environment cannot be read.
    std::optional<QByteArray> environmentValue(qint32 pid, QByteArrayView name) const;
    // The folder the process works in (the target of cwd); none when not readable or when the
    // folder was deleted.
    std::optional<QString> workingDirectory(qint32 pid) const;
    // Every process id listed, ascending.
    QList<qint32> processIdentifiers() const;
    // The parent process id; none when unknown.
    std::optional<qint32> parentPid(qint32 pid) const;
    // The children of a process, ascending, from the kernel's lists of each of its threads'
    // children (one small read per thread, no scan of the table); empty when the process is
    // gone, none when the kernel keeps no such lists.
    std::optional<QList<qint32>> childPids(qint32 pid) const;
    // Every listed process's children, ascending, by parent: the whole table read once.
    QHash<qint32, QList<qint32>> childrenByParent() const;
    // When the process started (UTC, millisecond precision); invalid when unknown.
    QDateTime startTime(qint32 pid) const;

    // The fields of a stat line after the command name: field 3 (state) is index 0.
    // The command name may contain spaces and parentheses, so it is cut at the last ")".
    static std::optional<QList<QByteArray>> statFields(const QByteArray& statLine);

private:
    QByteArray readFile(qint32 pid, const char* name, qint64 limit) const;
    QString m_root;
    mutable std::optional<qint64> m_bootTimeMs;
};

} // namespace zenspan
