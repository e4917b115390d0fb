// A workspace turned into the applications and saved windows a switch restores.

#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "restore/RestoreInput.h"

#include <gtest/gtest.h>
#include <memory>

namespace zenspan {
namespace {

// Checks restoreInput() on a workspace built in memory, with no running applications and no store.
// Each test adds saved windows and launch profiles through the fixture, sets switches where it
// needs them, and then calls restoreInput() once, so the setup has to be complete before that
// call. The result has two lists that depend on each other: the windows with their content, and
// one application entry per bundle ID with a profile that may have been emptied. The tests pin the
// order of both lists and the rule that decides whether a window's content or the profile brings
// an application's content back.
const QString kTerminal = QStringLiteral("com.apple.Terminal");
const QString kBrowser = QStringLiteral("com.google.Chrome");
const QString kEditor = QStringLiteral("org.example.Editor");

class RestoreInputTest : public ::testing::Test {
protected:
    RestoreInputTest()
        : workspace(std::make_unique<Workspace>(QStringLiteral("Work"), WorkspaceColor::blue,
                                                QStringLiteral("rectangle.3.group"), 0,
                                                QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC))) {}

    // Saves a window with the given order number, which need not match the order of the calls.
    // Leaving out state and document gives a layout-only window, the kind that does not stop a
    // profile from running.
    WindowEntry* addWindow(const QString& bundleID, const QString& title, qint64 order,
                           std::optional<WindowState> state = std::nullopt,
                           std::optional<QString> document = std::nullopt) {
        WindowLayout layout;
        layout.bundleID = bundleID;
        // The last part of the bundle ID becomes the name, so "org.example.Editor" gives "Editor".
        // The first test expects that name on an application that has no profile.
        layout.appName = bundleID.section(QLatin1Char('.'), -1);
        layout.title = title;
        // Display and frame are the same for all windows because no test here looks at them.
        layout.display = DisplayRef{std::nullopt, QStringLiteral("LEFT"), 1920, 1200};
        layout.frame = UnitRect{0, 0, 0.5, 0.5};
        layout.state = std::move(state);
        layout.document = std::move(document);
        auto* entry = new WindowEntry(layout, order, workspace.get());
        workspace->addWindow(entry);
        return entry;
    }
    // The order number places the profile among the other profiles, separately from the window
    // orders.
    LaunchProfile* addProfile(const QString& bundleID, const QString& name, qint64 order) {
        auto* profile = new LaunchProfile(bundleID, name, order, workspace.get());
        workspace->addLaunchProfile(profile);
        return profile;
    }
    // One folder per terminal window. Without a command the state equals that of a plain shell in
    // the folder, which is how the tests tell whether a command was moved onto it.
    static WindowState terminal(const QString& folder, std::optional<QString> command = std::nullopt) {
        return WindowState(TerminalWindowState{{folder}, std::move(command)});
    }
    static WindowState tabs(const QStringList& urls) { return WindowState(BrowserWindowState{urls, 0, false}); }
    static QStringList ids(const QList<RestoreApp>& apps) {
        QStringList out;
        for (const RestoreApp& app : apps)
            out.append(app.bundleID);
        return out;
    }

    std::unique_ptr<Workspace> workspace;
};

TEST_F(RestoreInputTest, WithoutProfilesOneEmptyEntryPerApplicationInFirstWindowOrder) {
    addWindow(kEditor, QStringLiteral("b"), 2);
    addWindow(kTerminal, QStringLiteral("a"), 1);
    addWindow(kEditor, QStringLiteral("c"), 0);
    // Shares order 1 with "a". The tie has to keep insertion order, so an unstable sort could swap
    // the two and break the expected titles.
    addWindow(kTerminal, QStringLiteral("same order, later in the list"), 1);

    const RestoreInput input = restoreInput(*workspace);
    QStringList titles;
    for (const WindowLayout& w : input.windows)
        titles.append(w.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("c"), QStringLiteral("a"),
                                   QStringLiteral("same order, later in the list"), QStringLiteral("b")}));
    // Sorted by order, the windows are c (0), a (1), the tied one (1) and b (2). The editor owns c
    // and so leads, although the terminal's window was the first of order 1; its later window b
    // adds no second entry.
    EXPECT_EQ(ids(input.apps), (QStringList{kEditor, kTerminal}));
    EXPECT_EQ(input.apps[0].name, QStringLiteral("Editor"));
    for (const RestoreApp& app : input.apps)
        EXPECT_TRUE(app.profile.isEmpty());
}

TEST_F(RestoreInputTest, ProfileComesFirstAndKeepsContentOnlyWithoutWindowContent) {
    addWindow(kBrowser, QStringLiteral("web"), 0, tabs({QStringLiteral("https://a.example")}));
    addWindow(kEditor, QStringLiteral("plain"), 1);
    // Profile order 1 puts the browser behind the editor's 0, although the browser owns the window
    // with the lowest order. Profile order therefore wins over window order.
    LaunchProfile* browser = addProfile(kBrowser, QStringLiteral("Chrome"), 1);
    browser->setUrls({QStringLiteral("https://start.example")});
    LaunchProfile* editor = addProfile(kEditor, QStringLiteral("My Editor"), 0);
    editor->setFolderPath(QStringLiteral("/srv/project"));
    LaunchProfile* lone = addProfile(QStringLiteral("org.example.Notes"), QStringLiteral("Notes"), 2);
    lone->setFilePath(QStringLiteral("/srv/notes.md"));
    // A second profile for the same application gives no second entry.
    addProfile(kEditor, QStringLiteral("Second"), 3)->setFolderPath(QStringLiteral("/other"));

    const RestoreInput input = restoreInput(*workspace);
    EXPECT_EQ(ids(input.apps), (QStringList{kEditor, kBrowser, QStringLiteral("org.example.Notes")}));
    // With a profile present its own name is used, not "Editor" from the saved window.
    EXPECT_EQ(input.apps[0].name, QStringLiteral("My Editor"));
    // Only layout-only windows: the profile runs.
    EXPECT_EQ(input.apps[0].profile.folder, QStringLiteral("/srv/project"));
    // Its window brings back tabs: the profile is emptied.
    EXPECT_TRUE(input.apps[1].profile.isEmpty());
    // No saved window at all: the profile runs.
    EXPECT_EQ(input.apps[2].profile.file, QStringLiteral("/srv/notes.md"));
}

TEST_F(RestoreInputTest, SwitchedOffContentIsStrippedAndTheProfileRunsInstead) {
    addWindow(kBrowser, QStringLiteral("web"), 0, tabs({QStringLiteral("https://a.example")}));
    addWindow(kEditor, QStringLiteral("doc"), 1, std::nullopt, QStringLiteral("file:///srv/a.txt"));
    addProfile(kBrowser, QStringLiteral("Chrome"), 0)->setUrls({QStringLiteral("https://start.example")});
    addProfile(kEditor, QStringLiteral("Editor"), 1)->setFolderPath(QStringLiteral("/srv"));
    // Switches off one kind of content for the whole workspace, while the next line switches off
    // content for a single application. Both routes have to strip what the windows carry.
    workspace->setDisabledStateOptionsRaw({QStringLiteral("browserTabs")});
    workspace->setContentOffBundleIDs({kEditor});

    const RestoreInput input = restoreInput(*workspace);
    // The windows stay in the list at their positions and lose just their content, so their layout
    // can still be restored.
    EXPECT_FALSE(input.windows[0].state);
    EXPECT_FALSE(input.windows[1].document);
    // The same tabs emptied this profile in the previous test. The decision has to be made after
    // stripping; made before, neither the window nor the profile would bring anything back.
    EXPECT_EQ(input.apps[0].profile.urls, QStringList{QStringLiteral("https://start.example")});
    EXPECT_EQ(input.apps[1].profile.folder, QStringLiteral("/srv"));
}

TEST_F(RestoreInputTest, TerminalCommandMovesOntoTheWindowInTheProfilesFolder) {
    addWindow(kTerminal, QStringLiteral("other"), 0, terminal(QStringLiteral("/home/me")));
    addWindow(kTerminal, QStringLiteral("src"), 1, terminal(QStringLiteral("/srv/src")));
    // Also matches the profile's folder. The command must go to one window, the first match by
    // order, or "make watch" would run twice.
    addWindow(kTerminal, QStringLiteral("src again"), 2, terminal(QStringLiteral("/srv/src")));
    LaunchProfile* profile = addProfile(kTerminal, QStringLiteral("Terminal"), 0);
    profile->setFolderPath(QStringLiteral("/srv/src"));
    profile->setTerminalCommand(QStringLiteral("make watch"));

    const RestoreInput input = restoreInput(*workspace);
    // A different folder, so this window keeps its state without a command even though it comes
    // first.
    EXPECT_EQ(input.windows[0].state, terminal(QStringLiteral("/home/me")));
    EXPECT_EQ(input.windows[1].state, terminal(QStringLiteral("/srv/src"), QStringLiteral("make watch")));
    EXPECT_EQ(input.windows[2].state, terminal(QStringLiteral("/srv/src")));
    // The command runs with that window: no second terminal window for the profile.
    ASSERT_EQ(input.apps.size(), 1);
    EXPECT_TRUE(input.apps[0].profile.isEmpty());
}

TEST_F(RestoreInputTest, TerminalProfileWithOnlyLayoutWindowsKeepsItsCommand) {
    addWindow(kTerminal, QStringLiteral("plain"), 0);
    LaunchProfile* profile = addProfile(kTerminal, QStringLiteral("Terminal"), 0);
    profile->setFolderPath(QStringLiteral("/srv/src"));
    profile->setTerminalCommand(QStringLiteral("make watch"));

    const RestoreInput input = restoreInput(*workspace);
    // No window has a terminal state that could take the command, so the profile is compared as a
    // whole: folder and command both have to survive.
    EXPECT_EQ(input.apps[0].profile, LaunchProfileContent(*profile));
    EXPECT_FALSE(input.windows[0].state);
}

// Zenspan's own entries, saved by an earlier version, are neither launched nor placed.
TEST_F(RestoreInputTest, ZenspansOwnEntriesAreLeftOut) {
    // Lower case here and capitalised in the window below, so both spellings have to be recognised
    // as the application's own.
    addProfile(QStringLiteral("zenspan"), QStringLiteral("Zenspan"), 0);
    addProfile(kEditor, QStringLiteral("Editor"), 1);
    addWindow(QStringLiteral("Zenspan"), QStringLiteral("Zenspan"), 0);
    addWindow(kTerminal, QStringLiteral("shell"), 1);

    const RestoreInput input = restoreInput(*workspace);
    // The terminal has no profile but still gets an entry, placed after the applications that have
    // one.
    EXPECT_EQ(ids(input.apps), (QStringList{kEditor, kTerminal}));
    ASSERT_EQ(input.windows.size(), 1);
    EXPECT_EQ(input.windows[0].bundleID, kTerminal);
}

} // namespace
} // namespace zenspan
