/*
 * Tests the parsing of desktop entry text and the lookup of entries across an ordered list of
 * application folders. The parse tests feed text straight to DesktopEntry::parse with a locale,
 * while the lookup tests write files into temporary folders and query a DesktopEntries object
 * built on them. Several tests change the files between two lookups on the same object, so the
 * order of writing, dating and looking up is part of what they check. One test also replaces
 * process-wide environment variables and restores them afterwards.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/time.h>

using namespace zenspan;

namespace {

// Creates missing parent folders and replaces existing content. The file is closed when the
// function returns, so the full text is on disk before the next lookup.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Dates a file or folder an hour back, as entries installed long ago are.
void makeOld(const QString& path) {
    // The first element is the access time and the second the modification time; both get the same
    // value.
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// The extra text follows a line break, so it must consist of whole lines that end in their own.
QByteArray app(const QByteArray& name, const QByteArray& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty but non-null one sets it to an empty
    // string.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)) {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    // Tells a variable that was unset from one that was set but empty, since the saved value is
    // empty in both cases.
    bool m_had;
    QByteArray m_old;
};

} // namespace

TEST(DesktopEntryParse, ReadsOnlyTheDesktopEntryGroupWithEscapesListsAndBooleans) {
    // The text mixes line endings and puts a Name before the wanted group and an Exec after it, so
    // a parser that ignores group borders would pick up the wrong values.
    const QByteArray text =
        "# a comment\r\n"
        "[Desktop Action new]\n"
        "Name=Not this one\n"
        "[Desktop Entry]\r\n"
        "Type = Application\n"
        "Name=First\n"
        "Name=Second wins nothing\n"
        "Exec=my\\sapp --flag \\\\x\n"
        "Icon=  spaced-icon\n"
        "Comment=line\\nbreak\n"
        "MimeType=text/plain;x-scheme/odd\\;name;\n"
        "NoDisplay=true\n"
        "Hidden=false\n"
        "StartupWMClass=MyApp\n"
        "Path=/tmp/work\n"
        "[Other Group]\n"
        "Exec=ignored\n";
    const auto e = DesktopEntry::parse(text, QStringLiteral("C"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, "Application");
    // When a key is repeated within the group, its first value stays.
    EXPECT_EQ(e->name, "First");
    // In the file the value reads my\sapp --flag \\x: the \s turns into a space and the doubled
    // backslash into one.
    EXPECT_EQ(e->exec, "my app --flag \\x");
    EXPECT_EQ(e->icon, "spaced-icon");
    // An escaped semicolon belongs to the item, and the closing semicolon adds no empty item.
    EXPECT_EQ(e->mimeTypes, QStringList({"text/plain", "x-scheme/odd;name"}));
    EXPECT_TRUE(e->noDisplay);
    EXPECT_FALSE(e->hidden);
    EXPECT_EQ(e->startupWMClass, "MyApp");
    EXPECT_EQ(e->workingDirectory, "/tmp/work");
    EXPECT_TRUE(e->isApplication());

    // A byte order mark ahead of the group header must not hide it.
    const auto withBom = DesktopEntry::parse("\xEF\xBB\xBF[Desktop Entry]\nType=Application\nName=B\n", "C");
    ASSERT_TRUE(withBom);
    EXPECT_EQ(withBom->name, "B");
    // Text without a Desktop Entry group gives no entry at all, even if it has usable keys or
    // another group.
    EXPECT_FALSE(DesktopEntry::parse("Name=x\nExec=y\n", "C"));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Action x]\nName=x\n", "C"));
}

TEST(DesktopEntryParse, LocalizedNameFollowsTheLocaleMatchingOrder) {
    const QByteArray text = "[Desktop Entry]\nType=Application\nName=Plain\n"
                            "Name[de]=Deutsch\nName[de_AT]=Österreich\nName[sr@latin]=Latinica\n"
                            "Name[sr_RS@latin]=Srbija latinica\n";
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        {"de_AT.UTF-8", "Österreich"},         // lang_COUNTRY, encoding ignored
        {"de_CH.UTF-8", "Deutsch"},            // falls back to lang
        {"sr_RS.UTF-8@latin", "Srbija latinica"},  // lang_COUNTRY@MODIFIER first
        {"sr_ME@latin", "Latinica"},           // then lang@MODIFIER
        {"fr_FR.UTF-8", "Plain"},
        {"C", "Plain"},
        {"", "Plain"},
    };
    for (const auto& c : cases) {
        const auto e = DesktopEntry::parse(text, QString::fromUtf8(c.locale));
        ASSERT_TRUE(e) << c.locale;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name)) << c.locale;
    }
}

TEST(DesktopEntryParse, TranslatedIconsFollowTheLocaleAmongOtherKeysTranslations) {
    // Translations stand before the plain keys and before Type, spaces surround some keys, and
    // Icon[de] is repeated with its first value winning.
    const QByteArray text = "[Desktop Entry]\nComment[de]=Kommentar\nIcon[de]=symbol-de\nKeywords[de]=a;b;\n"
                            "Name[fr]=Nom\nType=Application\nIcon=symbol\n Name = Plain\nIcon[de]=second\n"
                            "GenericName[de]=Programm\nName[de] =Deutsch\nExec=run\n";
    // Each key falls back on its own: with fr_FR the name is translated to Nom, but the icon stays
    // the plain one because it has no French form.
    const struct {
        const char* locale;
        const char* name;
        const char* icon;
    } cases[] = {
        {"de_DE.UTF-8", "Deutsch", "symbol-de"},
        {"fr_FR", "Nom", "symbol"},
        {"C", "Plain", "symbol"},
    };
    for (const auto& c : cases) {
        const auto e = DesktopEntry::parse(text, QString::fromUtf8(c.locale));
        ASSERT_TRUE(e) << c.locale;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name)) << c.locale;
        EXPECT_EQ(e->icon, QString::fromUtf8(c.icon)) << c.locale;
        EXPECT_EQ(e->type, u"Application") << c.locale;
        EXPECT_EQ(e->exec, u"run") << c.locale;
    }
}

TEST(DesktopEntryParse, SpacesOfEveryKindAroundGroupsAndKeysLineEndsAndBadBytes) {
    // Space before a value is dropped but space after it stays, so the first name ends in a blank.
    // A line splits at its first equals sign, which leaves a=b as a value, and each invalid byte
    // becomes one replacement character.
    const struct {
        const char* what;
        QByteArray text;
        const char* name;
        const char* exec;
    } cases[] = {
        {"no-break spaces around the group and a key",
         "\xC2\xA0[Desktop Entry]\xC2\xA0\nType=Application\nName\xC2\xA0=Caf\xC3\xA9 \nExec=run\n", "Café ", "run"},
        {"carriage returns and a mark of order", "\xEF\xBB\xBF[Desktop Entry]\r\nName=  \tCRLF\r\nExec=run %U\r\n",
         "CRLF", "run %U"},
        {"a comment and an empty key", "# [Desktop Entry]\n[Desktop Entry]\n=x\n # Name=no\nName=Yes\nExec=a=b\n", "Yes",
         "a=b"},
        {"bytes that are no text", "[Desktop Entry]\nName=Bad\xFF\xFE name\nExec=run\n", "Bad\uFFFD\uFFFD name", "run"},
        {"keys that are not read", "[Desktop Entry]\nComment[\xC3\xA9]=\xC3\xA9\nName[fr]=Nom\nName=Plain\nExec=run\n",
         "Plain", "run"},
    };
    for (const auto& c : cases) {
        const auto e = DesktopEntry::parse(c.text, QStringLiteral("C"));
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->name, QString::fromUtf8(c.name)) << c.what;
        EXPECT_EQ(e->exec, QString::fromUtf8(c.exec)) << c.what;
    }
    // The new-window action's command, its spaces of every kind trimmed.
    const auto action = DesktopEntry::parse("[Desktop Entry]\nName=A\nActions=new-window;\n[Desktop Action new-window]\n"
                                            "Exec = \xC2\xA0run --new\xC2\xA0\n",
                                            QStringLiteral("C"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->newWindowExec, u"run --new");
}

TEST(DesktopEntryParse, ApplicationStatusFromTypeHiddenAndTryExec) {
    // Parsing succeeds for links and hidden entries too; it is isApplication that turns them down.
    auto e = DesktopEntry::parse("[Desktop Entry]\nType=Link\nName=L\nURL=https://x\n", "C");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->isApplication());

    e = DesktopEntry::parse(app("H", "Hidden=true\n"), "C");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->isApplication());

    // An empty value sets no condition. The last row is a placeholder, swapped in the loop for the
    // path of a temporary file that is known only at run time.
    const struct {
        const char* tryExec;
        bool fails;
    } cases[] = {
        {"", false},
        {"sh", false},                                  // found on PATH
        {"/bin/sh", false},
        {"zenspan-no-such-program-anywhere", true},
        {"/nonexistent/zenspan-program", true},
        {"@plain", true},                               // exists but not executable
    };
    QTemporaryDir tmp;
    const QString plain = tmp.path() + "/plain-file";
    writeFile(plain, "not a program");
    // Leaves out the execute permission, so the file exists but cannot count as a program.
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    for (const auto& c : cases) {
        const QByteArray tryExec = QByteArray(c.tryExec) == "@plain" ? plain.toUtf8() : QByteArray(c.tryExec);
        e = DesktopEntry::parse(app("T", "TryExec=" + tryExec + "\n"), "C");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->tryExecFails(), c.fails) << c.tryExec;
    }
}

TEST(DesktopEntryIds, IdIsThePathBelowTheApplicationsFolderWithDashes) {
    // An empty id means the path is rejected. The applications-extra row shares its leading text
    // with the folder, so whole path parts must be compared, and the row with two dots leads out
    // of the folder again.
    const struct {
        const char* dir;
        const char* path;
        const char* id;
    } cases[] = {
        {"/usr/share/applications", "/usr/share/applications/xterm.desktop", "xterm.desktop"},
        {"/usr/share/applications", "/usr/share/applications/a/b.desktop", "a-b.desktop"},
        {"/usr/share/applications/", "/usr/share/applications/kde4/x/y.desktop", "kde4-x-y.desktop"},
        {"/usr/share/applications", "/usr/share/other/xterm.desktop", ""},
        {"/usr/share/applications", "/usr/share/applications-extra/x.desktop", ""},
        {"/usr/share/applications", "/usr/share/applications/../x.desktop", ""},
        {"/usr/share/applications", "/usr/share/applications/readme.txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopEntries::idForPath(c.dir, c.path), QString(c.id)) << c.path;

    DesktopEntry e;
    e.id = "org.gnome.Terminal.desktop";
    EXPECT_EQ(e.bundleIdentifier(), "org.gnome.Terminal");
}

TEST(DesktopEntries, FirstFoundWinsInSearchOrderAndAHiddenEntryHidesTheOthers) {
    QTemporaryDir tmp;
    const QString home = tmp.path() + "/home/applications";
    const QString system = tmp.path() + "/system/applications";
    writeFile(home + "/editor.desktop", app("Home Editor"));
    writeFile(system + "/editor.desktop", app("System Editor"));
    writeFile(system + "/gone.desktop", app("Gone"));
    // Written after the system copy, yet it must win: the order of the search folders decides, not
    // the order of writing.
    writeFile(home + "/gone.desktop", app("Gone", "Hidden=true\n"));
    writeFile(system + "/vendor/tool.desktop", app("Tool"));
    writeFile(system + "/broken.desktop", app("Broken", "TryExec=/nonexistent/zenspan\n"));
    writeFile(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Link\n");

    DesktopEntries entries({home, system}, "C");
    auto e = entries.find("editor");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, "Home Editor");
    EXPECT_EQ(e->path, home + "/editor.desktop");
    // The id works with or without its suffix.
    EXPECT_EQ(entries.find("editor.desktop"), e);

    ASSERT_TRUE(entries.find("gone"));
    // A plain find still returns the hidden entry, which keeps the system copy from showing
    // through; findApplication then refuses it.
    EXPECT_TRUE(entries.find("gone")->hidden);
    EXPECT_FALSE(entries.findApplication("gone"));

    ASSERT_TRUE(entries.findApplication("vendor-tool"));
    EXPECT_EQ(entries.findApplication("vendor-tool")->bundleIdentifier(), "vendor-tool");
    EXPECT_FALSE(entries.findApplication("broken"));
    EXPECT_FALSE(entries.findApplication("link"));
    EXPECT_FALSE(entries.findApplication("missing"));
    EXPECT_FALSE(entries.find(""));

    QStringList ids;
    for (const auto& a : entries.applications())
        ids << a.bundleIdentifier();
    // Results follow the folder order, with the home entry first. The broken entry is listed
    // although findApplication refuses it for its TryExec, while the hidden entry and the link are
    // left out.
    EXPECT_EQ(ids, QStringList({"editor", "broken", "vendor-tool"}));

    // A path below a search folder includes the sub-folder in its id; a path elsewhere falls back
    // to the bare file name.
    EXPECT_EQ(entries.idForAnyPath(system + "/vendor/tool.desktop"), "vendor-tool.desktop");
    EXPECT_EQ(entries.idForAnyPath("/elsewhere/thing.desktop"), "thing.desktop");
    // Asking by path reaches the system copy even though the home entry shadows it under the same
    // id.
    ASSERT_TRUE(entries.entryAtPath(system + "/editor.desktop"));
    EXPECT_EQ(entries.entryAtPath(system + "/editor.desktop")->name, "System Editor");
}

TEST(DesktopEntries, StartupWMClassMatchIgnoresCaseAndSkipsNonApplications) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/applications";
    // Comes first and matches the class letter for letter, so a search that forgot to skip hidden
    // entries would return it instead of d-shared.
    writeFile(dir + "/a-hidden.desktop", app("Hidden", "StartupWMClass=Shared\nHidden=true\n"));
    writeFile(dir + "/b-term.desktop", app("Term", "StartupWMClass=MyTerm\n"));
    writeFile(dir + "/c-term.desktop", app("Term 2", "StartupWMClass=MYTERM\n"));
    writeFile(dir + "/d-shared.desktop", app("Shared", "StartupWMClass=shared\n"));
    DesktopEntries entries({dir}, "C");
    ASSERT_TRUE(entries.findByStartupWMClass("myterm"));
    // Both b-term and c-term match when case is ignored, and the earlier one is returned.
    EXPECT_EQ(entries.findByStartupWMClass("myterm")->id, "b-term.desktop");
    ASSERT_TRUE(entries.findByStartupWMClass("Shared"));
    EXPECT_EQ(entries.findByStartupWMClass("Shared")->id, "d-shared.desktop");
    EXPECT_FALSE(entries.findByStartupWMClass("nothing"));
    EXPECT_FALSE(entries.findByStartupWMClass(""));
}

TEST(DesktopEntries, SeesEntriesAddedChangedAndRemovedAfterTheFirstRead) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/applications";
    writeFile(dir + "/one.desktop", app("One"));
    DesktopEntries entries({dir}, "C");
    ASSERT_TRUE(entries.find("one"));
    EXPECT_FALSE(entries.find("two"));
    // Taken after the first read, so that the later comparison covers just the changes made below.
    const quint64 before = entries.generation();

    writeFile(dir + "/two.desktop", app("Two"));
    // Two quick writes can carry the same timestamp, but the longer name also changes the file's
    // size.
    writeFile(dir + "/one.desktop", app("One renamed, longer"));
    ASSERT_TRUE(entries.find("two"));
    EXPECT_EQ(entries.find("one")->name, "One renamed, longer");
    // Checks only that the number grew, not by how much, so a reload may raise it by more than
    // one.
    EXPECT_GT(entries.generation(), before);

    QFile::remove(dir + "/two.desktop");
    // A removed file must also drop out of what was read before, not just fail to be read again.
    EXPECT_FALSE(entries.find("two"));
}

// Entries read long after they were installed are not looked at again on every lookup; the
// folders' watch tells of changes: a changed entry, one added in a new sub-folder and a folder
// that did not exist at the first read are all seen at the next lookup.
TEST(DesktopEntries, TheFolderWatchSeesChangesToEntriesReadLongAfterTheyWereInstalled) {
    QTemporaryDir tmp;
    const QString dir = tmp.path() + "/applications";
    const QString later = tmp.path() + "/later/applications";
    writeFile(dir + "/one.desktop", app("One"));
    // Dating has to come after the writing and go from the file outwards, because creating a file
    // or folder renews the modification time of the folder that holds it.
    makeOld(dir + "/one.desktop");
    makeOld(dir);
    makeOld(tmp.path());
    DesktopEntries entries({dir, later}, "C");
    ASSERT_EQ(entries.find("one")->name, "One");
    // Repeats the lookup with nothing changed, so the write below meets an object that has already
    // answered from old files.
    EXPECT_EQ(entries.find("one")->name, "One");

    writeFile(dir + "/one.desktop", app("One changed"));
    EXPECT_EQ(entries.find("one")->name, "One changed");

    // The sub-folder is new as well, and its name becomes part of the id: sub/two.desktop is found
    // as sub-two.
    writeFile(dir + "/sub/two.desktop", app("Two"));
    ASSERT_TRUE(entries.find("sub-two"));

    // Neither the search folder nor its parent existed until now, so the change first shows in the
    // temporary folder two levels up.
    writeFile(later + "/three.desktop", app("Three"));
    ASSERT_TRUE(entries.find("three"));
    EXPECT_EQ(entries.find("three")->name, "Three");
}

TEST(DesktopEntries, FollowsTheXdgVariablesAndIgnoresRelativePaths) {
    QTemporaryDir tmp;
    ScopedEnv home("XDG_DATA_HOME", (tmp.path() + "/home").toUtf8());
    // Holds a relative path, an empty item and a path ending in a slash. The first two are dropped
    // and the slash is not doubled in the result.
    ScopedEnv dirs("XDG_DATA_DIRS", (tmp.path() + "/a:relative/dir::" + tmp.path() + "/b/").toUtf8());
    EXPECT_EQ(DesktopEntries::applicationDirectoriesFromEnvironment(),
              QStringList({tmp.path() + "/home/applications", tmp.path() + "/a/applications",
                           tmp.path() + "/b/applications"}));

    writeFile(tmp.path() + "/b/applications/late.desktop", app("From B"));
    // Built without arguments, it takes its folders from the environment, so both variables must
    // be set before this point.
    DesktopEntries entries;
    ASSERT_TRUE(entries.find("late"));
    // The home folder is searched first, so a file added there later takes over an id already
    // found in a system folder.
    writeFile(tmp.path() + "/home/applications/late.desktop", app("From home"));
    EXPECT_EQ(entries.find("late")->name, "From home");

    {
        // A relative home counts as unset and the null value removes the other variable, so the
        // default folders are expected. The outer values come back at the end of this block.
        ScopedEnv relativeHome("XDG_DATA_HOME", "relative/home");
        ScopedEnv noDirs("XDG_DATA_DIRS", QByteArray());
        EXPECT_EQ(DesktopEntries::applicationDirectoriesFromEnvironment(),
                  QStringList({QDir::homePath() + "/.local/share/applications", "/usr/local/share/applications",
                               "/usr/share/applications"}));
    }
}

TEST(DesktopEntryParse, NewWindowActionCountsOnlyWhenListed) {
    const QByteArray body = "[Desktop Entry]\nType=Application\nName=T\nExec=term\nActions=new-window;prefs;\n"
                            "[Desktop Action new-window]\nName=New Window\nExec=term --window\n"
                            "[Desktop Action prefs]\nExec=term --prefs\n";
    const auto listed = DesktopEntry::parse(body, "C");
    ASSERT_TRUE(listed);
    // The Exec lines of the action groups must not replace the main command, although they come
    // later in the text.
    EXPECT_EQ(listed->exec, "term");
    EXPECT_EQ(listed->newWindowExec, "term --window");

    QByteArray unlisted = body;
    // Changes just the list and leaves the action's group in place, so the empty command below can
    // come only from the missing listing.
    unlisted.replace("Actions=new-window;prefs;", "Actions=prefs;");
    const auto other = DesktopEntry::parse(unlisted, "C");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->newWindowExec.isEmpty());
    EXPECT_EQ(other->exec, "term");
}
