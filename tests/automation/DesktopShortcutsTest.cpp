/*
 * Checks how the shortcuts a desktop has taken for itself are turned into key combinations, from
 * GNOME's accelerators and settings listings and from KDE's shortcut file. The parsers are given
 * text directly. The last test works with real files in a temporary folder and counts the reads,
 * to show that a change of the desktop's settings causes one new read and other files cause none;
 * its file events arrive only while the event loop is served.
 */
#include "automation/HotkeyPlan.h"
#include "common/WaitUntil.h"
#include "platform/linux/DesktopShortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zenspan;

namespace {
// Modifier bits, joined with `|` in the tables below; the number before them in each
// `KeyCombination` is the key code.
constexpr quint32 C = KeyCombination::control, A = KeyCombination::alt, S = KeyCombination::shift,
                  W = KeyCombination::super;
}

TEST(DesktopShortcuts, GnomeAcceleratorsAndListings) {
    const struct {
        const char* accelerator;
        std::optional<KeyCombination> expected;
    } cases[] = {
        {"<Primary><Alt>t", KeyCombination{17, C | A}},
        {"<Control><Alt>Delete", KeyCombination{117, C | A}},
        {"<Super>Left", KeyCombination{123, W}},
        {"<Shift><Super>Page_Up", KeyCombination{116, S | W}},
        {"<Alt>F4", KeyCombination{118, A}},
        {"<Super>L", KeyCombination{37, W}},   // letters in either case
        {"<Alt>space", KeyCombination{49, A}},
        {"<Super>1", KeyCombination{18, W}},
        {"XF86AudioMute", std::nullopt},        // no key code of ours
        {"<Mod5>a", std::nullopt},              // a modifier we do not grab with
        {"", std::nullopt},
    };
    // An unknown key or modifier makes the whole accelerator unusable. "<Mod5>a" must not shrink
    // to a plain "a", which would mark the wrong combination as taken.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopShortcuts::parseGnomeAccelerator(c.accelerator), c.expected) << c.accelerator;

    // One setting can hold several accelerators, and they keep their order. `<Primary>` counts as
    // Control.
    EXPECT_EQ(DesktopShortcuts::parseGnomeValue("['<Super>Left', '<Primary><Alt>t']"),
              (QList<KeyCombination>{{123, W}, {17, C | A}}));
    // This is how an empty list of strings is printed, with its type in front; it means that no
    // shortcut is set.
    EXPECT_TRUE(DesktopShortcuts::parseGnomeValue("@as []").isEmpty());
    // Some settings hold a single string instead of a list, so the brackets are optional.
    EXPECT_EQ(DesktopShortcuts::parseGnomeValue("'<Super>l'"), (QList<KeyCombination>{{37, W}}));
    const QString listing = "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
                            "org.gnome.desktop.wm.keybindings always-on-top @as []\n"
                            "org.gnome.desktop.wm.keybindings switch-to-workspace-1 ['<Super>Home', '<Control><Alt>1']\n";
    // Three combinations from three lines: one, none and two.
    EXPECT_EQ(DesktopShortcuts::parseGsettingsListing(listing),
              (QList<KeyCombination>{{118, A}, {115, W}, {18, C | A}}));
}

TEST(DesktopShortcuts, KdeActiveShortcutsOnly) {
    // Each entry holds the active shortcut, the default and a label, and only the first field
    // counts: "Walk Through Windows" is set to none, so its default Alt+Tab must not appear. The
    // last entry has two active shortcuts, separated by a backslash and a "t" as written in the
    // file, and gives both.
    const QString rc = "[kwin]\n"
                       "_k_friendly_name=KWin\n"
                       "Switch to Desktop 1=Ctrl+F1,Ctrl+F1,Switch to Desktop 1\n"
                       "Window Close=Alt+F4,Alt+F4,Close Window\n"
                       "Expose=Ctrl+F9,Ctrl+F9,Toggle Present Windows\n"
                       "Kill Window=Meta+Ctrl+Esc,Meta+Ctrl+Esc,Kill a window\n"
                       "Walk Through Windows=none,Alt+Tab,Walk Through Windows\n"
                       "\n[org.kde.konsole.desktop]\n"
                       "_launch=Ctrl+Alt+T\\tMeta+Return,Ctrl+Alt+T,Konsole\n";
    EXPECT_EQ(DesktopShortcuts::parseKdeShortcuts(rc),
              (QList<KeyCombination>{{122, C}, {118, A}, {101, C}, {53, C | W}, {17, C | A}, {36, W}}));
}

namespace {

// Makes missing folders and rewrites an existing file in place. A failed assertion leaves only
// this function, not the test that called it.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Serves the event loop for a while, so that a watcher event would have arrived.
void serveEvents(int ms) {
    // The condition is never true, so this waits the full time while events are served.
    testkit::waitUntil([] { return false; }, ms, 10);
}

} // namespace

TEST(DesktopShortcuts, ReadAgainOnlyWhenTheDesktopsSettingsChange) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    // Puts the variable back in its destructor, so this happens also when a failed assertion
    // leaves the test early.
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("XDG_CURRENT_DESKTOP", value); }
    } restore{desktop};
    const QString kde = config.path() + "/kglobalshortcutsrc";
    writeFile(kde, "[kwin]\nClose Window=Alt+F4,Alt+F4,Close Window\n");
    writeFile(config.path() + "/dconf/user", "one");
    // Another program's file in the same folder.
    const QString other = config.path() + "/otherrc";

    DesktopShortcuts shortcuts(config.path());
    EXPECT_EQ(shortcuts.current(), (QSet<KeyCombination>{{118, A}}));
    EXPECT_EQ(shortcuts.reads(), 1);
    writeFile(other, "x");
    // Without this wait the count would be checked before an unwanted event had a chance to
    // arrive.
    serveEvents(600);
    EXPECT_EQ(shortcuts.current(), (QSet<KeyCombination>{{118, A}}));
    EXPECT_EQ(shortcuts.reads(), 1) << "nothing of the desktop changed";

    // Written in place, and replaced by another file as dconf does: one read each.
    writeFile(kde, "[kwin]\nClose Window=Alt+F4,Alt+F4,Close Window\n"
                   "[org.kde.konsole.desktop]\n_launch=Ctrl+Alt+T,Ctrl+Alt+T,Konsole\n");
    // `current` is not called while waiting, so the new read has to come from the file event
    // itself. Ten seconds is only the limit; the wait ends as soon as the count is right.
    ASSERT_TRUE(testkit::waitUntil([&] { return shortcuts.reads() == 2; }, 10000, 10));
    EXPECT_EQ(shortcuts.current(), (QSet<KeyCombination>{{118, A}, {17, C | A}}));
    writeFile(config.path() + "/dconf/user.new", "two, longer");
    // `QFile::rename` does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(config.path() + "/dconf/user"));
    ASSERT_TRUE(QFile::rename(config.path() + "/dconf/user.new", config.path() + "/dconf/user"));
    ASSERT_TRUE(testkit::waitUntil([&] { return shortcuts.reads() == 3; }, 10000, 10));
    // Removing and renaming can give more than one event. The extra wait shows that they still
    // lead to one read.
    serveEvents(600);
    EXPECT_EQ(shortcuts.reads(), 3);
    // The replacing file is watched in its turn.
    writeFile(config.path() + "/dconf/user", "three, longer still");
    // A watch that ended with the removed file would notice nothing here, and the count would stay
    // at 3.
    EXPECT_TRUE(testkit::waitUntil([&] { return shortcuts.reads() == 4; }, 10000, 10));
}
