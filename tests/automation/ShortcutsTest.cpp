/*
 * Tests running user scripts as shortcuts, and writing the files that switch Do Not Disturb on and
 * off. The runner tests put small shell scripts into temporary folders and check which are listed,
 * which count as successful and whether ending them takes their children along. PlistReader
 * decodes the binary property lists again, so the workflow files are compared by content rather
 * than byte by byte. The install tests replace the question whether the desktop has a switch by a
 * fixed answer, then look at what lies on disk.
 */
#include "automation/BinaryPropertyList.h"
#include "automation/FocusShortcuts.h"
#include "automation/ShortcutsRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <qcoro/qcorotask.h>

namespace zenspan {
namespace {

// Writes a shell script with the given body. The ASSERT inside leaves this helper alone and not
// the calling test, which goes on without the script.
void writeScript(const QString& folder, const QString& name, const QByteArray& body, bool executable = true) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing flushes the text, and Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QFile::setPermissions(file.fileName(), p);
}

TEST(ShortcutsRunner, ListsExecutablesByCodePoint) {
    QTemporaryDir dir;
    writeScript(dir.path(), QStringLiteral("b"), "true");
    writeScript(dir.path(), QStringLiteral("A"), "true");
    writeScript(dir.path(), QStringLiteral("Z"), "true");
    writeScript(dir.path(), QStringLiteral(" spaced "), "true");
    writeScript(dir.path(), QStringLiteral("notes.txt"), "true", false);
    // By code point a space (0x20) comes before "A" (0x41), "Z" (0x5A) and "b" (0x62); sorting by
    // language would put "b" before "Z". The text file is left out because it lacks the execute
    // permission.
    EXPECT_EQ(ShortcutsRunner::list(dir.path()),
              (QStringList{QStringLiteral(" spaced "), QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("b")}));
    // A folder that does not exist counts as empty, not as an error.
    EXPECT_TRUE(ShortcutsRunner::list(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

TEST(ShortcutsRunner, RunsOnlyListedNamesAndJudgesExitAndOutput) {
    QTemporaryDir dir;
    QTemporaryDir outside;
    writeScript(dir.path(), QStringLiteral("ok"), "echo done");
    writeScript(dir.path(), QStringLiteral("fails"), "exit 3");
    // Prints the bytes 0xFF and 0xFE, which are not valid UTF-8. The script exits with 0, so it is
    // the output that makes the run fail.
    writeScript(dir.path(), QStringLiteral("binary"), "printf '\\377\\376'");
    // Much more output than a pipe holds: it must still finish.
    writeScript(dir.path(), QStringLiteral("chatty"), "head -c 1000000 /dev/zero | tr '\\0' x");
    // Output without end: no more than the limit is kept, and the shortcut is ended.
    writeScript(dir.path(), QStringLiteral("endless"), "exec yes");
    // Leaves a file named "ran" beside itself, as proof if it is ever started.
    writeScript(outside.path(), QStringLiteral("x"), "touch \"$(dirname \"$0\")/ran\"");
    // Both temporary folders have the same parent, so this relative path leads from the shortcuts
    // folder to a script that exists and can be executed. It has to fail because the name is not
    // in the list.
    const QString escape = QStringLiteral("../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/x");
    struct Case {
        QString name;
        bool expected;
    };
    for (const Case& c : {Case{QStringLiteral("ok"), true}, Case{QStringLiteral("fails"), false},
                          Case{QStringLiteral("binary"), false}, Case{QStringLiteral("chatty"), true},
                          Case{QStringLiteral("endless"), false},
                          Case{QStringLiteral("missing"), false}, Case{escape, false}, Case{QString(), false}}) {
        EXPECT_EQ(QCoro::waitFor(ShortcutsRunner::run(c.name, dir.path())), c.expected) << c.name.toStdString();
    }
    // A false result could also come from a script that ran and failed; the absent file shows that
    // this one did not start.
    EXPECT_FALSE(QFile::exists(outside.filePath(QStringLiteral("ran"))));
}

// A shortcut still running when Zenspan quits is ended with everything it started.
TEST(ShortcutsRunner, EndRunningEndsTheShortcutsProcessGroup) {
    QTemporaryDir dir;
    // The script starts a sleep in the background, writes down its process id and waits, so there
    // is a grandchild that would outlive the shell if the shell alone were ended.
    writeScript(dir.path(), QStringLiteral("lingers"), "sleep 300 &\necho $! > \"$(dirname \"$0\")/child.pid\"\nwait");
    // The task is kept and not waited for yet: a QCoro task runs up to its first suspension by
    // itself, and the events processed below carry it on.
    QCoro::Task<bool> task = ShortcutsRunner::run(QStringLiteral("lingers"), dir.path());
    QFile pidFile(dir.filePath(QStringLiteral("child.pid")));
    qint64 child = 0;
    // The file may be missing or still empty when it is looked at. Both leave child at 0, and the
    // loop tries again.
    for (int i = 0; i < 500 && child <= 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pidFile.open(QIODevice::ReadOnly)) {
            child = pidFile.readAll().trimmed().toLongLong();
            pidFile.close();
        }
        QThread::msleep(10);
    }
    // Without a real process id the check of /proc further down would find nothing and pass for
    // the wrong reason.
    ASSERT_GT(child, 0);
    ShortcutsRunner::endRunning();
    // The ended shortcut counts as failed, and its task completes now instead of after the 300
    // seconds of the sleep.
    EXPECT_FALSE(QCoro::waitFor(task));
    // The child went too (gone, or a zombie waiting to be reaped).
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // The state letter follows the process name, which stands in parentheses. A missing file
        // means the process is gone, and Z means it has ended but has not been reaped.
        ended = !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
        if (!ended)
            QThread::msleep(10);
    }
    EXPECT_TRUE(ended);
}

// A small reader of binary property lists, enough to check what the writer wrote.
struct PlistReader {
    QByteArray data;
    // Width in bytes of one entry in the offset table; refSize below is the width of an object
    // number inside arrays and dictionaries.
    int offsetSize = 0;
    int refSize = 0;
    quint64 tableOffset = 0;

    // Reads a big-endian number of the given width. The bytes 00 01 11 70 give 0x11170, which is
    // 70000.
    quint64 be(qsizetype at, int size) const {
        quint64 v = 0;
        for (int i = 0; i < size; ++i)
            v = (v << 8) | quint8(data[at + i]);
        return v;
    }
    // The sizes and the position of the offset table stand in the last 32 bytes, so the data must
    // be at least that long; nothing here checks it.
    explicit PlistReader(QByteArray bytes) : data(std::move(bytes)) {
        const qsizetype t = data.size() - 32;
        offsetSize = quint8(data[t + 6]);
        refSize = quint8(data[t + 7]);
        tableOffset = be(t + 24, 8);
    }
    // Objects are referred to by number. The entry with that number in the offset table says where
    // the object starts.
    qsizetype offsetOf(quint64 ref) const { return qsizetype(be(qsizetype(tableOffset + ref * offsetSize), offsetSize)); }
    // Returns the element count and the position of the first element. Counts up to 14 fit in the
    // low half of the marker; 15 means that an integer with the count follows. For 20 characters
    // the bytes are 5F 10 14: the size is 1 << 0 = 1, so the result is 20 and at + 3.
    std::pair<int, qsizetype> lengthAt(qsizetype at) const {
        const int low = quint8(data[at]) & 0xF;
        if (low != 0xF)
            return {low, at + 1};
        const int size = 1 << (quint8(data[at + 1]) & 0xF);
        return {int(be(at + 2, size)), at + 2 + size};
    }
    // Decodes the object with this number, and for arrays and dictionaries the objects they refer
    // to in turn. The upper half of the marker byte is the type, the lower half a size or count.
    QVariant read(quint64 ref) const {
        const qsizetype at = offsetOf(ref);
        const quint8 m = quint8(data[at]);
        switch (m >> 4) {
        case 0x0:
            return m == 0x09;
        case 0x1:
            // The lower half is a power of two: 0x12 means 1 << 2 = 4 bytes.
            return qlonglong(be(at + 1, 1 << (m & 0xF)));
        case 0x5: {
            const auto [n, start] = lengthAt(at);
            return QString::fromLatin1(data.mid(start, n));
        }
        case 0xA: {
            const auto [n, start] = lengthAt(at);
            QVariantList list;
            for (int i = 0; i < n; ++i)
                list.append(read(be(start + i * refSize, refSize)));
            return list;
        }
        case 0xD: {
            const auto [n, start] = lengthAt(at);
            QVariantMap map;
            // The references to the n keys come first and those to the n values after them, so the
            // value of key i is at place n + i.
            for (int i = 0; i < n; ++i)
                map.insert(read(be(start + i * refSize, refSize)).toString(),
                           read(be(start + (n + i) * refSize, refSize)));
            return map;
        }
        }
        // A type this reader does not handle gives an invalid QVariant, which then fails the
        // comparison in the test.
        return {};
    }
};

TEST(FocusShortcuts, WorkflowFileReadsBack) {
    for (const bool enabled : {true, false}) {
        const QByteArray data = FocusShortcuts::workflowData(enabled);
        ASSERT_TRUE(data.startsWith("bplist00"));
        // Reads object 0 as the root, which relies on the writer putting the outermost dictionary
        // first.
        const QVariantMap root = PlistReader(data).read(0).toMap();
        EXPECT_EQ(root.size(), 11);
        EXPECT_EQ(root.value("WFWorkflowClientVersion").toString(), "2302.0.4");
        EXPECT_EQ(root.value("WFWorkflowMinimumClientVersion").toLongLong(), 900);
        // The type is checked as well, because toBool would also accept an integer 0.
        EXPECT_EQ(root.value("WFWorkflowHasShortcutInputVariables").typeId(), QMetaType::Bool);
        EXPECT_FALSE(root.value("WFWorkflowHasShortcutInputVariables").toBool());
        const QVariantMap icon = root.value("WFWorkflowIcon").toMap();
        // The value is above 2147483647, the largest signed 32-bit number, so it would come back
        // negative if it were read as one.
        EXPECT_EQ(icon.value("WFWorkflowIconStartColor").toLongLong(), 4282601983LL);
        EXPECT_EQ(icon.value("WFWorkflowIconGlyphNumber").toLongLong(), 59511);
        const QVariantList actions = root.value("WFWorkflowActions").toList();
        ASSERT_EQ(actions.size(), 1);
        const QVariantMap action = actions[0].toMap();
        EXPECT_EQ(action.value("WFWorkflowActionIdentifier").toString(), "is.workflow.actions.dnd.set");
        const QVariantMap parameters = action.value("WFWorkflowActionParameters").toMap();
        // Here the switch has to be an integer 1 or 0 and not a boolean, unlike the flag above.
        EXPECT_EQ(parameters.value("Enabled").typeId(), QMetaType::LongLong);
        EXPECT_EQ(parameters.value("Enabled").toLongLong(), enabled ? 1 : 0);
        EXPECT_EQ(parameters.value("FocusModes").toMap().value("DisplayString").toString(), "Do Not Disturb");
        EXPECT_TRUE(root.value("WFQuickActionSurfaces").toList().isEmpty());
    }
}

TEST(BinaryPropertyList, LongTextsAndWideCharacters) {
    // 20 characters are more than the 14 that fit in a marker byte, so the writer has to use the
    // long form of the count. 70000 likewise does not fit in two bytes.
    const QString longText(20, QLatin1Char('x'));
    const QByteArray data = binaryPropertyList(PropertyListValue::array({PropertyListValue(longText), PropertyListValue(qint64(70000))}));
    const QVariantList list = PlistReader(data).read(0).toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toString(), longText);
    EXPECT_EQ(list[1].toLongLong(), 70000);
}

TEST(FocusShortcuts, InstallsScriptsWhereTheDesktopHasASwitchElseOnlyWritesWorkflows) {
    QTemporaryDir dir;
    FocusShortcuts::Options options;
    options.shortcutsFolder = dir.filePath(QStringLiteral("Zenspan/Shortcuts"));
    options.workflowFolder = dir.filePath(QStringLiteral("tmp/ZenspanShortcuts"));
    options.desktopHasDoNotDisturb = []() -> QCoro::Task<bool> { co_return true; };
    EXPECT_EQ(QCoro::waitFor(FocusShortcuts::install(options)), 2);
    // The list is sorted by name, which puts the script for off before the one for on.
    EXPECT_EQ(ShortcutsRunner::list(options.shortcutsFolder), (QStringList{FocusShortcuts::offName, FocusShortcuts::onName}));
    QFile on(QDir(options.shortcutsFolder).filePath(FocusShortcuts::onName));
    ASSERT_TRUE(on.open(QIODevice::ReadOnly));
    EXPECT_EQ(on.readAll(), FocusShortcuts::gnomeScript(true));
    // Turning Do Not Disturb on means turning the banners off, so the value is the opposite of the
    // argument.
    EXPECT_TRUE(FocusShortcuts::gnomeScript(true).contains("show-banners false"));
    // Nothing but the two scripts is left in the shortcuts folder or beside it.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Zenspan"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("Shortcuts")});

    QTemporaryDir plain;
    options.shortcutsFolder = plain.filePath(QStringLiteral("Shortcuts"));
    options.workflowFolder = plain.filePath(QStringLiteral("ZenspanShortcuts"));
    options.desktopHasDoNotDisturb = []() -> QCoro::Task<bool> { co_return false; };
    // The result counts installed scripts. It is 0 here although two workflow files are written,
    // as the checks below show.
    EXPECT_EQ(QCoro::waitFor(FocusShortcuts::install(options)), 0);
    EXPECT_TRUE(ShortcutsRunner::list(options.shortcutsFolder).isEmpty());
    EXPECT_TRUE(QFile::exists(QDir(options.workflowFolder).filePath(FocusShortcuts::onName + " unsigned.shortcut")));
    EXPECT_TRUE(QFile::exists(QDir(options.workflowFolder).filePath(FocusShortcuts::offName + " unsigned.shortcut")));
}

TEST(FocusShortcuts, WorkflowFilesGoToAFolderOfTheUsersOwnAndNeverThroughALink) {
    QTemporaryDir runtime;
    // Has to be set before defaultOptions is called, which takes the folder from it.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const FocusShortcuts::Options defaults = FocusShortcuts::defaultOptions();
    EXPECT_TRUE(defaults.workflowFolder.startsWith(runtime.path() + "/")) << defaults.workflowFolder.toStdString();
    EXPECT_FALSE(defaults.workflowFolder.startsWith(QDir::tempPath() + "/ZenspanShortcuts"));

    // A link in a file's place is replaced, its target left as it was; a linked folder is not
    // written through at all.
    QTemporaryDir dir;
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
    notes.close();
    FocusShortcuts::Options options;
    options.workflowFolder = dir.filePath("own/ZenspanShortcuts");
    QDir().mkpath(options.workflowFolder);
    const QString onFile = QDir(options.workflowFolder).filePath(FocusShortcuts::onName + " unsigned.shortcut");
    // Puts a link to the notes where install will write its file. Opening that path for writing
    // would follow the link and overwrite the notes.
    ASSERT_TRUE(QFile::link(notes.fileName(), onFile));
    options.desktopHasDoNotDisturb = []() -> QCoro::Task<bool> { co_return false; };
    QCoro::waitFor(FocusShortcuts::install(options));
    EXPECT_FALSE(QFileInfo(onFile).isSymLink());
    QDir().mkpath(dir.filePath("elsewhere"));
    options.workflowFolder = dir.filePath("linked/ZenspanShortcuts");
    QDir().mkpath(dir.filePath("linked"));
    // Now the workflow folder itself is the link, so a file written into it would land in
    // "elsewhere". That folder has to stay empty.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), options.workflowFolder));
    QCoro::waitFor(FocusShortcuts::install(options));
    EXPECT_TRUE(QDir(dir.filePath("elsewhere")).isEmpty());
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    // Read at the very end, so it covers both installs: the link was replaced, and the file it
    // pointed to kept its text.
    EXPECT_EQ(notes.readAll(), "mine");
}

} // namespace
} // namespace zenspan
