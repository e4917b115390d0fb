/*
 * Feeds desktop entries with hand-written Exec lines to DesktopExecExpander::expand and compares
 * the resulting command lines argument by argument. A result holds either an error or one argument
 * list per process to start, so the tests check ok() before they look at commandLines. Tables
 * cover field codes, quoting and broken lines. Separate checks cover the parser's own escape step,
 * items with hostile names, extra arguments and acceptsFiles(). Nothing is started here and the
 * files named need not exist.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Icon, name and path all differ, so the expected lists show which field %i, %c and %k each took.
// The name has a space, which shows that a filled-in value is not split into words again.
DesktopEntry entryWithExec(const QString& exec) {
    DesktopEntry e;
    e.id = "viewer.desktop";
    e.path = "/usr/share/applications/viewer.desktop";
    e.type = "Application";
    e.name = "My Viewer";
    e.icon = "viewer-icon";
    e.exec = exec;
    return e;
}

// fromLocalFile takes the text as a plain path, so spaces and semicolons stay part of the file
// name.
QList<QUrl> files(std::initializer_list<const char*> paths) {
    QList<QUrl> out;
    for (const char* p : paths)
        out << QUrl::fromLocalFile(QString::fromUtf8(p));
    return out;
}

} // namespace

TEST(DesktopExec, FieldCodesExpandIntoWholeArguments) {
    // The raw space and quotes show that a web item is passed percent-encoded: "a b" becomes a%20b
    // and "y" becomes %22y%22. A local file in the same list is passed as a plain path, even for
    // %U.
    const QUrl web("https://example.com/a b?q=1&x=\"y\"");
    const struct {
        const char* exec;
        QList<QUrl> items;
        // The outer list has one entry per process, the inner one has that process's arguments.
        // Two files give one inner list with %F but two with %f.
        QList<QStringList> expected;
    } cases[] = {
        {"viewer %f", files({"/tmp/a b.txt"}), {{"viewer", "/tmp/a b.txt"}}},
        {"viewer %F", files({"/tmp/a", "/tmp/b c"}), {{"viewer", "/tmp/a", "/tmp/b c"}}},
        {"viewer %U", {QUrl::fromLocalFile("/tmp/a"), web},
         {{"viewer", "/tmp/a", "https://example.com/a%20b?q=1&x=%22y%22"}}},
        // %f takes local files only; a web address is left out.
        {"viewer %F", {web, QUrl::fromLocalFile("/tmp/a")}, {{"viewer", "/tmp/a"}}},
        // One item per process when the line takes a single one.
        {"viewer %f", files({"/tmp/a", "/tmp/b"}), {{"viewer", "/tmp/a"}, {"viewer", "/tmp/b"}}},
        {"viewer %u", {web, QUrl::fromLocalFile("/tmp/b")},
         {{"viewer", "https://example.com/a%20b?q=1&x=%22y%22"}, {"viewer", "/tmp/b"}}},
        // No items: the code disappears, an embedded one leaves its word.
        {"viewer %f --new", {}, {{"viewer", "--new"}}},
        {"viewer %U", {}, {{"viewer"}}},
        {"viewer --file=%f", files({"/tmp/x"}), {{"viewer", "--file=/tmp/x"}}},
        {"viewer --file=%f", {}, {{"viewer", "--file="}}},
        {"viewer %i %c %k", {}, {{"viewer", "--icon", "viewer-icon", "My Viewer",
                                  "/usr/share/applications/viewer.desktop"}}},
        {"viewer 100%% --title=%c", {}, {{"viewer", "100%", "--title=My Viewer"}}},
        // Deprecated codes are dropped.
        {"viewer %d %D %n %N %v %m --x%d", {}, {{"viewer", "--x"}}},
        // No code: the items are not passed.
        {"viewer --plain", files({"/tmp/a"}), {{"viewer", "--plain"}}},
    };
    for (const auto& c : cases) {
        const DesktopExec exec = DesktopExecExpander::expand(entryWithExec(c.exec), c.items);
        ASSERT_TRUE(exec.ok()) << c.exec << ": " << exec.error.toStdString();
        EXPECT_EQ(exec.commandLines, c.expected) << c.exec;
    }
}

TEST(DesktopExec, QuotingRulesAndStringEscapesComeBeforeFieldCodes) {
    // These are Exec values after file parsing, so only the quoting rules apply. Read without the
    // C++ escapes, the second case has \$HOME inside quotes and yields the literal text $HOME, and
    // the third shows that "" still counts as an argument.
    const struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"\"/opt/My App/bin/app\" --x", {"/opt/My App/bin/app", "--x"}},
        {"app \"a \\\"q\\\" \\$HOME \\` \\\\ end\"", {"app", "a \"q\" $HOME ` \\ end"}},
        {"app \"\" x", {"app", "", "x"}},
        {"app 'single quoted %f' x\\ y", {"app", "single quoted ", "x y"}},
        {"app  \t many   spaces ", {"app", "many", "spaces"}},
        {"app \"%%\"", {"app", "%"}},
    };
    for (const auto& c : cases) {
        // A file is passed in each case, so the single-quoted %f vanishes because of its quotes
        // and not for lack of an item.
        const DesktopExec exec = DesktopExecExpander::expand(entryWithExec(c.exec), files({"/tmp/f"}));
        ASSERT_TRUE(exec.ok()) << c.exec;
        // first() needs a non-empty list, so the size is asserted before it is used.
        ASSERT_EQ(exec.commandLines.size(), 1) << c.exec;
        EXPECT_EQ(exec.commandLines.first(), c.expected) << c.exec;
    }

    // The file form: "\\\\" is one literal backslash inside quotes, "\s" a space.
    const auto parsed = DesktopEntry::parse("[Desktop Entry]\nType=Application\nName=P\n"
                                            "Exec=printf \"a\\\\\\\\b\"\\s\"\\\\$x\"\n",
                                            "C");
    // In the file the value reads printf "a\\\\b"\s"\\$x". Parsing halves the backslashes and
    // turns \s into a space, giving printf "a\\b" "\$x". Expansion then removes the quotes and the
    // second layer of escapes, leaving a\b and $x. Swapping the two steps would change the result.
    ASSERT_TRUE(parsed);
    const DesktopExec exec = DesktopExecExpander::expand(*parsed, {});
    ASSERT_TRUE(exec.ok());
    EXPECT_EQ(exec.commandLines.first(), QStringList({"printf", "a\\b", "$x"}));
}

TEST(DesktopExec, ItemsFromOutsideNeverBecomeOptionsOrScriptText) {
    // A relative file named like an option is passed as an absolute path.
    const DesktopExec relative = DesktopExecExpander::expand(entryWithExec("viewer %F"),
                                                             {QUrl::fromLocalFile("-rf"), QUrl("--help")});
    ASSERT_TRUE(relative.ok());
    // The second item is a URL without a scheme. It is treated as a relative file name as well, so
    // both get the current folder in front.
    EXPECT_EQ(relative.commandLines.first(),
              QStringList({"viewer", QDir::current().absoluteFilePath("-rf"),
                           QDir::current().absoluteFilePath("--help")}));
    // mid(1) leaves out the program name and looks at the items alone.
    for (const QString& arg : relative.commandLines.first().mid(1))
        EXPECT_FALSE(arg.startsWith('-')) << arg.toStdString();

    // Inside a quoted argument (a script for a shell) a file is never expanded.
    const DesktopExec script = DesktopExecExpander::expand(entryWithExec("sh -c \"cat %f\""),
                                                           files({"/tmp/x; rm -rf ~"}));
    ASSERT_TRUE(script.ok());
    // The code is removed but the space before it stays, so the shell gets "cat " and no part of
    // the file name.
    EXPECT_EQ(script.commandLines.first(), QStringList({"sh", "-c", "cat "}));

    // A URL stays one argument, whatever it holds.
    const DesktopExec url = DesktopExecExpander::expand(entryWithExec("browser %u"),
                                                        {QUrl("https://x.test/$(id) `id` ;|&")});
    ASSERT_TRUE(url.ok());
    // One program and one URL: the space, backticks and semicolon inside the address do not split
    // it.
    ASSERT_EQ(url.commandLines.first().size(), 2);
    EXPECT_TRUE(url.commandLines.first().at(1).startsWith("https://x.test/"));
}

TEST(DesktopExec, UnusableExecLinesAreErrors) {
    // The last two have valid syntax but no program: %f without items leaves an empty line, and ""
    // gives an empty program name.
    for (const char* exec : {"", "   ", "app \"unclosed", "app 'unclosed", "app %x", "%f", "\"\" arg"}) {
        const DesktopExec e = DesktopExecExpander::expand(entryWithExec(exec), {});
        EXPECT_FALSE(e.ok()) << exec;
        // A failed expansion leaves no partial command lines that a caller could run by mistake.
        EXPECT_TRUE(e.commandLines.isEmpty()) << exec;
    }
}

TEST(DesktopExec, ExtraArgumentsFollowEveryCommandLineAndAcceptsFilesReadsTheCodes) {
    // The extra arguments are taken as finished words: "y z" stays one argument and comes after
    // the item in both lines.
    const DesktopExec e = DesktopExecExpander::expand(entryWithExec("viewer %f"), files({"/a", "/b"}), {"--x", "y z"});
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.commandLines, (QList<QStringList>{{"viewer", "/a", "--x", "y z"}, {"viewer", "/b", "--x", "y z"}}));

    // The answer matches what expand would do with a file. %%f is a percent sign followed by an f,
    // a quoted %f is never filled, and %i and %c take their values from the entry itself.
    const struct {
        const char* exec;
        bool accepts;
    } cases[] = {
        {"viewer %f", true}, {"viewer %U", true}, {"viewer --x=%u", true},
        {"viewer", false}, {"viewer %%f", false}, {"viewer \"%f\"", false}, {"viewer %i %c", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entryWithExec(c.exec).acceptsFiles(), c.accepts) << c.exec;
}
