#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace zenspan {

// File work inside a folder that other programs can write too (a replicated folder, the
// shared run-time folder): nothing below the base ever leads outside it. Every path is a
// list of plain names under the base; each folder on the way is opened without following a
// symbolic link, and only regular files are read. Writes go to a temporary file in the same
// folder that is then renamed over the name, so a link in the file's place is replaced, never
// followed. The base itself is the user's choice and is taken as it is.
class ConfinedFolder {
public:
    explicit ConfinedFolder(QString base) : m_base(std::move(base)) {}
    const QString& base() const { return m_base; }

    // What a file's identity looked like when it was read: a different one is another file.
    struct Stamp {
        qint64 size = 0;
        qint64 modifiedNs = 0;
        quint64 inode = 0;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    enum class ReadStatus { ok, missing, refused, tooLarge, failed };
    struct Read {
        ReadStatus status = ReadStatus::failed;
        QByteArray bytes;
        Stamp stamp;
    };

    // The whole file at `path`, at most `limit` bytes: a larger file is refused by its size
    // before anything is read. A link, a folder, a pipe or a device in its place is refused.
    Read read(const QString& path, qint64 limit) const;
    // The stamp of the regular file at `path`, or none.
    std::optional<Stamp> stamp(const QString& path) const;
    // Writes `bytes` as `path`, creating missing folders below the base. `mode` is for a new
    // file (the process's umask applies).
    bool write(const QString& path, const QByteArray& bytes, int mode = 0666) const;
    // Removes the regular file at `path`; anything else there is left alone.
    bool remove(const QString& path) const;
    // Renames a real folder at `path` (never a link) to a new name beside it, "<name>.moved-<random>",
    // so that a file can be written in its place without losing what it holds. The new name, or
    // none when no folder is there or it could not be moved.
    std::optional<QString> moveFolderAside(const QString& path) const;
    // Creates the folders of `path` below the base that are missing.
    bool makeFolders(const QString& path) const;
    enum class Kind { files, folders, others };
    // The names in the folder `path` that are regular files, real folders, or anything else
    // (links, pipes, devices, sockets).
    QStringList list(const QString& path, Kind kind) const;

private:
    QString m_base;
};

} // namespace zenspan
