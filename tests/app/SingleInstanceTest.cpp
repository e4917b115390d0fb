// The lock of the single running Zenspan: a lock file that can't show a running Zenspan as its
// holder never blocks a start.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zenspan;

namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test. The file is flushed and closed when it goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(SingleInstance, ALockThatNamesNoRunningZenspanIsTakenOver) {
    QProcess other; // a running program that is not Zenspan
    // Sleeps long enough to stay alive through the cases below, since one of them needs its
    // process ID to be in use.
    other.start("sleep", {"60"});
    ASSERT_TRUE(other.waitForStarted(5000));
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // make puts a stale lock, or something else in its place, at the given path.
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    // The well-formed locks hold a process ID, a program name and a host name, one per line.
    // "another program" has a live process with the wrong name; "a process gone" has the right
    // name but no process.
    const QList<Case> cases = {
        {"empty", [](const QString& p) { write(p, {}); }},
        {"garbage", [](const QString& p) { write(p, "\x01\xffnot a lock\n\n\n"); }},
        {"unreadable",
         [](const QString& p) {
             // The content names this very test process, which is alive, so only the missing
             // permissions keep it from showing a holder.
             write(p, QByteArray::number(QCoreApplication::applicationPid()) + "\n"
                          + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + "\n");
             QFile::setPermissions(p, {});
         }},
        {"a folder",
         [](const QString& p) {
             QDir().mkpath(p);
             write(p + "/kept", "kept");
         }},
        {"another program", [&](const QString& p) { write(p, QByteArray::number(other.processId()) + "\nsleep\n" + host + "\n"); }},
        {"a process gone", [&](const QString& p) { write(p, "999999999\nzenspan\n" + host + "\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        const QString lock = data.filePath("zenspan.lock");
        c.make(lock);
        if (QString(c.name) == "unreadable" && QFile(lock).open(QIODevice::ReadOnly))
            continue; // the superuser reads everything
        // Asked before acquire(), which puts a new lock in place of the old one.
        EXPECT_FALSE(SingleInstance::heldByLiveZenspan(lock));
        auto acquired = SingleInstance::acquire(data.path(), 60000);
        EXPECT_EQ(acquired.outcome, SingleInstance::Outcome::first) << acquired.failure.toStdString();
        // Holds for the folder case too: a regular file now stands where the folder was.
        EXPECT_TRUE(QFileInfo(lock).isFile());
        // A folder in the way is renamed with a "stale" suffix instead of being deleted, so the
        // file inside it survives.
        if (QString(c.name) == "a folder") {
            const QStringList aside = QDir(data.path()).entryList({"zenspan.lock.stale-*"});
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(QFile::exists(data.filePath(aside.first() + "/kept")));
        }
    }
    other.kill();
    // Waits for the end of the process, as a QProcess should not be destroyed while its program
    // runs.
    other.waitForFinished(3000);
}

TEST(SingleInstance, ALockHeldByARunningZenspanIsLive) {
    QTemporaryDir data;
    // Both attempts come from this one process, so the holder named in the second failure is the
    // test program's own process ID.
    auto first = SingleInstance::acquire(data.path());
    ASSERT_EQ(first.outcome, SingleInstance::Outcome::first);
    EXPECT_TRUE(SingleInstance::heldByLiveZenspan(data.filePath("zenspan.lock")));
    // It doesn't answer here (nothing runs this thread's events): the failure names the holder.
    auto second = SingleInstance::acquire(data.path(), 300);
    EXPECT_EQ(second.outcome, SingleInstance::Outcome::failed);
    EXPECT_TRUE(second.failure.contains(QString::number(QCoreApplication::applicationPid()))) << second.failure.toStdString();
}

TEST(SingleInstance, ALockThatCantBeMadeOnAFullDiskNamesTheDisk) {
    // The second argument decides the wording: 4096 counts as a full disk, so the text names the
    // disk and the folder.
    EXPECT_EQ(SingleInstance::cantMakeLockText("/home/u/.local/share/Zenspan", 4096, "/home"),
              QString("Zenspan can't start: the disk \u201c/home\u201d that holds its data folder "
                      "\u201c/home/u/.local/share/Zenspan\u201d is full. Make room on it, then start Zenspan again."));
    // With 1 << 30, that is 1073741824, the disk doesn't count as full and the text names the
    // folder alone.
    EXPECT_EQ(SingleInstance::cantMakeLockText("/d", 1 << 30, "/"),
              QString("Zenspan can't start: the lock file in \u201c/d\u201d can't be made."));
}
