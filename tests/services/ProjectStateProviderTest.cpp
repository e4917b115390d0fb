// The project provider over fixture files in a temporary configuration folder: which editors
// it takes, the capture's dispatch to the three editor families, and reopening.

#include "services/Await.h"
#include "services/ProjectStateProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "RecordingLaunchService.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;
using testing_await::await;

namespace {

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Only the title is set, so the captures below can tell windows apart by nothing else; their
// results are keyed by the window's place in the list.
LiveWindow titled(const QString& title) {
    LiveWindow w;
    w.title = title;
    return w;
}

WindowState project(const QString& path) { return WindowState(ProjectWindowState{path}); }

// provider comes last because its initializers use the members above and its search callback
// writes to searched; being destroyed first, it never outlives them.
struct ProjectProvider : ::testing::Test {
    QTemporaryDir config, home;
    std::shared_ptr<RecordingLaunchService> launch = std::make_shared<RecordingLaunchService>();
    QStringList searched;
    // The version given for whatever is asked, 2024.1.2, selects the PyCharm2024.1 configuration
    // folder.
    ProjectStateProvider provider{launch, config.path(), home.path(), SystemClock::shared(),
                                  [](const QString&) { return std::optional<QString>(QStringLiteral("2024.1.2")); },
                                  [this](const QString& name) {
                                      searched.append(name);
                                      // The path is returned whether or not it exists, so a test
                                      // decides by creating folders what the search finds.
                                      return QStringList{home.path() + "/deep/" + name};
                                  }};
};

} // namespace

TEST_F(ProjectProvider, HandlesTheEditorsByTheirOwnOrTheirLinuxIds) {
    EXPECT_FALSE(provider.everyWindowHasState());
    for (const char* id : {"com.jetbrains.pycharm", "jetbrains-pycharm", "com.google.AndroidStudio", "code",
                           "com.visualstudio.code", "codium", "md.obsidian", "obsidian", "md.obsidian.Obsidian"})
        EXPECT_TRUE(provider.handles(QString::fromLatin1(id))) << id;
    for (const char* id : {"org.example.editor", "debian-xterm", "firefox"})
        EXPECT_FALSE(provider.handles(QString::fromLatin1(id))) << id;
}

TEST_F(ProjectProvider, CapturesJetBrainsProjectsFromTheVersionsConfiguration) {
    // $USER_HOME$ stands for the home folder, so the first entry becomes dev/app below it. The
    // second is not marked as opened and is matched all the same.
    const QByteArray xml = R"(<application><component name="RecentProjectsManager"><option><map>
        <entry key="$USER_HOME$/dev/app"><value><RecentProjectMetaInfo opened="true"/></value></entry>
        <entry key="/srv/site"><value><RecentProjectMetaInfo /></value></entry>
      </map></option></component></application>)";
    write(config.path() + "/JetBrains/PyCharm2024.1/options/recentProjects.xml", xml);
    // Reading this empty list in place of the 2024.1 one would send app and site to the folder
    // search.
    write(config.path() + "/JetBrains/PyCharm2023.3/options/recentProjects.xml", "<application/>");
    // The .idea folder is what makes newproj count as a project; no folder is made for unknown.
    QDir().mkpath(home.path() + "/deep/newproj/.idea");
    const auto states = QCoro::waitFor(provider.capture(
        "jetbrains-pycharm", {titled("app – main.py"), titled("unknown – x.py"), titled("site – a.html"),
                              titled("newproj – b.py")}));
    // The fallback is a state of another kind, so a missing index cannot pass for a match.
    EXPECT_EQ(states.value(0, WindowState(BrowserWindowState{})), project(home.path() + "/dev/app"));
    EXPECT_FALSE(states.contains(1)); // searched, but the folder found is no project
    EXPECT_EQ(states.value(2, WindowState(BrowserWindowState{})), project("/srv/site"));
    EXPECT_EQ(states.value(3, WindowState(BrowserWindowState{})), project(home.path() + "/deep/newproj"));
    EXPECT_EQ(searched, (QStringList{"unknown", "newproj"}));
}

TEST_F(ProjectProvider, CapturesVSCodeProjectsFromTheWorkspaceStorage) {
    write(config.path() + "/Code/User/workspaceStorage/1a/workspace.json", R"({"folder":"file:///home/u/myproj"})");
    // A remote address names no local folder. Like the broken JSON and the folder without a file
    // below, it is skipped, which leaves one project.
    write(config.path() + "/Code/User/workspaceStorage/2b/workspace.json", R"({"folder":"vscode-remote://x/y"})");
    write(config.path() + "/Code/User/workspaceStorage/3c/workspace.json", "not json");
    QDir().mkpath(config.path() + "/Code/User/workspaceStorage/4d");
    EXPECT_EQ(provider.vsCodeProjects("code").size(), 1);
    const auto states = QCoro::waitFor(provider.capture("code", {titled("x - other - Code"), titled("a.ts - myproj - Code")}));
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(1, WindowState(BrowserWindowState{})), project("/home/u/myproj"));
    // Unlike for PyCharm, a name that matches no stored project, here other, starts no folder
    // search.
    EXPECT_TRUE(searched.isEmpty());
}

TEST_F(ProjectProvider, CapturesObsidianVaultsFromItsOwnOrTheFlatpakFile) {
    EXPECT_TRUE(QCoro::waitFor(provider.capture("obsidian", {titled("Notes - Obsidian")})).isEmpty());
    write(home.path() + "/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json",
          R"({"vaults":{"a":{"path":"/home/u/Notes","open":true}}})");
    EXPECT_EQ(QCoro::waitFor(provider.capture("md.obsidian.Obsidian", {titled("Todo - Notes - Obsidian")})).value(0, project("")),
              project("/home/u/Notes"));
    // The Flatpak file still exists here, and the vault in the own file is found all the same.
    write(config.path() + "/obsidian/obsidian.json", R"({"vaults":{"a":{"path":"/home/u/Work","open":true}}})");
    EXPECT_EQ(QCoro::waitFor(provider.capture("obsidian", {titled("Work - Obsidian")})).value(0, project("")),
              project("/home/u/Work"));
}

TEST_F(ProjectProvider, ReopensTheFolderOrTheVaultAddress) {
    await(provider.reopen(project("/home/u/dev/app"), "jetbrains-pycharm"));
    await(provider.reopen(project("/home/u/a&b"), "obsidian"));
    // A state of another kind is passed over without an error: two launches are counted below, not
    // three.
    await(provider.reopen(WindowState(TerminalWindowState{{"/a"}, std::nullopt}), "code"));
    ASSERT_EQ(launch->opened.size(), 2);
    EXPECT_EQ(launch->opened[0].first, QList<QUrl>{QUrl::fromLocalFile("/home/u/dev/app/")});
    EXPECT_EQ(launch->opened[0].second, QStringLiteral("jetbrains-pycharm"));
    // The ampersand is encoded as %26, as a bare one would end the path parameter.
    EXPECT_EQ(launch->opened[1].first.first().toString(QUrl::FullyEncoded),
              QStringLiteral("obsidian://open?path=/home/u/a%26b"));
    EXPECT_THROW(await(provider.reopen(project("relative/x"), "code")), LaunchError);
}

TEST(ProjectFolderSearch, WalksTheHomeFolderForTheExactNameSkippingHiddenFolders) {
    QTemporaryDir home;
    // Two of the five count: one is under a hidden folder, target-not only begins with the name,
    // and the one seven levels down lies too deep for the walk.
    for (const char* dir : {"a/b/target", ".hidden/target", "a/target-not", "1/2/3/4/5/6/target", "x/target"})
        QDir().mkpath(home.path() + "/" + dir);
    const QStringList expected{home.path() + "/a/b/target", home.path() + "/x/target"};
    // Stand-ins for plocate on the search path: one without a database, one whose database is
    // older than the folder, none at all.
    QTemporaryDir bin;
    const QByteArray savedPath = qgetenv("PATH");
    const std::pair<const char*, QByteArray> plocates[] = {
        {"no database", "#!/bin/sh\necho 'plocate: could not open database' >&2\nexit 1\n"},
        {"stale database", "#!/bin/sh\necho /elsewhere/target\nexit 0\n"},
        {"not installed", {}},
    };
    // Each round must end in the same result: an exit code of 1, or a success that names only a
    // folder outside home, still leads to the walk.
    for (const auto& [what, script] : plocates) {
        // The last round has no script, so the one of the round before must be gone.
        QFile::remove(bin.filePath("plocate"));
        if (!script.isEmpty()) {
            write(bin.filePath("plocate"), script);
            QFile::setPermissions(bin.filePath("plocate"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");
        QStringList found = ProjectStateProvider::findFolder("target", home.path());
        // PATH belongs to the whole process, so it is put back before anything else runs.
        qputenv("PATH", savedPath);
        found.sort();
        EXPECT_EQ(found, expected) << what;
    }
    // A name with a slash gives nothing, although a/b exists below home.
    EXPECT_TRUE(ProjectStateProvider::findFolder("a/b", home.path()).isEmpty());
}
