/*
 * Checks the conversion between a stored WindowLayout and the plain text a user edits, and the
 * choice of what a launch profile still does beside saved windows. text() turns a layout into
 * lines, and apply() takes the edited text with the old layout and returns a new one. The kind of
 * state in the old layout decides how the text is read: as addresses, as one project path, as
 * terminal folders, or as a file when there is no state. The results depend on the arguments, the
 * home folder and the system's users, so no widgets or store are set up.
 */
#include "screens/LaunchProfileUse.h"
#include "screens/WindowContentText.h"
#include "support/Localization.h"

#include <QDir>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

// Title, display and frame get real values, so a comparison of whole layouts can show that an edit
// left them alone.
WindowLayout withState(std::optional<WindowState> state, std::optional<QString> document = std::nullopt) {
    WindowLayout l;
    l.bundleID = QStringLiteral("org.example.App");
    l.appName = QStringLiteral("App");
    l.title = QStringLiteral("t");
    l.display = DisplayRef{QStringLiteral("u"), QStringLiteral("LEFT"), 1920, 1200};
    l.frame = UnitRect{0.1, 0.2, 0.3, 0.4};
    l.state = std::move(state);
    l.document = std::move(document);
    return l;
}

// The active index defaults to 1 rather than 0, which makes its reset by apply() visible.
WindowLayout browser(QStringList urls, bool isPrivate = false, qint64 active = 1) {
    return withState(WindowState(BrowserWindowState{std::move(urls), active, isPrivate}));
}

TEST(WindowContentTextTest, TextOfEachKind) {
    EXPECT_EQ(WindowContentText::text(browser({"https://a", "https://b"})), QStringLiteral("https://a\nhttps://b"));
    EXPECT_EQ(WindowContentText::text(withState(WindowState(ProjectWindowState{"/p/q"}))), QStringLiteral("/p/q"));
    EXPECT_EQ(WindowContentText::text(withState(WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}))),
              QStringLiteral("/a\n/b"));
    // The document is stored as a percent-encoded address but edited as a path, so %20 appears as
    // a space.
    EXPECT_EQ(WindowContentText::text(withState(std::nullopt, QStringLiteral("file:///home/u/a%20b.txt"))),
              QStringLiteral("/home/u/a b.txt"));
    // No content and no document: nothing to edit.
    EXPECT_EQ(WindowContentText::text(withState(std::nullopt)), std::nullopt);
    // A document that can't be read as a file address gives the same result as no document.
    EXPECT_EQ(WindowContentText::text(withState(std::nullopt, QStringLiteral("not a url with spaces"))), std::nullopt);
}

TEST(WindowContentTextTest, LinesSplitAtEveryBreakAndTrimSpaces) {
    // The breaks tried are CR LF, a lone CR, U+2028, U+2029, U+0085, vertical tab, form feed and
    // LF. Pieces that are empty or hold just spaces, tabs or no-break spaces are dropped, so the
    // long tail after "h" yields a single line, "i".
    const QString text = QStringLiteral("a\r\nb\rc\u2028d\u2029e\u0085f\vg\fh\n\n \t\u00A0\n\u00A0 i \t");
    EXPECT_EQ(WindowContentText::lines(text), (QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    EXPECT_TRUE(WindowContentText::lines(QString()).isEmpty());
}

TEST(WindowContentTextTest, BrowserAddressesGetASchemeUnlessTheyHaveOne) {
    const WindowLayout old = browser({"https://old"}, true);
    const WindowLayout applied = WindowContentText::apply(
        QStringLiteral("  example.com\nhttp://plain.example/x\nabout:blank\nlocalhost:8080\nmailto:a@b\n\n"), old);
    ASSERT_TRUE(applied.state && applied.state->browser());
    EXPECT_EQ(applied.state->browser()->urls,
              (QStringList{"https://example.com", "http://plain.example/x", "about:blank", "https://localhost:8080",
                           "https://mailto:a@b"}));
    // The old index was 1. It pointed into the replaced list, so it starts again at 0, while the
    // private flag is carried over.
    EXPECT_EQ(applied.state->browser()->activeIndex, 0);
    EXPECT_TRUE(applied.state->browser()->isPrivate);
    // Only state and document change.
    WindowLayout rest = applied;
    // With the old state put back, one comparison covers the remaining fields together.
    rest.state = old.state;
    EXPECT_EQ(rest, old);
    // No lines: a browser state without addresses (consumers clamp the active index).
    const WindowLayout empty = WindowContentText::apply(QStringLiteral(" \n"), old);
    ASSERT_TRUE(empty.state && empty.state->browser());
    EXPECT_TRUE(empty.state->browser()->urls.isEmpty());
}

TEST(WindowContentTextTest, PathsExpandTheTildeAndFilesBecomeFileUrls) {
    const QString home = QDir::homePath();
    const WindowLayout project = withState(WindowState(ProjectWindowState{"/old"}), QStringLiteral("file:///doc"));
    // A project has one path, so the first line is taken and "/ignored" is dropped. The document
    // stays, because the state carries the content here.
    const WindowLayout p = WindowContentText::apply(QStringLiteral("~/Code/app\n/ignored"), project);
    EXPECT_EQ(p.state, std::optional<WindowState>(WindowState(ProjectWindowState{home + "/Code/app"})));
    EXPECT_EQ(p.document, project.document);
    // No lines remove the project state; the window is then a file item.
    EXPECT_FALSE(WindowContentText::apply(QString(), project).state.has_value());
    EXPECT_EQ(WindowContentText::expandTilde(QStringLiteral("~")), home);
    EXPECT_EQ(WindowContentText::expandTilde(QStringLiteral("/a/~b")), QStringLiteral("/a/~b"));
    // "~name" becomes that user's home as the system knows it, /root for root. An unknown user
    // leaves the text as typed, and a tilde further inside a path is not expanded.
    EXPECT_EQ(WindowContentText::expandTilde(QStringLiteral("~root/x")), QStringLiteral("/root/x"));
    EXPECT_EQ(WindowContentText::expandTilde(QStringLiteral("~no-such-user-zs/x")), QStringLiteral("~no-such-user-zs/x"));

    const WindowLayout terminal = withState(WindowState(TerminalWindowState{{"/a"}, QStringLiteral("make")}));
    // Empty text keeps the terminal state, unlike a project's: the command "make" is stored in the
    // same state and would be lost with it.
    const WindowLayout t = WindowContentText::apply(QString(), terminal);
    ASSERT_TRUE(t.state && t.state->terminal());
    EXPECT_TRUE(t.state->terminal()->directories.isEmpty());
    EXPECT_EQ(t.state->terminal()->command, std::optional<QString>("make"));
    EXPECT_EQ(WindowContentText::apply(QStringLiteral("~\n/b"), terminal).state->terminal()->directories,
              (QStringList{home, "/b"}));

    // Without a state the text goes to the document, which is stored as a fully encoded file
    // address.
    const WindowLayout file = withState(std::nullopt, QStringLiteral("file:///old.txt"));
    EXPECT_EQ(WindowContentText::apply(QStringLiteral("~/Notes/a b.txt"), file).document,
              std::optional<QString>(QUrl::fromLocalFile(home + "/Notes/a b.txt").toString(QUrl::FullyEncoded)));
    // The expected ending is spelled out here, so this check does not lean on the same Qt
    // conversion as the one before.
    EXPECT_TRUE(WindowContentText::apply(QStringLiteral("~/Notes/a b.txt"), file).document->endsWith("/Notes/a%20b.txt"));
    // A no-break space counts as blank. No line is left, and the document is removed.
    EXPECT_EQ(WindowContentText::apply(QStringLiteral("\u00A0\n"), file).document, std::nullopt);
    // A text that starts like an option is still a path under the current folder, never an option.
    EXPECT_TRUE(WindowContentText::apply(QStringLiteral("-x"), file).document->startsWith("file:///"));
    // Round trip: the stored form gives the same text back.
    const WindowLayout round = WindowContentText::apply(QStringLiteral("/tmp/a b#c.txt"), file);
    // An unencoded # would start a fragment in the address and cut the path at "/tmp/a b", so
    // getting the whole path back shows that it was encoded.
    EXPECT_EQ(WindowContentText::text(round), QStringLiteral("/tmp/a b#c.txt"));
}

TEST(WindowContentTextTest, TerminalFoldersAreLabelledByHowTheyReopen) {
    WindowLayout terminal = withState(WindowState(TerminalWindowState{{"/a", "/b"}, std::nullopt}));
    for (const char* id : {"xterm", "debian-xterm", "org.gnome.Terminal", "kitty"}) {
        terminal.bundleID = QString::fromLatin1(id);
        EXPECT_EQ(WindowContentText::kindLabel(terminal), QStringLiteral("Folders — one window per folder")) << id;
    }
    // The state is the same as in the loop; the bundle ID alone changes the label.
    terminal.bundleID = QStringLiteral("com.googlecode.iterm2");
    EXPECT_EQ(WindowContentText::kindLabel(terminal), QStringLiteral("Folders — one per tab"));
}

TEST(WindowContentTextTest, FooterFollowsActivityAndFirstItem) {
    const QList<WindowContentItem> web{{0, browser({"a"})}};
    const QList<WindowContentItem> file{{0, withState(std::nullopt, "file:///a")}};
    EXPECT_EQ(WindowContentText::footer(false, web), QStringLiteral("Applied on the next Switch."));
    EXPECT_EQ(WindowContentText::footer(true, web), QStringLiteral("Apply changes the window's tabs right away."));
    EXPECT_EQ(WindowContentText::footer(true, file), QStringLiteral("Apply reopens the window with this content right away."));
    // With no item to look at, the footer uses the reopening text, as it does for a file.
    EXPECT_EQ(WindowContentText::footer(true, {}), QStringLiteral("Apply reopens the window with this content right away."));
}

TEST(LaunchProfileUseTest, Decide) {
    auto term = [](QStringList dirs, std::optional<QString> document = std::nullopt) {
        WindowLayout l;
        l.bundleID = kTerminalBundleID;
        // An empty folder list leaves the state unset, so term({}) is a window with a saved layout
        // and no content, not a terminal with zero folders.
        if (!dirs.isEmpty())
            l.state = WindowState(TerminalWindowState{dirs, std::nullopt});
        l.document = document;
        return l;
    };
    // The profile has the folder "/p" and a command. The cases below vary the saved windows
    // against it.
    const LaunchProfileContent profile(QStringLiteral("/p"), std::nullopt, {}, QStringLiteral("npm run dev"));
    const QString id = kTerminalBundleID;
    EXPECT_EQ(LaunchProfileUses::decide(profile, id, {}), LaunchProfileUse::opened);
    EXPECT_EQ(LaunchProfileUses::decide(profile, id, {term({})}), LaunchProfileUse::opened);   // layout only
    // The first folder of the saved window decides. {"/p", "/q"} starts with the profile's "/p",
    // so the command still has a use; {"/q", "/p"} does not match, although "/p" is in the list.
    EXPECT_EQ(LaunchProfileUses::decide(profile, id, {term({"/p", "/q"})}), LaunchProfileUse::commandWithSavedWindow);
    EXPECT_EQ(LaunchProfileUses::decide(profile, id, {term({"/q", "/p"})}), LaunchProfileUse::unused);
    // Same folder but no command: the saved window already opens "/p", which leaves the profile
    // nothing to add.
    EXPECT_EQ(LaunchProfileUses::decide(LaunchProfileContent(QStringLiteral("/p"), {}, {}, {}), id, {term({"/p"})}),
              LaunchProfileUse::unused);
    WindowLayout web = term({});
    web.bundleID = QStringLiteral("com.google.Chrome");
    web.state = WindowState(BrowserWindowState{{"https://a"}, 0, false});
    // Saved web addresses are content as well, so the profile is unused although no terminal is
    // involved.
    EXPECT_EQ(LaunchProfileUses::decide(LaunchProfileContent(), web.bundleID, {web}), LaunchProfileUse::unused);
    EXPECT_EQ(LaunchProfileUses::caption(LaunchProfileUse::unused, QStringLiteral("XTerm")),
              QStringLiteral("Not used now: this workspace's saved windows already reopen the app's content."));
    EXPECT_EQ(LaunchProfileUses::caption(LaunchProfileUse::commandWithSavedWindow, QStringLiteral("XTerm")),
              QStringLiteral("The command runs when the saved XTerm window in this folder is reopened."));
}

} // namespace
} // namespace zenspan
