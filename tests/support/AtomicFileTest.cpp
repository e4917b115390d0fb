/*
 * Checks in a temporary folder that AtomicFile::write either puts the whole new content in place
 * or reports an error. The tests write, then look at the disk itself: the content, the
 * neighbouring files, the link targets and the permissions. The result converts to bool and
 * carries an error text, which is empty on success.
 */
#include "support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so it cannot pass
// for a file that was written empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(AtomicFile, WritesCreatingFoldersAndReplacesWholeFiles) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Zenspan/Sync/ledger.json";
    // Neither Zenspan nor Sync exists yet, so the write has to create both folders.
    auto first = AtomicFile::write(path, "{\"a\":1,\"long\":\"xxxxxxxxxxxx\"}");
    ASSERT_TRUE(first) << first.error.toStdString();
    EXPECT_TRUE(first.error.isEmpty());
    EXPECT_EQ(readAll(path), "{\"a\":1,\"long\":\"xxxxxxxxxxxx\"}");
    ASSERT_TRUE(AtomicFile::write(path, "{}"));
    EXPECT_EQ(readAll(path), "{}") << "no tail of the longer old content";
    // Empty content is a valid write: the file remains, with no bytes in it.
    ASSERT_TRUE(AtomicFile::write(path, QByteArray()));
    EXPECT_EQ(readAll(path), "");
    // No temporary files are left beside the target.
    EXPECT_EQ(QDir(dir.path() + "/Zenspan/Sync").entryList(QDir::Files | QDir::Hidden), QStringList{"ledger.json"});
}

// A link at the file's name (to a file elsewhere, to nothing, to a folder) is replaced by the new
// file: what it points to is never written.
TEST(AtomicFile, ALinkInTheFilesPlaceIsReplacedNeverFollowed) {
    QTemporaryDir dir;
    const QString elsewhere = dir.path() + "/elsewhere.txt";
    QDir().mkpath(dir.path() + "/elsewhere-folder");
    ASSERT_TRUE(AtomicFile::write(elsewhere, "theirs"));
    // The same path is used in each round, and what all three links point to is checked every
    // time.
    for (const QString& target : {elsewhere, dir.path() + "/nothing-here", dir.path() + "/elsewhere-folder"}) {
        SCOPED_TRACE(target.toStdString());
        const QString path = dir.path() + "/data/record.json";
        QDir().mkpath(dir.path() + "/data");
        // Clears the file that the round before left, since QFile::link does not replace an
        // existing name.
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(target, path));
        auto written = AtomicFile::write(path, "ours");
        EXPECT_TRUE(written) << written.error.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(readAll(path), "ours");
        EXPECT_EQ(readAll(elsewhere), "theirs");
        // Following the dangling link would have created this file.
        EXPECT_FALSE(QFile::exists(dir.path() + "/nothing-here"));
        EXPECT_TRUE(QDir(dir.path() + "/elsewhere-folder").isEmpty());
    }
    // A file that was there keeps its permissions.
    const QString own = dir.path() + "/data/private.json";
    ASSERT_TRUE(AtomicFile::write(own, "a"));
    // Narrower than the usual permissions of a new file, so the replacement must take them over
    // from the old one.
    ASSERT_TRUE(QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(AtomicFile::write(own, "b"));
    // The mask keeps the bits of owner, group and others. It leaves out Qt's separate user bits,
    // which describe the current user and would spoil the comparison.
    EXPECT_EQ(QFile::permissions(own) & 0x7077, QFile::ReadOwner | QFile::WriteOwner) << "owner, group and others";
}

TEST(AtomicFile, FailuresAreReportedAndLeaveTheOldContent) {
    QTemporaryDir dir;
    const QString folderTarget = dir.path() + "/folder";
    QDir().mkpath(folderTarget);
    auto onFolder = AtomicFile::write(folderTarget, "x");
    EXPECT_FALSE(onFolder);
    EXPECT_FALSE(onFolder.error.isEmpty());

    // An ordinary file where the next path needs a folder.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto underFile = AtomicFile::write(dir.path() + "/file/child.json", "x");
    EXPECT_FALSE(underFile) << "a parent that is a file cannot become a folder";
    EXPECT_FALSE(underFile.error.isEmpty());

    EXPECT_FALSE(AtomicFile::write("", "x"));

    const QString locked = dir.path() + "/locked";
    QDir().mkpath(locked);
    ASSERT_TRUE(AtomicFile::write(locked + "/state.json", "old"));
    // Without write permission on the folder no file can be created or renamed in it. The old file
    // itself stays writable, so a write in place would have gone through; the test expects a
    // refusal instead.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    auto denied = AtomicFile::write(locked + "/state.json", "new");
    // Given back at once, so that the temporary folder can be removed at the end.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (::geteuid() != 0) { // root ignores folder permissions
        EXPECT_FALSE(denied);
        EXPECT_EQ(readAll(locked + "/state.json"), "old");
    }
}

} // namespace
