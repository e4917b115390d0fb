/*
 * Answers questions about processes from the files and links below a root folder laid out like
 * /proc. Most queries go through readFile, which returns empty bytes for a file it cannot open,
 * and turn that into no value or an empty result. A process can end between two reads, so each
 * step allows for its files being gone. The boot time is kept after the first successful read,
 * since startTime needs it for each process. Child processes can be found from the kernel's own
 * lists or by collecting the parent of each process.
 */
#include "platform/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace zenspan {

namespace {

QString pidFolder(const QString& root, qint32 pid) { return root + u'/' + QString::number(pid); }

// Milliseconds since the epoch at which the system booted, from /proc/stat's btime.
std::optional<qint64> bootTimeMs(const QString& root) {
    QFile file(root + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file reports size 0, so the read is given a fixed bound of 1 MiB.
    const QByteArray all = file.read(1 << 20);
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith("btime ")) {
            bool ok = false;
            // Six characters are skipped, the length of "btime ". A line "btime 1700000000" gives
            // 1700000000 seconds, returned as 1700000000000 ms.
            const qint64 seconds = line.mid(6).trimmed().toLongLong(&ok);
            if (ok)
                return seconds * 1000;
        }
    }
    return std::nullopt;
}

// A whole file under /proc, up to `limit` bytes; none when it cannot be opened. Plain open, read
// and close: these files report size 0 and are read until the end, and a capture reads many of
// them, so nothing more is asked of the kernel.
std::optional<QByteArray> readProcFile(const QString& path, qint64 limit) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[4096];
    while (data.size() < limit) {
        // Asks for no more than is left up to the limit: with a limit of 256 the first request is
        // for 256 bytes, not 4096.
        const ssize_t n = ::read(fd, buffer, size_t(std::min<qint64>(qint64(sizeof buffer), limit - data.size())));
        // A signal interrupted the read before it delivered anything, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file and a read error both stop here, and the bytes read so far are
        // returned.
        if (n <= 0)
            break;
        data.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return data;
}

} // namespace

ProcFs::ProcFs(QString root) : m_root(std::move(root)) {}

// A missing file, an unreadable one and an empty one look the same to the caller.
QByteArray ProcFs::readFile(qint32 pid, const char* name, qint64 limit) const {
    if (pid <= 0)
        return {};
    return readProcFile(pidFolder(m_root, pid) + u'/' + QLatin1String(name), limit).value_or(QByteArray());
}

bool ProcFs::exists(qint32 pid) const {
    return pid > 0 && QFileInfo::exists(pidFolder(m_root, pid));
}

std::optional<QString> ProcFs::processName(qint32 pid) const {
    QByteArray comm = readFile(pid, "comm", 256);
    if (comm.isEmpty())
        return std::nullopt;
    // The kernel ends comm with a newline that is not part of the name.
    if (comm.endsWith('\n'))
        comm.chop(1);
    return QString::fromUtf8(comm);
}

QStringList ProcFs::commandLine(qint32 pid) const {
    QByteArray raw = readFile(pid, "cmdline", 1 << 20);
    // Each argument ends in a NUL. Removing just the last one keeps empty arguments: "a\0\0b\0"
    // gives "a", "" and "b".
    if (raw.endsWith('\0'))
        raw.chop(1);
    // Kernel threads have an empty command line; splitting it would give one empty argument
    // instead of none.
    if (raw.isEmpty())
        return {};
    QStringList out;
    for (const QByteArray& arg : raw.split('\0'))
        out.append(QString::fromLocal8Bit(arg));
    return out;
}

std::optional<QString> ProcFs::executablePath(qint32 pid) const {
    if (pid <= 0)
        return std::nullopt;
    const QString target = QFileInfo(pidFolder(m_root, pid) + QStringLiteral("/exe")).symLinkTarget();
    // The target is empty when the link is missing or may not be read, as can happen with another
    // user's process.
    if (target.isEmpty())
        return std::nullopt;
    return target;
}

std::optional<QByteArray> ProcFs::environmentValue(qint32 pid, QByteArrayView name) const {
    if (name.isEmpty())
        return std::nullopt;
    // This is the environment the process was started with; variables it sets later generally do
    // not show up here.
    const QByteArray raw = readFile(pid, "environ", 4 << 20);
    qsizetype start = 0;
    while (start < raw.size()) {
        qsizetype end = raw.indexOf('\0', start);
        // The last entry may lack its NUL, for instance when the read stopped at the limit.
        if (end < 0)
            end = raw.size();
        const QByteArrayView entry(raw.constData() + start, end - start);
        // The size test comes first so that at() stays in range. For the name "PATH", "PATH=/bin"
        // gives "/bin", "PATHEXT=x" fails because 'E' follows the name, and "PATH=" gives an empty
        // value, not none.
        if (entry.size() > name.size() && entry.startsWith(name) && entry.at(name.size()) == '=')
            return entry.sliced(name.size() + 1).toByteArray();
        start = end + 1;
    }
    return std::nullopt;
}

// The command name may itself hold spaces and parentheses, so the split starts after the last ')'.
// "7 (a) b) S 1 7" gives "S", "1", "7": the state is at index 0, the parent at index 1, and field
// n of the line at index n - 3.
std::optional<QList<QByteArray>> ProcFs::statFields(const QByteArray& statLine) {
    const qsizetype close = statLine.lastIndexOf(')');
    if (close < 0 || close + 2 > statLine.size())
        return std::nullopt;
    return statLine.mid(close + 2).trimmed().split(' ');
}

std::optional<QString> ProcFs::workingDirectory(qint32 pid) const {
    if (pid <= 0)
        return std::nullopt;
    const QString link = pidFolder(m_root, pid) + QStringLiteral("/cwd");
    const QByteArray target = QFile::encodeName(link);
    char buffer[4096];
    const ssize_t n = ::readlink(target.constData(), buffer, sizeof buffer);
    // readlink does not report truncation, so a full buffer is treated as a path that may have
    // been cut off.
    if (n <= 0 || n >= ssize_t(sizeof buffer))
        return std::nullopt;
    const QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // The kernel marks a folder that no longer exists.
    if (!path.startsWith(u'/') || path.endsWith(QStringLiteral(" (deleted)")))
        return std::nullopt;
    return path;
}

QList<qint32> ProcFs::processIdentifiers() const {
    QList<qint32> pids;
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        // The root also holds folders that are not processes, such as "sys"; their names are not
        // numbers and drop out.
        const qint32 pid = name.toInt(&ok);
        if (ok && pid > 0)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<qint32> ProcFs::parentPid(qint32 pid) const {
    const auto fields = statFields(readFile(pid, "stat", 4096));
    // A pid that is not positive or a process that has ended gives an empty line, which ends up
    // here without fields.
    if (!fields || fields->size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint32 ppid = fields->at(1).toInt(&ok);
    return ok ? std::optional<qint32>(ppid) : std::nullopt;
}

// No value means the kernel offers no child lists or the pid is not positive; an empty list means
// that no children were found. Children are listed under the thread that created them, so all
// threads have to be visited.
std::optional<QList<qint32>> ProcFs::childPids(qint32 pid) const {
    if (pid <= 0)
        return std::nullopt;
    const QString tasks = pidFolder(m_root, pid) + QStringLiteral("/task");
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QList<qint32> children;
    // A process that is gone has no children.
    if (threads.isEmpty())
        return children;
    for (const QString& thread : threads) {
        const QString path = tasks + u'/' + thread + QStringLiteral("/children");
        const std::optional<QByteArray> list = readProcFile(path, 1 << 20);
        // Only the main thread, whose id equals the pid, can decide that the lists are
        // unsupported; any other thread without one is skipped.
        if (!list) {
            // No such list at all (an older kernel); a thread that just ended has none either.
            if (!QFileInfo::exists(path) && thread == QString::number(pid))
                return std::nullopt;
            continue;
        }
        // The list ends in a space, so "12 15 " splits into "12", "15" and an empty word, which
        // fails to parse and is left out.
        for (const QByteArray& word : list->split(' ')) {
            bool ok = false;
            const qint32 child = word.trimmed().toInt(&ok);
            if (ok && child > 0)
                children.append(child);
        }
    }
    // std::unique removes only neighbouring repeats, so the list has to be sorted first.
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

// Reads one stat file for each process. One that ends during the walk has no readable parent and
// is left out; processes whose parent is given as 0 are collected under key 0.
QHash<qint32, QList<qint32>> ProcFs::childrenByParent() const {
    QHash<qint32, QList<qint32>> children;
    // Ascending process ids give each list in ascending order.
    for (const qint32 pid : processIdentifiers()) {
        if (const auto parent = parentPid(pid))
            children[*parent].append(pid);
    }
    return children;
}

QDateTime ProcFs::startTime(qint32 pid) const {
    // Field 22 (starttime) is the index 19 after the command name, in clock ticks since boot.
    const auto fields = statFields(readFile(pid, "stat", 4096));
    if (!fields || fields->size() < 20)
        return {};
    bool ok = false;
    const qint64 ticks = fields->at(19).toLongLong(&ok);
    const long hz = ::sysconf(_SC_CLK_TCK);
    // A failed read leaves the member empty, so the next call tries again.
    if (!m_bootTimeMs)
        m_bootTimeMs = bootTimeMs(m_root);
    const auto boot = m_bootTimeMs;
    if (!ok || hz <= 0 || !boot)
        return {};
    // Multiplying before dividing keeps the fraction of a second: 12345 ticks at 100 per second
    // give 123450 ms after boot, while dividing first would give 123000.
    return QDateTime::fromMSecsSinceEpoch(*boot + ticks * 1000 / hz, Qt::UTC);
}

} // namespace zenspan
