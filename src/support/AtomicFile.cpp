#include "support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

namespace zenspan {

namespace {

// The rename is only durable once the folder's entry is on disk too. Best effort: a failure
// here does not undo a write that has already replaced the file.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

AtomicFile::Result AtomicFile::write(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty())
        return {false, QStringLiteral("No file name given.")};
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return {false, QStringLiteral("Could not create the folder %1.").arg(folder)};
    if (info.isDir())
        return {false, QStringLiteral("%1 is a folder.").arg(path)};

    QSaveFile file(path);
    // Never fall back to writing the target in place: that is exactly the torn write we avoid.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return {false, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return {false, QStringLiteral("Could not write %1: %2").arg(path, why)};
    }
    if (!file.commit())
        return {false, QStringLiteral("Could not write %1: %2").arg(path, file.errorString())};
    syncFolder(folder);
    return {true, {}};
}

} // namespace zenspan
