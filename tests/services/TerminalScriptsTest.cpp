// The terminal and file-manager scripts, the reading of their output and of the process and
// open-file listings.

#include "platform/linux/TerminalShells.h"
#include "services/TerminalScripts.h"

#include <gtest/gtest.h>

using namespace zenspan;

TEST(TerminalScripts, WindowsScriptsForTerminalAndITerm) {
    // A tab is reported by its device, so its folder has to be found later from that device. A tab
    // whose tty() throws gives '' instead of failing the script, which keeps one entry per tab.
    EXPECT_EQ(TerminalScripts::windowsScript("com.apple.Terminal"),
              "const app = Application(\"com.apple.Terminal\");\n"
              "JSON.stringify(app.windows().map(w => ({\n"
              "  bounds: w.bounds(), name: w.name(),\n"
              "  ttys: w.tabs().map(t => { try { return t.tty() } catch (e) { return '' } })\n"
              "})));");
    // This script asks the session itself for its folder through the variable 'path'; an unset
    // variable and an exception both become ''.
    EXPECT_EQ(TerminalScripts::windowsScript("com.googlecode.iterm2"),
              "const app = Application(\"com.googlecode.iterm2\");\n"
              "JSON.stringify(app.windows().map(w => ({\n"
              "  bounds: w.bounds(), name: w.name(),\n"
              "  dirs: w.tabs().map(t => { try { return t.currentSession().variable({named: 'path'}) || '' } catch (e) { return '' } })\n"
              "})));");
}

TEST(TerminalScripts, OpenWindowQuotesTheFolderAndRunsTheCommandUnchanged) {
    // The folder is put in single quotes for the shell. A quote inside it must end the string, add
    // an escaped quote and start again: it's becomes 'it'\''s'.
    EXPECT_EQ(TerminalScripts::shellLine("/Users/a/it's", std::nullopt), "cd '/Users/a/it'\\''s' && clear");
    // The command is appended as given, since it is shell text; quoting it would make the shell
    // look for one program named "make run".
    EXPECT_EQ(TerminalScripts::shellLine("/srv", QStringLiteral("make run")), "cd '/srv' && clear && make run");
    EXPECT_EQ(TerminalScripts::openWindow("com.apple.Terminal", "/srv/a b", QStringLiteral("ls")),
              "const app = Application(\"com.apple.Terminal\");\n"
              "app.doScript(\"cd '/srv/a b' && clear && ls\");\n"
              "'ok';");
    // Two layers of quoting apply: single quotes for the shell, then JavaScript escaping, because
    // the line stands inside a double-quoted string. The folder /x"y is therefore written as /x\"y
    // in the script.
    EXPECT_EQ(TerminalScripts::openWindow("com.googlecode.iterm2", "/x\"y", std::nullopt),
              "const app = Application(\"com.googlecode.iterm2\");\n"
              "const w = app.createWindowWithDefaultProfile();\n"
              "w.currentSession().write({text: \"cd '/x\\\"y' && clear\"});\n"
              "'ok';");
}

TEST(TerminalScripts, DecodesWindowsKeepingEmptyDevicesAndDroppingEmptyFolders) {
    const auto windows = TerminalScripts::decodeWindows(QStringLiteral(R"([
        {"bounds":{"x":1,"y":2,"width":3,"height":4},"name":"zsh","ttys":["/dev/ttys001","","/dev/ttys003"]},
        {"bounds":{"x":5,"y":6,"width":7,"height":8},"dirs":["","/a",""],"other":1}
    ])"));
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2);
    EXPECT_EQ((*windows)[0].frame, QRectF(1, 2, 3, 4));
    EXPECT_EQ((*windows)[0].name, QStringLiteral("zsh"));
    EXPECT_EQ((*windows)[0].ttys, (QStringList{"/dev/ttys001", "", "/dev/ttys003"}));
    // A missing name gives no value rather than an empty one, and the unknown member of this
    // window is ignored.
    EXPECT_EQ((*windows)[1].name, std::nullopt);
    EXPECT_EQ((*windows)[1].directories, QStringList{"/a"});
    // A missing bounds member or a value of the wrong type fails the whole list.
    for (const char* bad : {R"([{"name":"x"}])", R"([{"bounds":{"x":1,"y":2,"width":3,"height":4},"ttys":"a"}])",
                            R"([{"bounds":{"x":1,"y":2,"width":3,"height":"4"}}])", "{}", "not json"})
        EXPECT_FALSE(TerminalScripts::decodeWindows(QString::fromUtf8(bad))) << bad;
}

TEST(TerminalScripts, ShellFromTheProcessListing) {
    struct Case {
        const char* output;
        std::optional<qint32> pid;
    };
    // A line counts when it starts with a number that fits in qint32 and its command, without path
    // or login dash, is a known shell; other lines are passed over.
    const Case cases[] = {
        {"  501 -zsh\n  733 vim\n", 501},                     // a login shell
        {"733 vim\n 812 /usr/local/bin/fish\n", 812},         // a full path; an editor skipped
        {"\n   42     bash   \n", 42},                        // leading and several blanks
        {"12 tmux\n13 python3\n", std::nullopt},
        {"x12 bash\n-5 sh\n", -5},                            // not a number, then a signed one
        {"99999999999 bash\n", std::nullopt},                 // beyond 32 bits
        {"77\n", std::nullopt},                               // no command
        {"5 shell\n6 nu\n", 6},                               // exact names only
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalScripts::shellPID(QString::fromUtf8(c.output)), c.pid) << c.output;
}

TEST(TerminalScripts, FolderFromTheOpenFileListing) {
    // In lsof's field output the first letter of a line names the field: p for the process, f for
    // the descriptor, n for the name. The folder is the text after n, and the blank in it must
    // survive.
    EXPECT_EQ(TerminalScripts::directory("p501\nfcwd\nn/Users/a/dev app\n"), QStringLiteral("/Users/a/dev app"));
    EXPECT_EQ(TerminalScripts::directory("p501\nfcwd\n"), std::nullopt);
    EXPECT_EQ(TerminalScripts::directory(""), std::nullopt);
}

TEST(TerminalScripts, ShellNames) {
    EXPECT_EQ(TerminalShells::shellNames().size(), 10);
    // Surrounding blanks, one leading dash and the path are removed before the name is looked up.
    // "-/usr/bin/elvish" gives elvish, whereas "--bash" still has a dash left and matches nothing.
    for (const char* command : {"-bash", "/bin/zsh", " xonsh ", "-/usr/bin/elvish"})
        EXPECT_TRUE(TerminalShells::isShellCommand(QString::fromUtf8(command))) << command;
    for (const char* command : {"vim", "bash5", "--bash", ""})
        EXPECT_FALSE(TerminalShells::isShellCommand(QString::fromUtf8(command))) << command;
}

TEST(FinderScripts, ScriptAndPaths) {
    EXPECT_EQ(FinderScripts::windowsScript(),
              "const app = Application('com.apple.finder');\n"
              "JSON.stringify(app.finderWindows().map(w => {\n"
              "  let path = '';\n"
              "  try { path = decodeURIComponent(w.target().url().replace(/^file:\\/\\//, '')) } catch (e) {}\n"
              "  return { bounds: w.bounds(), name: w.name(), path: path };\n"
              "}));");
    // Three windows decode into two, because the one with an empty path is dropped. Trailing
    // slashes go, so "/Users/a/dev//" becomes "/Users/a/dev", but the root stays "/".
    const auto windows = FinderScripts::decodeWindows(QStringLiteral(R"([
        {"bounds":{"x":0,"y":0,"width":10,"height":10},"name":"Macintosh HD","path":"/"},
        {"bounds":{"x":0,"y":0,"width":10,"height":10},"name":"dev","path":"/Users/a/dev//"},
        {"bounds":{"x":0,"y":0,"width":10,"height":10},"name":"Recents","path":""}
    ])"));
    ASSERT_TRUE(windows);
    ASSERT_EQ(windows->size(), 2);
    EXPECT_EQ((*windows)[0].path, QStringLiteral("/"));
    EXPECT_EQ((*windows)[1].path, QStringLiteral("/Users/a/dev"));
    // An absent path member fails the whole list, unlike an empty one, which costs that window
    // alone.
    EXPECT_FALSE(FinderScripts::decodeWindows(QStringLiteral(R"([{"bounds":{"x":0,"y":0,"width":1,"height":1},"name":"a"}])")));
}
