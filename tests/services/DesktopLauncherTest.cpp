#include "common/WaitUntil.h"
#include "platform/linux/DesktopLauncher.h"
#include "platform/linux/ProcFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

using namespace zenspan;

namespace {

DesktopEntry entry(const QString& exec, const QString& path = "/tmp/zenspan-test/follow.desktop") {
    DesktopEntry e;
    e.id = "follow.desktop";
    e.path = path;
    e.type = "Application";
    e.name = "Follow";
    e.exec = exec;
    return e;
}

// Ends the processes a test started, by their ids.
struct Started {
    QList<qint64> pids;
    ~Started() {
        for (qint64 pid : pids)
            ::kill(pid_t(pid), SIGTERM);
    }
};

// Runs the test in a temporary current folder (relative items are taken from there).
class DesktopLauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_tmp.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    QString path(const QString& name) const { return m_tmp.path() + "/" + name; }
    void touch(const QString& name) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

private:
    QTemporaryDir m_tmp;
    QString m_previous;
};

} // namespace

TEST_F(DesktopLauncherTest, StartsDetachedInItsOwnSessionWithItemsAsSafeArguments) {
    touch("-n");
    const ProcFs proc;
    Started started;
    const auto result = DesktopLauncher::launch(entry("tail -f %F"), {QUrl::fromLocalFile("-n")});
    started.pids = result.pids;
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.pids.size(), 1);
    const qint32 pid = qint32(result.pids.first());

    // The file named like an option reaches the program as an absolute path (once the started
    // process has run its program: on a busy machine that can come after the launch returns).
    testkit::waitUntil([&] { return proc.commandLine(pid).mid(1) == QStringList({"-f", path("-n")}); });
    EXPECT_EQ(proc.commandLine(pid).mid(1), QStringList({"-f", path("-n")}));
    EXPECT_EQ(proc.environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE"), QByteArray("/tmp/zenspan-test/follow.desktop"));
    EXPECT_TRUE(proc.environmentValue(pid, "DESKTOP_STARTUP_ID").value_or(QByteArray()).endsWith("_TIME0"));
    // Started without a folder: in the home folder, never in ours.
    EXPECT_EQ(QFileInfo(proc.workingDirectory(pid).value_or(QString())).canonicalFilePath(),
              QFileInfo(QDir::homePath()).canonicalFilePath());

    const auto stat = [](qint32 p) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(p));
        return f.open(QIODevice::ReadOnly) ? ProcFs::statFields(f.readAll()) : std::nullopt;
    };
    const auto theirs = stat(pid);
    const auto ours = stat(qint32(::getpid()));
    ASSERT_TRUE(theirs && ours);
    EXPECT_NE(theirs->at(3), ours->at(3)) << "session";
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(pid)).symLinkTarget(), "/dev/null");
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/fd/1").arg(pid)).symLinkTarget(), "/dev/null");
}

TEST_F(DesktopLauncherTest, OneProcessPerItemForSingleItemCodes) {
    touch("a");
    touch("b");
    Started started;
    const auto result = DesktopLauncher::launch(entry("tail -f %f"), {QUrl::fromLocalFile(path("a")), QUrl::fromLocalFile("b")});
    started.pids = result.pids;
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    ASSERT_EQ(result.pids.size(), 2);
    // Each child's command line is read once it has become the program.
    const ProcFs proc;
    for (int i = 0; i < 2; ++i) {
        const QStringList want{"-f", path(i == 0 ? "a" : "b")};
        EXPECT_TRUE(testkit::waitUntil([&] { return proc.commandLine(qint32(result.pids[i])).mid(1) == want; }))
            << proc.commandLine(qint32(result.pids[i])).join(u' ').toStdString();
    }
}

TEST_F(DesktopLauncherTest, FailuresAreReportedWithoutStartingAnything) {
    DesktopEntry hidden = entry("tail -f /dev/null");
    hidden.hidden = true;
    // A program in the current folder, named by a relative path: never run from there.
    QDir().mkpath(path("sub"));
    for (const QString name : {"relprog", "sub/relprog"}) {
        QFile program(path(name));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\ntouch \"$0.ran\"\n");
        program.close();
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const DesktopEntry cases[] = {
        entry("./relprog"),
        entry("sub/relprog"),
        entry("/nonexistent/zenspan-program"),
        entry("zenspan-program-not-on-path --x"),
        entry("tail \"unclosed"),
        entry("tail %z"),
        hidden,
    };
    for (const DesktopEntry& e : cases) {
        const auto result = DesktopLauncher::launch(e);
        Started started{result.pids};
        EXPECT_FALSE(result.ok()) << e.exec.toStdString();
        EXPECT_FALSE(result.error.isEmpty()) << e.exec.toStdString();
        EXPECT_TRUE(result.pids.isEmpty()) << e.exec.toStdString();
    }
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(path("relprog.ran")));
    EXPECT_FALSE(QFile::exists(path("sub/relprog.ran")));
}
