#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zenspan::testkit {

// A test's own desktop entries, written under XDG_DATA_HOME/applications, with XDG_DATA_DIRS
// set to a folder of the test's own, followed by the installed applications' folders when
// they are to take part. Entries written are removed and XDG_DATA_DIRS put back when it goes.
class TestEntries {
public:
    enum class Installed { leftOut, listed };

    explicit TestEntries(Installed installed);
    ~TestEntries();
    TestEntries(const TestEntries&) = delete;
    TestEntries& operator=(const TestEntries&) = delete;

    // The test's own data folder, first on XDG_DATA_DIRS.
    QString systemFolder() const { return m_system.path(); }
    static QString pathOf(const QString& id);
    // Writes the application entry `id` with `body` below its group and type lines; whether
    // it was written.
    bool write(const QString& id, const QString& body);
    const QStringList& written() const { return m_written; }

private:
    QTemporaryDir m_system;
    QByteArray m_oldDirs;
    QStringList m_written;
};

} // namespace zenspan::testkit
