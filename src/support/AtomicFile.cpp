#include "support/AtomicFile.h"

#include "support/ConfinedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zenspan {

AtomicFile::Result AtomicFile::write(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty())
        return {false, QStringLiteral("No file name given.")};
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return {false, QStringLiteral("Could not create the folder %1.").arg(folder)};
    // What is at the name now, not what a link there points to.
    struct stat st {};
    const bool exists = ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return {false, QStringLiteral("%1 is a folder.").arg(path)};
    // The new file takes the place of the name itself: a link there is replaced, never followed,
    // so nothing outside the folder is written. A file that was there keeps its permissions.
    const int mode = exists && S_ISREG(st.st_mode) ? int(st.st_mode & 07777) : 0666;
    errno = 0;
    if (!ConfinedFolder(folder).write(info.fileName(), bytes, mode)) {
        const int why = errno;
        return {false, QStringLiteral("Could not write %1: %2")
                           .arg(path, why ? QString::fromLocal8Bit(std::strerror(why)) : QStringLiteral("failed"))};
    }
    return {true, {}};
}

} // namespace zenspan
