/*
 * Puts a test's own desktop entries where XDG lookups find them, by changing the process
 * environment for as long as the object lives. The old XDG_DATA_DIRS is saved before the
 * constructor replaces it.
 */
#include "common/TestEntries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zenspan::testkit {

TestEntries::TestEntries(Installed installed) : m_oldDirs(qgetenv("XDG_DATA_DIRS")) {
    QString dirs = m_system.path();
    if (installed == Installed::listed)
        dirs += QStringLiteral(":/usr/local/share:/usr/share");
    qputenv("XDG_DATA_DIRS", dirs.toUtf8());
}

TestEntries::~TestEntries() {
    // Paths are worked out again here, so XDG_DATA_HOME must not have changed since the writes.
    for (const QString& id : std::as_const(m_written))
        QFile::remove(pathOf(id));
    qputenv("XDG_DATA_DIRS", m_oldDirs);
}

QString TestEntries::pathOf(const QString& id) {
    return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
}

bool TestEntries::write(const QString& id, const QString& body) {
    QDir().mkpath(QFileInfo(pathOf(id)).absolutePath());
    QFile f(pathOf(id));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Noted before writing, so a half-written file is removed too; rewriting an id keeps one note.
    if (!m_written.contains(id))
        m_written.append(id);
    return f.write(("[Desktop Entry]\nType=Application\n" + body).toUtf8()) >= 0;
}

} // namespace zenspan::testkit
