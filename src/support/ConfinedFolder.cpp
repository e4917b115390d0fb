/*
 * Reads, writes, lists and moves files below a base folder by walking to them one descriptor at a
 * time. A path is first split into plain names, then each folder is opened relative to the one
 * before it, and the last step acts on a single name inside the folder that was reached. Because
 * the work hangs on open descriptors and not on full path strings, renaming a folder midway cannot
 * redirect it. Apart from the base itself, no symbolic link is followed. Failures come back as a
 * status, an empty optional, false or an empty list.
 */
#include "support/ConfinedFolder.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zenspan {

namespace {

// Closes a descriptor when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            // The descriptor held so far is closed before the new one is taken over; the
            // self-check above keeps an object from closing its own.
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The plain names of `path`; none when one of them could step out (empty, ".", "..").
std::optional<QList<QByteArray>> names(const QString& path) {
    QList<QByteArray> out;
    // An empty path is valid and yields an empty list, which stands for the base itself.
    if (path.isEmpty())
        return out;
    // Splitting keeps empty parts, so "/a", "a//b" and "a/" each produce one and are rejected,
    // while "a/b" gives two names.
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            part.contains(QChar(u'\0')))
            return std::nullopt;
        out.append(QFile::encodeName(part));
    }
    return out;
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder reached through `parts` below the base, without following a link on the
// way; missing folders are made when `create` is set.
Fd openFolder(const QString& base, const QList<QByteArray>& parts, bool create) {
    // Opened without O_NOFOLLOW, unlike the folders below it, so the base may itself be a link. It
    // is not created when missing, even with `create` set.
    Fd dir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QByteArray& part : parts) {
        if (!dir.ok())
            return dir;
        int fd = ::openat(dir.get(), part.constData(), kDirFlags);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another process may create the folder between the failed
            // open and this call. The open that follows still decides whether a real folder is
            // there.
            if (::mkdirat(dir.get(), part.constData(), 0777) != 0 && errno != EEXIST)
                return Fd();
            fd = ::openat(dir.get(), part.constData(), kDirFlags);
        }
        // The assignment closes the parent, so one folder is held open at a time. A failed open is
        // stored as a descriptor that is not ok, which ends the walk.
        dir = Fd(fd);
    }
    return dir;
}

ConfinedFolder::Stamp stampOf(const struct stat& st) {
    return {qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, quint64(st.st_ino)};
}

// The folder of `path` (opened) and the file's own name in it.
struct Place {
    Fd dir;
    QByteArray name;
};

// For "a/b/c.txt" this opens a/b and returns it with the name "c.txt". An empty path is refused,
// since the base has no name of its own to act on.
std::optional<Place> place(const QString& base, const QString& path, bool create) {
    auto parts = names(path);
    if (!parts || parts->isEmpty())
        return std::nullopt;
    const QByteArray name = parts->takeLast();
    Fd dir = openFolder(base, *parts, create);
    if (!dir.ok())
        return std::nullopt;
    return Place{std::move(dir), name};
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so each pass continues at `done`.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

ConfinedFolder::Read ConfinedFolder::read(const QString& path, qint64 limit) const {
    Read out;
    auto at = place(m_base, path, false);
    // A path with unusable names and a parent folder that cannot be opened are both reported as
    // missing.
    if (!at) {
        out.status = ReadStatus::missing;
        return out;
    }
    // Non-blocking, so that a pipe in the file's place cannot hold the open up.
    Fd file(::openat(at->dir.get(), at->name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.ok()) {
        // O_NOFOLLOW makes the open fail with ELOOP when the name is a symbolic link, hence the
        // separate status.
        out.status = errno == ENOENT ? ReadStatus::missing : errno == ELOOP ? ReadStatus::refused : ReadStatus::failed;
        return out;
    }
    struct stat st {};
    // Asked of the open descriptor, not of the name, so type and size belong to the very file that
    // is read below.
    if (::fstat(file.get(), &st) != 0) {
        out.status = ReadStatus::failed;
        return out;
    }
    // Set before the checks that follow, so a refused or too large file also carries its stamp.
    out.stamp = stampOf(st);
    if (!S_ISREG(st.st_mode)) {
        out.status = ReadStatus::refused;
        return out;
    }
    if (st.st_size > limit) {
        out.status = ReadStatus::tooLarge;
        return out;
    }
    // The file may grow while it is read: never past the limit.
    out.bytes.resize(qsizetype(st.st_size) + 1); // one more, to see the end at once
    // A file of 100 bytes gets a buffer of 101: one read fills 100 and the next returns 0. If it
    // keeps growing and the limit is 10000, the buffer goes from 101 to 4096, 8192 and finally
    // 10001.
    qint64 done = 0;
    for (;;) {
        if (done == out.bytes.size()) {
            // The one byte past the limit is enough to prove the file too large, so reading stops
            // there.
            if (done >= limit + 1)
                break;
            out.bytes.resize(qsizetype(std::min<qint64>(limit + 1, std::max<qint64>(done * 2, 4096))));
        }
        const ssize_t n = ::read(file.get(), out.bytes.data() + done, size_t(out.bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            out.status = ReadStatus::failed;
            out.bytes.clear();
            return out;
        }
        if (n == 0)
            break;
        done += n;
    }
    out.bytes.truncate(qsizetype(done));
    if (done > limit) {
        out.status = ReadStatus::tooLarge;
        out.bytes.clear();
        return out;
    }
    out.status = ReadStatus::ok;
    return out;
}

std::optional<ConfinedFolder::Stamp> ConfinedFolder::stamp(const QString& path) const {
    auto at = place(m_base, path, false);
    if (!at)
        return std::nullopt;
    struct stat st {};
    if (::fstatat(at->dir.get(), at->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stampOf(st);
}

bool ConfinedFolder::write(const QString& path, const QByteArray& bytes, int mode) const {
    auto at = place(m_base, path, true);
    if (!at)
        return false;
    // Under a name that readers of the folder ignore (it starts with a dot).
    QByteArray temp;
    Fd file;
    for (int attempt = 0; attempt < 16 && !file.ok(); ++attempt) {
        // For "notes.json" the name is ".notes.json.tmp-" and a random number in base 36. O_EXCL
        // below makes the open fail if that name exists, and only then is another one tried.
        temp = "." + at->name + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        file = Fd(::openat(at->dir.get(), temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode_t(mode)));
        if (!file.ok() && errno != EEXIST)
            return false;
    }
    if (!file.ok())
        return false;
    // Synced before the rename, so that after a crash the final name does not point to contents
    // that never reached the disk.
    const bool written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    file.reset();
    // Until the rename succeeds, the file already at the name is untouched, and a failure removes
    // only the temporary one. The rename puts a new file in place, so the old file's permissions
    // are not carried over.
    if (!written || ::renameat(at->dir.get(), temp.constData(), at->dir.get(), at->name.constData()) != 0) {
        ::unlinkat(at->dir.get(), temp.constData(), 0);
        return false;
    }
    // The rename is durable once the folder's entry is on disk too; best effort.
    ::fsync(at->dir.get());
    return true;
}

bool ConfinedFolder::remove(const QString& path) const {
    auto at = place(m_base, path, false);
    if (!at)
        return false;
    struct stat st {};
    if (::fstatat(at->dir.get(), at->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlinkat(at->dir.get(), at->name.constData(), 0) == 0;
}

std::optional<QString> ConfinedFolder::moveFolderAside(const QString& path) const {
    auto at = place(m_base, path, false);
    if (!at)
        return std::nullopt;
    struct stat st {};
    if (::fstatat(at->dir.get(), at->name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray aside = at->name + ".moved-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        // RENAME_NOREPLACE fails with EEXIST instead of replacing something already under the new
        // name; the loop then draws another number.
        if (::renameat2(at->dir.get(), at->name.constData(), at->dir.get(), aside.constData(), RENAME_NOREPLACE) == 0)
            return QFile::decodeName(aside);
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

bool ConfinedFolder::makeFolders(const QString& path) const {
    auto parts = names(path);
    // An empty path succeeds when the base can be opened.
    return parts && openFolder(m_base, *parts, true).ok();
}

QStringList ConfinedFolder::list(const QString& path, Kind kind) const {
    QStringList out;
    auto parts = names(path);
    if (!parts)
        return out;
    Fd dir = openFolder(m_base, *parts, false);
    if (!dir.ok())
        return out;
    // closedir() closes the descriptor its stream was given, so the stream gets a duplicate and
    // `dir` stays usable for fstatat().
    const int listed = ::dup(dir.get());
    if (listed < 0)
        return out;
    DIR* stream = ::fdopendir(listed);
    // When fdopendir() fails it has not taken the descriptor over, so it must be closed here.
    if (!stream) {
        ::close(listed);
        return out;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // An entry that vanished after it was listed is skipped. Links are examined themselves, so
        // a link to a folder counts among the others.
        if (::fstatat(dir.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool regular = S_ISREG(st.st_mode);
        const bool folder = S_ISDIR(st.st_mode);
        if (kind == Kind::files ? regular : kind == Kind::folders ? folder : !regular && !folder)
            out.append(QFile::decodeName(name));
    }
    ::closedir(stream);
    return out;
}

} // namespace zenspan
