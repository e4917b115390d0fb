/*
 * Checks what is read about a process from its folder under a proc root: mostly against made-up
 * trees in temporary folders, and once against the running test process itself. A test fills the
 * tree first, then builds a ProcFs on its root and asks it by pid. The last test hands such a
 * reader on to TerminalShells, which turns the pids of terminals into the working folders of their
 * shells.
 */
#include "platform/linux/ProcFs.h"
#include "platform/linux/TerminalShells.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zenspan;

namespace {

// Makes the parent folders first, since opening a QFile creates none. The ASSERT ends only this
// helper, so after a failed open the calling test runs on.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// join puts a NUL only between the parts, so the last one gets its own. An empty part stays
// visible: x, empty, y becomes x NUL NUL y NUL.
QByteArray nulSeparated(const QByteArrayList& parts) { return parts.join('\0') + '\0'; }

// A stat line whose command name holds spaces and parentheses; ppid 77, starttime 250 ticks.
QByteArray statLine(const QByteArray& comm) {
    QByteArray fields = "S 77";
    // The state is field 3 and the 77 field 4; the loop fills 5 to 21 with zeros, so that 250
    // lands in field 22, the start time.
    for (int i = 5; i <= 21; ++i)
        fields += " 0";
    fields += " 250 0 0";
    return "4242 (" + comm + ") " + fields + "\n";
}

} // namespace

TEST(ProcFs, ReadsAFakeProcessFolder) {
    QTemporaryDir root;
    const QString dir = root.path() + "/4242";
    writeFile(dir + "/comm", "my app\n");
    writeFile(dir + "/cmdline", nulSeparated({"/usr/bin/my app", "--flag", "", "x"}));
    // The longer name comes first: a match on the bare prefix would give 9 for
    // GIO_LAUNCHED_DESKTOP_FILE. Its value holds an equals sign itself, so only the first one ends
    // a name.
    writeFile(dir + "/environ", nulSeparated({"A=1", "GIO_LAUNCHED_DESKTOP_FILE_PID=9",
                                              "GIO_LAUNCHED_DESKTOP_FILE=/x/a=b.desktop", "EMPTY="}));
    // A parser that stopped at the first closing parenthesis would find the fields shifted; they
    // begin after the last one.
    writeFile(dir + "/stat", statLine("we(ird) ) name"));
    writeFile(root.path() + "/stat", "cpu 1 2 3\nbtime 1700000000\nprocesses 5\n");

    const ProcFs proc(root.path());
    EXPECT_TRUE(proc.exists(4242));
    EXPECT_FALSE(proc.exists(4243));
    EXPECT_FALSE(proc.exists(0));
    EXPECT_EQ(proc.processName(4242), QString("my app"));
    EXPECT_EQ(proc.commandLine(4242), QStringList({"/usr/bin/my app", "--flag", "", "x"}));
    EXPECT_EQ(proc.environmentValue(4242, "GIO_LAUNCHED_DESKTOP_FILE"), QByteArray("/x/a=b.desktop"));
    EXPECT_EQ(proc.environmentValue(4242, "GIO_LAUNCHED_DESKTOP_FILE_PID"), QByteArray("9"));
    EXPECT_EQ(proc.environmentValue(4242, "EMPTY"), QByteArray(""));
    EXPECT_FALSE(proc.environmentValue(4242, "GIO"));
    EXPECT_FALSE(proc.environmentValue(4242, "MISSING"));
    EXPECT_EQ(proc.parentPid(4242), 77);
    const long hz = ::sysconf(_SC_CLK_TCK);
    // At 100 ticks a second, 250 ticks are 2500 ms, so the expected start is 1700000002500 ms.
    EXPECT_EQ(proc.startTime(4242), QDateTime::fromMSecsSinceEpoch(1700000000000LL + 250 * 1000 / hz, Qt::UTC));

    // A gone process gives nothing.
    EXPECT_FALSE(proc.processName(99));
    EXPECT_TRUE(proc.commandLine(99).isEmpty());
    EXPECT_FALSE(proc.environmentValue(99, "A"));
    EXPECT_FALSE(proc.parentPid(99));
    EXPECT_FALSE(proc.startTime(99).isValid());
    EXPECT_FALSE(ProcFs::statFields("garbage"));
}

TEST(ProcFs, ReadsThisProcessFromTheRealProc) {
    const ProcFs proc;
    const qint32 self = qint32(QCoreApplication::applicationPid());
    EXPECT_EQ(proc.executablePath(self), QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(proc.processName(self), QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));
    EXPECT_EQ(proc.commandLine(self).value(0), QString::fromLocal8Bit(QCoreApplication::arguments().value(0).toLocal8Bit()));
    EXPECT_EQ(proc.parentPid(self), qint32(::getppid()));
    // environ holds the environment the process started with.
    EXPECT_EQ(proc.environmentValue(self, "PATH").value_or(QByteArray()), qgetenv("PATH"));
    const QDateTime started = proc.startTime(self);
    ASSERT_TRUE(started.isValid());
    const qint64 age = started.secsTo(QDateTime::currentDateTimeUtc());
    // btime holds whole seconds, so a process just started can seem to begin slightly in the
    // future.
    EXPECT_GE(age, -2);
    EXPECT_LT(age, 3600);
}

TEST(ProcFs, ShellsOfSeveralTerminalsFromChildListsOrFromOneReadOfTheTable) {
    QTemporaryDir root;
    QTemporaryDir work;
    const auto process = [&](qint32 pid, qint32 parent, const QByteArray& comm, const QString& cwd) {
        const QString dir = root.path() + '/' + QString::number(pid);
        writeFile(dir + "/comm", comm + '\n');
        writeFile(dir + "/stat", QByteArray::number(pid) + " (" + comm + ") S " + QByteArray::number(parent) + " 0\n");
        if (!cwd.isEmpty()) {
            QDir().mkpath(cwd);
            ASSERT_TRUE(QFile::link(cwd, dir + "/cwd"));
        }
    };
    const QString a = work.path() + "/a", b = work.path() + "/b", c = work.path() + "/c";
    // Terminal 100 lists its children per thread (the second thread forked the second shell).
    process(100, 1, "xterm", {});
    // Out of order and with a space at the end, yet the pids are expected sorted and joined with
    // the second thread's.
    writeFile(root.path() + "/100/task/100/children", "203 201 ");
    writeFile(root.path() + "/100/task/101/children", "202");
    process(201, 100, "bash", a);
    process(202, 100, "less", b);
    process(203, 100, "zsh", b);
    // Terminal 300's kernel keeps no child lists: the table is read.
    process(300, 1, "xterm", {});
    // A task folder without a children file means the children are unknown, so childPids gives no
    // value; for 999, which has no folder at all, it gives an empty list.
    QDir().mkpath(root.path() + "/300/task/300");
    process(401, 300, "fish", c);
    process(402, 7, "bash", a);

    const ProcFs proc(root.path());
    EXPECT_EQ(proc.childPids(100), (QList<qint32>{201, 202, 203}));
    EXPECT_FALSE(proc.childPids(300));
    EXPECT_EQ(proc.childPids(999), QList<qint32>());
    EXPECT_EQ(proc.childrenByParent().value(300), QList<qint32>{401});

    const QHash<qint32, QStringList> folders = TerminalShells::shellFolders(proc, QList<qint32>{100, 300, 999});
    EXPECT_EQ(folders.value(100), (QStringList{a, b}));
    EXPECT_EQ(folders.value(300), QStringList{c});
    EXPECT_TRUE(folders.contains(999));
    EXPECT_TRUE(folders.value(999).isEmpty());
}
