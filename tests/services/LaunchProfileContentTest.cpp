// Launch-profile content: its kinds, its actions and folding a terminal command into a saved
// terminal window.

#include "model/LaunchProfile.h"
#include "services/LaunchProfileContent.h"
#include "services/ProfileAction.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

const QString kChrome = QStringLiteral("com.google.Chrome");
const QString kSafari = QStringLiteral("com.apple.Safari");
const QString kTerminal = QStringLiteral("com.apple.Terminal");
const QString kITerm = QStringLiteral("com.googlecode.iterm2");
const QString kEditor = QStringLiteral("org.example.Editor");

// Takes optionals so that a test can tell an absent field (nullopt) from one that is present but
// holds an empty string.
LaunchProfileContent content(std::optional<QString> folder, std::optional<QString> file, QStringList urls,
                             std::optional<QString> command) {
    return LaunchProfileContent(std::move(folder), std::move(file), std::move(urls), std::move(command));
}

// The app name stays "Terminal" for kITerm as well, so windows built here differ in bundle id,
// folders and command alone.
WindowLayout terminalWindow(const QString& bundleID, const QStringList& folders,
                            std::optional<QString> command = std::nullopt) {
    WindowLayout w;
    w.bundleID = bundleID;
    w.appName = QStringLiteral("Terminal");
    w.state = WindowState(TerminalWindowState{folders, std::move(command)});
    return w;
}

TEST(LaunchProfileContentTest, ReadsTheProfileAndTellsWhenEmpty) {
    LaunchProfile profile(kEditor, QStringLiteral("Editor"), 0);
    // The application id and name are not content: a profile with just these two counts as empty.
    EXPECT_TRUE(LaunchProfileContent(profile).isEmpty());
    profile.setFolderPath(QStringLiteral("/srv"));
    profile.setTerminalCommand(QStringLiteral("make"));
    EXPECT_EQ(LaunchProfileContent(profile), content(QStringLiteral("/srv"), std::nullopt, {}, QStringLiteral("make")));

    // Folder, file and command are present here but hold null strings, which count the same as
    // absent ones.
    EXPECT_TRUE(content(QString(), QString(), {}, QString()).isEmpty());
    // A list of empty addresses is not empty.
    EXPECT_FALSE(content(std::nullopt, std::nullopt, {QString()}, std::nullopt).isEmpty());
}

TEST(LaunchProfileContentTest, KindsOfApplications) {
    EXPECT_EQ(LaunchProfileContent::kind(kChrome), LaunchProfileKind::browser);
    EXPECT_EQ(LaunchProfileContent::kind(kSafari), LaunchProfileKind::browser);
    EXPECT_EQ(LaunchProfileContent::kind(kTerminal), LaunchProfileKind::terminal);
    EXPECT_EQ(LaunchProfileContent::kind(kITerm), LaunchProfileKind::terminal);
    EXPECT_EQ(LaunchProfileContent::kind(kEditor), LaunchProfileKind::other);
    // Their Linux counterparts, through the one table of well-known applications.
    EXPECT_EQ(LaunchProfileContent::kind(QStringLiteral("firefox")), LaunchProfileKind::browser);
    EXPECT_EQ(LaunchProfileContent::kind(QStringLiteral("chromium")), LaunchProfileKind::browser);
    EXPECT_EQ(LaunchProfileContent::kind(QStringLiteral("debian-xterm")), LaunchProfileKind::terminal);
    EXPECT_EQ(LaunchProfileContent::kind(QStringLiteral("org.gnome.Terminal")), LaunchProfileKind::terminal);
}

TEST(LaunchProfileContentTest, ActionsByKind) {
    const auto browserState = [](QStringList urls) { return ProfileAction::state(WindowState(BrowserWindowState{urls, 0, false})); };
    // The command stays optional because an empty one must come out as nullopt, not as an empty
    // string: the kITerm row gives QString() and expects nullopt.
    const auto terminalState = [](QString folder, std::optional<QString> command) {
        return ProfileAction::state(WindowState(TerminalWindowState{{folder}, command}));
    };
    // With folderAsProject set, an editor's folder becomes a project window state; without it, the
    // folder is opened as a URL. The kEditor rows for /srv/a run the same content with both values
    // to show the difference.
    struct Case {
        QString bundleID;
        LaunchProfileContent content;
        bool folderAsProject;
        QList<ProfileAction> expected;
    };
    // Empty addresses are dropped, so two of them give no browser action, and one empty plus one
    // real address give a window with the real one. A terminal needs a folder or a command: htop
    // alone runs in the home folder, /srv alone opens without a command, and an empty folder with
    // no command gives nothing. An opened folder's URL ends in a slash, and the file follows as an
    // action of its own.
    const QList<Case> cases{
        {kChrome, content(std::nullopt, std::nullopt, {QString(), QString()}, std::nullopt), false, {}},
        {kChrome, content(std::nullopt, std::nullopt, {QString(), QStringLiteral("https://a.example")}, std::nullopt), true,
         {browserState({QStringLiteral("https://a.example")})}},
        {kTerminal, content(std::nullopt, std::nullopt, {}, QStringLiteral("htop")), true,
         {terminalState(QDir::homePath(), QStringLiteral("htop"))}},
        {kITerm, content(QStringLiteral("/srv"), std::nullopt, {}, QString()), true,
         {terminalState(QStringLiteral("/srv"), std::nullopt)}},
        {kTerminal, content(QString(), std::nullopt, {}, std::nullopt), true, {}},
        {QStringLiteral("com.apple.finder"), content(QStringLiteral("/srv/a"), std::nullopt, {}, std::nullopt), true,
         {ProfileAction::state(WindowState(ProjectWindowState{QStringLiteral("/srv/a")}))}},
        {kEditor, content(QStringLiteral("/srv/a"), QStringLiteral("/srv/a/b.txt"), {}, std::nullopt), false,
         {ProfileAction::open(QUrl::fromLocalFile(QStringLiteral("/srv/a/"))),
          ProfileAction::open(QUrl::fromLocalFile(QStringLiteral("/srv/a/b.txt")))}},
        {kEditor, content(QStringLiteral("/srv/a"), QStringLiteral("/srv/a/b.txt"), {}, std::nullopt), true,
         {ProfileAction::state(WindowState(ProjectWindowState{QStringLiteral("/srv/a")})),
          ProfileAction::open(QUrl::fromLocalFile(QStringLiteral("/srv/a/b.txt")))}},
        // Paths from the store or from sync become absolute file URLs, or nothing.
        {kEditor, content(QStringLiteral("-rf"), QStringLiteral("--help"), {}, std::nullopt), false, {}},
        {kEditor, content(QStringLiteral(":/resource"), QStringLiteral("relative.txt"), {}, std::nullopt), false, {}},
    };
    // Comparing whole lists also fixes the order: the folder's action comes before the file's.
    for (const Case& c : cases)
        EXPECT_EQ(ProfileAction::actions(c.bundleID, c.content, c.folderAsProject), c.expected) << c.bundleID.toStdString();
}

TEST(LaunchProfileContentTest, CommandGoesOntoTheFirstTerminalWindowInExactlyThatFolder) {
    const LaunchProfileContent profile = content(QStringLiteral("/srv/src"), std::nullopt, {}, QStringLiteral("make"));
    // Window 0 belongs to another terminal and window 1 spells the folder with a trailing slash,
    // so neither matches. Window 2 is the first match although it also holds /tmp, and its command
    // "old" gives way to "make". Window 3 would match too but stays as it is, since the command
    // goes onto one window.
    const QList<WindowLayout> windows{
        terminalWindow(kITerm, {QStringLiteral("/srv/src")}),
        terminalWindow(kTerminal, {QStringLiteral("/srv/src/")}),
        terminalWindow(kTerminal, {QStringLiteral("/srv/src"), QStringLiteral("/tmp")}, QStringLiteral("old")),
        terminalWindow(kTerminal, {QStringLiteral("/srv/src")}),
    };
    const auto [changed, applied] = profile.applyingCommand(windows, kTerminal);
    EXPECT_TRUE(applied);
    // Starting from a copy and replacing index 2 checks that the other windows, their order and
    // the second folder of the changed window come back unaltered.
    QList<WindowLayout> expected = windows;
    expected[2] = terminalWindow(kTerminal, {QStringLiteral("/srv/src"), QStringLiteral("/tmp")}, QStringLiteral("make"));
    EXPECT_EQ(changed, expected);

    // Not for browsers or other applications, nor without a folder or a command.
    EXPECT_FALSE(profile.applyingCommand(windows, kChrome).second);
    // An empty command counts as no command, even though the folder matches windows 2 and 3. In
    // the next check the command is there but no window has the folder.
    EXPECT_FALSE(content(QStringLiteral("/srv/src"), std::nullopt, {}, QString()).applyingCommand(windows, kTerminal).second);
    EXPECT_FALSE(content(QStringLiteral("/srv/other"), std::nullopt, {}, QStringLiteral("make")).applyingCommand(windows, kTerminal).second);
}

} // namespace
} // namespace zenspan
