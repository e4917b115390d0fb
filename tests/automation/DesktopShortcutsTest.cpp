#include "automation/HotkeyPlan.h"
#include "platform/linux/DesktopShortcuts.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {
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
    for (const auto& c : cases)
        EXPECT_EQ(DesktopShortcuts::parseGnomeAccelerator(c.accelerator), c.expected) << c.accelerator;

    EXPECT_EQ(DesktopShortcuts::parseGnomeValue("['<Super>Left', '<Primary><Alt>t']"),
              (QList<KeyCombination>{{123, W}, {17, C | A}}));
    EXPECT_TRUE(DesktopShortcuts::parseGnomeValue("@as []").isEmpty());
    EXPECT_EQ(DesktopShortcuts::parseGnomeValue("'<Super>l'"), (QList<KeyCombination>{{37, W}}));
    const QString listing = "org.gnome.desktop.wm.keybindings close ['<Alt>F4']\n"
                            "org.gnome.desktop.wm.keybindings always-on-top @as []\n"
                            "org.gnome.desktop.wm.keybindings switch-to-workspace-1 ['<Super>Home', '<Control><Alt>1']\n";
    EXPECT_EQ(DesktopShortcuts::parseGsettingsListing(listing),
              (QList<KeyCombination>{{118, A}, {115, W}, {18, C | A}}));
}

TEST(DesktopShortcuts, KdeActiveShortcutsOnly) {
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
