/*
 * A LaunchProfile built from identifier, name and order starts with no folder, file, addresses,
 * command or workspace, so launching options stay absent until set.
 */
#include "model/LaunchProfile.h"

#include <gtest/gtest.h>

using namespace zenspan;

TEST(LaunchProfile, ANewProfileOpensNothing)
{
    LaunchProfile p("org.gnome.Terminal", "Terminal", 2);
    EXPECT_EQ(p.bundleID(), "org.gnome.Terminal");
    EXPECT_EQ(p.appName(), "Terminal");
    EXPECT_EQ(p.order(), 2);
    EXPECT_EQ(p.folderPath(), std::nullopt);
    EXPECT_EQ(p.filePath(), std::nullopt);
    EXPECT_TRUE(p.urls().isEmpty());
    EXPECT_EQ(p.terminalCommand(), std::nullopt);
    EXPECT_EQ(p.workspace(), nullptr);
}
