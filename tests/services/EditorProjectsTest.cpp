// The editors' own project lists: Obsidian's vaults, the JetBrains recent projects, the VS Code
// family's workspace storage; and which project a window title names.

#include "services/JetBrainsProjects.h"
#include "services/ObsidianVaults.h"
#include "services/VSCodeProjects.h"

#include <gtest/gtest.h>

using namespace zenspan;

// --- Obsidian -----------------------------------------------------------------------------------

TEST(ObsidianVaults, LoadsVaultsLeavingOutThoseWithoutAPath) {
    // Only b2 is dropped, for want of a path. A field of the wrong type costs c3 just that field:
    // "open":"yes" is not a boolean and reads as false, "ts":"late" reads as 0. The fraction in
    // a1's timestamp is cut, not rounded, so 1700000000123.9 becomes 1700000000123.
    const auto vaults = ObsidianVaults::load(QStringLiteral(R"({"vaults":{
        "a1":{"path":"/home/u/Notes","ts":1700000000123.9,"open":true},
        "b2":{"ts":5},
        "c3":{"path":"/home/u/Work","open":"yes","ts":"late"}},"other":1})"));
    ASSERT_EQ(vaults.size(), 2);
    // Looked up by path because the order of the loaded list is not part of what is checked.
    const auto notes = std::find_if(vaults.begin(), vaults.end(), [](const auto& v) { return v.path == "/home/u/Notes"; });
    ASSERT_NE(notes, vaults.end());
    EXPECT_EQ(*notes, (ObsidianVaults::Vault{"/home/u/Notes", true, 1700000000123}));
    EXPECT_TRUE(std::count(vaults.begin(), vaults.end(), ObsidianVaults::Vault{"/home/u/Work", false, 0}));
    // Unusable input gives an empty list, not an error. In the fourth text vault b has a good
    // path, yet nothing is returned: an entry that is not an object ("a":1) rejects the whole map,
    // while a missing path above drops only its own entry.
    for (const char* bad : {"", "[]", R"({"vaults":[]})", R"({"vaults":{"a":1,"b":{"path":"/x"}}})", "{"})
        EXPECT_TRUE(ObsidianVaults::load(QString::fromUtf8(bad)).isEmpty()) << bad;
}

TEST(ObsidianVaults, TheTitleNamesAVaultOpenFirstThenNewest) {
    using V = ObsidianVaults::Vault;
    // Two names occur twice so that both tie-breaks are seen. For Notes the open vault wins with
    // timestamp 1 against 9; for Work neither is open, so 3 beats 1. The vault "x - y" is there
    // for the last check, which must fail although that vault is open.
    const QList<V> vaults{{"/a/Notes", false, 9}, {"/b/Notes", true, 1}, {"/c/Work", false, 1}, {"/d/Work", false, 3},
                          {"/e/x - y", true, 0}};
    // The application's own part may carry a version, and the vault may stand behind a note's
    // name.
    EXPECT_EQ(ObsidianVaults::vault("Todo - Notes - Obsidian v1.5", vaults), QStringLiteral("/b/Notes"));
    EXPECT_EQ(ObsidianVaults::vault("Work - Obsidian", vaults), QStringLiteral("/d/Work"));
    EXPECT_EQ(ObsidianVaults::vault("My Notes - Obsidian", vaults), std::nullopt); // only inside a longer part
    EXPECT_EQ(ObsidianVaults::vault("x - y - Obsidian", vaults), std::nullopt);     // split at " - "
}

TEST(ObsidianVaults, TheOpenAddressEncodesEverythingButUnreservedAndSlashes) {
    // FullyEncoded is needed for an exact comparison: the default form of QUrl::toString may show
    // %20 as a plain space and hide a difference in encoding.
    EXPECT_EQ(ObsidianVaults::openURL("/home/u/My Notes")->toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?path=/home/u/My%20Notes"));
    // A vault named "a&b" opens that vault, not a vault "a" with another parameter.
    EXPECT_EQ(ObsidianVaults::openURL("/v/a&b=c#d?e+f%")->toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?path=/v/a%26b%3Dc%23d%3Fe%2Bf%25"));
    // An empty path has no address, so a caller must test the result before dereferencing it as
    // the lines above do.
    EXPECT_EQ(ObsidianVaults::openURL(""), std::nullopt);
}

// --- JetBrains -----------------------------------------------------------------------------------

TEST(JetBrainsProjects, ChoosesTheConfigurationFolderOfTheVersionElseTheNewest) {
    // The names hold the traps: PyCharmCE begins with PyCharm but is another product, 2024.10
    // sorts before 2024.9 as text, and the last name has no version at all.
    const QStringList names{"PyCharm2023.3", "PyCharm2024.1", "PyCharmCE2024.1", "PyCharm2024.9", "PyCharm2024.10", "PyCharm"};
    // The patch number is not part of a folder's name, so 2024.1.4 has to find the folder for
    // 2024.1.
    EXPECT_EQ(JetBrainsProjects::configFolder("PyCharm", QStringLiteral("2024.1.4"), names), QStringLiteral("PyCharm2024.1"));
    // No folder exists for 2025.1, so the newest is taken. Versions compare number by number: 10
    // is above 9, where a text comparison would have chosen 2024.9.
    EXPECT_EQ(JetBrainsProjects::configFolder("PyCharm", QStringLiteral("2025.1"), names), QStringLiteral("PyCharm2024.10"));
    EXPECT_EQ(JetBrainsProjects::configFolder("PyCharm", std::nullopt, names), QStringLiteral("PyCharm2024.10"));
    EXPECT_EQ(JetBrainsProjects::newestConfigFolder("PyCharmCE", names), QStringLiteral("PyCharmCE2024.1"));
    // No folder of the product means no answer; a folder of some other product is not offered
    // instead.
    EXPECT_EQ(JetBrainsProjects::newestConfigFolder("GoLand", names), std::nullopt);
    EXPECT_EQ(JetBrainsProjects::configPrefix("com.google.android.studio"), QStringLiteral("Google/AndroidStudio"));
    EXPECT_EQ(JetBrainsProjects::configPrefix("com.jetbrains.Pycharm"), std::nullopt);
}

TEST(JetBrainsProjects, ReadsEntriesWithHomeTimestampsAndMeta) {
    // The timestamp is the larger of activationTimestamp and projectOpenTimestamp: 17 and 25 give
    // 25, and buildTimestamp's 99 does not count. In the second entry " 50" with its leading space
    // is not read as a number, so 40 stays. Keys outside RecentProjectsManager are left out, and
    // so is the entry without a key.
    const QString xml = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<application>
  <component name="Other"><option><map><entry key="/ignored" /></map></option></component>
  <component name="RecentProjectsManager">
    <option name="additionalInfo">
      <map>
        <entry key="$USER_HOME$/dev/app">
          <value>
            <RecentProjectMetaInfo frameTitle="app – main.py" opened="true">
              <option name="activationTimestamp" value="17" />
              <option name="projectOpenTimestamp" value="25" />
              <option name="buildTimestamp" value="99" />
            </RecentProjectMetaInfo>
          </value>
        </entry>
        <entry key="/srv/tool">
          <value><x><option name="activationTimestamp" value="40" /><option name="projectOpenTimestamp" value=" 50" /></x></value>
        </entry>
        <entry><value /></entry>
      </map>
    </option>
  </component>
</application>)");
    const auto entries = JetBrainsProjects::entries(xml, "/home/u");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0], (JetBrainsProjects::Entry{"/home/u/dev/app", QStringLiteral("app – main.py"), true, 25}));
    // Without a RecentProjectMetaInfo element the title is absent and the project counts as
    // closed, but the timestamps are still found below the unknown element x.
    EXPECT_EQ(entries[1], (JetBrainsProjects::Entry{"/srv/tool", std::nullopt, false, 40}));
    EXPECT_TRUE(JetBrainsProjects::entries("<application><component", "/home/u").isEmpty());
}

TEST(JetBrainsProjects, TheXmlReaderLoadsNoExternalEntity) {
    // The entity sits inside an entry's key, so if it were expanded the file's text would turn up
    // in a path. The check looks for "root:", which a passwd file normally contains. An empty list
    // passes too: the parser may refuse the document or leave the entity out.
    const QString xml = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE application [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<application><component name="RecentProjectsManager"><map>
<entry key="/a&secret;"/></map></component></application>)");
    for (const auto& entry : JetBrainsProjects::entries(xml, "/home/u"))
        EXPECT_FALSE(entry.path.contains("root:")) << entry.path.toStdString();
}

TEST(JetBrainsProjects, TitlesBracketsAndSeparators) {
    // Both the bracket and the part behind the dash are cut off, leaving the name that stands
    // first.
    EXPECT_EQ(JetBrainsProjects::titleName("app [~/dev/app] – main.py"), QStringLiteral("app"));
    EXPECT_EQ(JetBrainsProjects::titleName("a - b – c"), QStringLiteral("a - b")); // the en dash is tried first
    EXPECT_EQ(JetBrainsProjects::titleName("  solo  "), QStringLiteral("solo"));
    // A leading ~ is replaced by the home folder passed in, not by that of the running process,
    // which keeps the result independent of the machine.
    EXPECT_EQ(JetBrainsProjects::bracketPath("app [~/dev/app] – x", "/home/u"), QStringLiteral("/home/u/dev/app"));
    EXPECT_EQ(JetBrainsProjects::bracketPath("app [ /srv/app ]", "/home/u"), QStringLiteral("/srv/app"));
    // Only a closed bracket with an absolute or ~ path counts. A relative path has no known base,
    // and an unclosed bracket may be a title that was cut short.
    EXPECT_EQ(JetBrainsProjects::bracketPath("app [dev/app]", "/home/u"), std::nullopt);
    EXPECT_EQ(JetBrainsProjects::bracketPath("app [/srv", "/home/u"), std::nullopt);
}

TEST(JetBrainsProjects, ProjectOfAWindow) {
    using E = JetBrainsProjects::Entry;
    // /w holds /w/app, so a document in the latter lies in both and the deeper must win. The two
    // site folders set an open project with timestamp 1 against a closed one with 9. The last
    // folder's name differs from the name in its frame title.
    const QList<E> entries{{"/w", std::nullopt, false, 1},      {"/w/app", std::nullopt, false, 1},
                           {"/a/site", std::nullopt, false, 9}, {"/b/site", std::nullopt, true, 1},
                           {"/c/tool", QStringLiteral("Tool Project – x.py"), false, 0}};
    // A bracket wins even when no entry has it.
    EXPECT_EQ(JetBrainsProjects::project("site [~/elsewhere]", std::nullopt, entries, "/home/u"),
              QStringLiteral("/home/u/elsewhere"));
    // The deepest project holding the document, whatever the title says.
    EXPECT_EQ(JetBrainsProjects::project("site – x", QStringLiteral("file:///w/app/src/x.py"), entries, "/home/u"),
              QStringLiteral("/w/app"));
    // By folder name: the open one; by the frame title's own name.
    EXPECT_EQ(JetBrainsProjects::project("site – index.html", std::nullopt, entries, "/home/u"), QStringLiteral("/b/site"));
    // The stored frame title and the window title are both reduced to the name before the dash.
    // "Tool Project – x.py" and "Tool Project – y.py" therefore agree, although another file is
    // now shown.
    EXPECT_EQ(JetBrainsProjects::project("Tool Project – y.py", std::nullopt, entries, "/home/u"), QStringLiteral("/c/tool"));
    EXPECT_EQ(JetBrainsProjects::project("nothing – y", std::nullopt, entries, "/home/u"), std::nullopt);
}

TEST(JetBrainsProjects, FolderBesideKnownProjectsElseSearchedByItsLiteralName) {
    using E = JetBrainsProjects::Entry;
    // The parents of these entries, /z and /a, are the places where an unlisted project is looked
    // for first.
    const QList<E> entries{{"/z/one", std::nullopt, false, 0}, {"/a/two", std::nullopt, false, 0}};
    QStringList searched;
    // Stands in for a file search: it notes each name asked for and returns two hits, of which the
    // first is never a project. The result must therefore come from testing the hits with
    // isProject, not from taking the first one.
    const auto search = [&](const QString& name) {
        searched.append(name);
        return QStringList{"/elsewhere/" + name, "/found/" + name};
    };
    const auto isProject = [](const QString& path) { return path == "/z/new" || path == "/found/it's"; };
    EXPECT_EQ(JetBrainsProjects::folder("new – main.py", entries, isProject, search), QStringLiteral("/z/new"));
    // A project found beside a known one ends the matter, so the search is not started.
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_EQ(JetBrainsProjects::folder("it's – main.py", entries, isProject, search), QStringLiteral("/found/it's"));
    // The apostrophe must reach the search unescaped; quoting for a shell or a query language is
    // not the business of folder().
    EXPECT_EQ(searched, QStringList{"it's"});
    EXPECT_EQ(JetBrainsProjects::folder("a/b – x", entries, isProject, search), std::nullopt);
    EXPECT_EQ(searched.size(), 1); // a name with a slash is never searched
}

// --- VS Code family -------------------------------------------------------------------------------

TEST(VSCodeProjects, WorkspacePathOfAStorageFolder) {
    // The address is percent-decoded into a plain path, so %20 comes back as a space.
    EXPECT_EQ(VSCodeProjects::workspacePath(R"({"folder":"file:///home/u/my%20proj"})"), QStringLiteral("/home/u/my proj"));
    EXPECT_EQ(VSCodeProjects::workspacePath(R"({"workspace":"file:///home/u/team.code-workspace"})"),
              QStringLiteral("/home/u/team.code-workspace"));
    // A folder key decides on its own. When it is remote, or as below not a text, the workspace
    // key beside it is not used as a substitute.
    EXPECT_EQ(VSCodeProjects::workspacePath(R"({"folder":"vscode-remote://ssh-remote+h/srv","workspace":"file:///x"})"),
              std::nullopt);
    EXPECT_EQ(VSCodeProjects::workspacePath(R"({"folder":3,"workspace":"file:///x"})"), std::nullopt);
    EXPECT_EQ(VSCodeProjects::workspacePath("[]"), std::nullopt);
    EXPECT_EQ(VSCodeProjects::supportFolder("com.vscodium"), QStringLiteral("VSCodium"));
}

TEST(VSCodeProjects, MatchesTitlePartsNewestFirst) {
    using E = VSCodeProjects::Entry;
    const QDateTime older(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), newer = older.addDays(1);
    // Both myproj folders match the same titles, so the later date decides for /b. The entry
    // without a valid date can still be matched when nothing competes with it.
    const QList<E> entries{{"/a/myproj", older},     {"/b/myproj", newer}, {"/c/team.code-workspace", older},
                           {"/d/x", QDateTime()}, {"/e/api - v2", older}};
    // VS Code, VSCodium and Cursor on Linux.
    EXPECT_EQ(VSCodeProjects::match("main.ts - myproj - Visual Studio Code", entries), QStringLiteral("/b/myproj"));
    EXPECT_EQ(VSCodeProjects::match("main.ts - myproj - VSCodium", entries), QStringLiteral("/b/myproj"));
    // The unsaved mark in front and " (Workspace)" behind are ignored, and the entry is compared
    // without its .code-workspace ending: both sides come down to "team".
    EXPECT_EQ(VSCodeProjects::match("● main.ts - team (Workspace) - Cursor", entries), QStringLiteral("/c/team.code-workspace"));
    EXPECT_EQ(VSCodeProjects::match("x", entries), QStringLiteral("/d/x"));
    // The title splits into four parts, and the project's name spans two of them. Joining
    // neighbours again gives "api - v2".
    EXPECT_EQ(VSCodeProjects::match("index.js - api - v2 - Visual Studio Code", entries), QStringLiteral("/e/api - v2"));
    // Another separator is no separator here.
    EXPECT_EQ(VSCodeProjects::match("main.ts — myproj — Visual Studio Code", entries), std::nullopt);
}

// Names that hold the separator are matched by runs of parts wherever they stand in the title,
// however long it is; a run that the suffix or an unsaved mark changed still counts.
TEST(VSCodeProjects, MatchesRunsOfPartsAnywhereInTheTitle) {
    using E = VSCodeProjects::Entry;
    // All entries share one date, so only the names can decide.
    const QDateTime date(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many.append(QStringLiteral("p%1").arg(i));
    // A title of 1000 parts has 500500 runs of neighbouring parts. The cases below look in its
    // middle and at its very end, so a limit on the parts examined would show.
    const QString longTitle = many.join(VSCodeProjects::titleSeparator);
    // Parts must be neighbours to form a run: "a - x - b" does not name "a - b", nor does the long
    // title name "p500 - p502". The café case writes the accent as a combining character in the
    // title and as one character in the path; the two must still compare equal.
    const struct {
        QString title;
        QString path;
        bool matches;
    } cases[] = {
        {"x - a - b - c - y", "/p/a - b - c", true},
        {"f - a - b - c (Workspace) - y", "/p/a - b - c.code-workspace", true},
        // " (Workspace)" dropped from a run whose last part is "(Workspace)" leaves "a -".
        {"q - a - (Workspace) - z", "/p/a -", true},
        // The unsaved mark removed from "m -● n" leaves one part that holds the separator.
        {"m -● n - z", "/p/m - n", true},
        {"main.ts - caf\u0065\u0301 - Code", "/p/caf\u00e9", true},
        {"a - x - b", "/p/a - b", false},
        {longTitle, "/p/p997 - p998 - p999", true},
        {longTitle, "/p/p500 - p501", true},
        {longTitle, "/p/p500 - p502", false},
    };
    for (const auto& c : cases) {
        // The unrelated entry stands first, so falling back to the first entry would fail the
        // matching and the non-matching cases alike.
        const QList<E> entries{{"/other/elsewhere", date}, {c.path, date}};
        EXPECT_EQ(VSCodeProjects::match(c.title, entries), c.matches ? std::optional<QString>(c.path) : std::nullopt)
            << c.title.left(40).toStdString() << " / " << c.path.toStdString();
    }
}
