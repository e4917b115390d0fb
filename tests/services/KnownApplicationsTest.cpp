/*
 * Checks the exact-text lookups that sort application ids into file managers, system tools,
 * terminals and browser families. The first two tests use the built-in lists and the table behind
 * them. The third adds the user's mimeapps.list, written under XDG_CONFIG_HOME, whose default
 * folder handler counts as a file manager while the file exists. That variable must therefore
 * point at a folder the tests may write to.
 */
#include "platform/linux/KnownApplications.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace zenspan;
namespace KA = zenspan::KnownApplications;

namespace {

// QFile flushes and closes when f goes out of scope, so the text is on disk before the caller's
// next lookup. A failed ASSERT_TRUE leaves just this helper, not the calling test.
void writeList(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

} // namespace

TEST(KnownApplications, EveryOriginalIdOfTheFourRolesHasARow) {
    for (const QStringList* list : {&KA::systemToolIDs(), &KA::terminalIDs(), &KA::chromiumIDs(), &KA::safariIDs()})
        for (const QString& id : *list)
            EXPECT_TRUE(KA::table().contains(id)) << id.toStdString();
    EXPECT_EQ(KA::systemToolIDs().size(), 17);
    EXPECT_EQ(KA::chromiumIDs().size(), 8);
}

TEST(KnownApplications, RolesHoldTheOriginalsAndTheirLinuxCounterparts) {
    struct Case {
        const char* id;
        bool fileManager, systemTool, terminal;
        std::optional<KA::BrowserFamily> browser;
    };
    // A file manager is a system tool too, but not the reverse: org.gnome.Settings is a system
    // tool alone. Empty braces in the last column mean no browser family.
    const Case cases[] = {
        {"com.apple.finder", true, true, false, {}},
        {"pcmanfm", true, true, false, {}},
        {"org.gnome.Nautilus", true, true, false, {}},
        {"org.gnome.Settings", false, true, false, {}},
        {"gnome-system-monitor", false, true, false, {}},
        {"org.gnome.Software", false, true, false, {}},
        {"debian-xterm", false, false, true, {}},
        {"org.kde.konsole", false, false, true, {}},
        {"com.apple.Terminal", false, false, true, {}},
        {"google-chrome", false, false, false, KA::BrowserFamily::chromium},
        {"firefox", false, false, false, KA::BrowserFamily::safari},
        {"org.example.editor", false, false, false, {}},
        // Exact text: another spelling is another application.
        {"Org.Gnome.Nautilus", false, false, false, {}},
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        EXPECT_EQ(KA::isFileManager(id), c.fileManager) << c.id;
        EXPECT_EQ(KA::isSystemTool(id), c.systemTool) << c.id;
        EXPECT_EQ(KA::isTerminal(id), c.terminal) << c.id;
        EXPECT_EQ(KA::browserFamily(id), c.browser) << c.id;
    }
}

TEST(KnownApplications, TheDefaultFolderHandlerIsTheFileManager) {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_FALSE(KA::isFileManager(QStringLiteral("org.example.Files")));
    // The entry under [Added Associations] must not win. Spaces around the equals sign are
    // dropped, and of the two default handlers the first counts, without its .desktop ending:
    // org.example.Files.
    writeList(config + "/mimeapps.list",
              "[Added Associations]\ninode/directory=org.example.Other.desktop;\n"
              "[Default Applications]\ntext/plain=org.example.Editor.desktop\n"
              "inode/directory = org.example.Files.desktop;org.gnome.Nautilus.desktop;\n");
    EXPECT_EQ(KA::defaultApplication("inode/directory"), QStringLiteral("org.example.Files"));
    EXPECT_TRUE(KA::isFileManager(QStringLiteral("org.example.Files")));
    EXPECT_TRUE(KA::isSystemTool(QStringLiteral("org.example.Files")));
    EXPECT_FALSE(KA::isFileManager(QStringLiteral("org.example.Other")));
    // Removing the file must undo the answer at once, so a remembered result would have to notice
    // that the file has gone.
    QFile::remove(config + "/mimeapps.list");
    EXPECT_FALSE(KA::isFileManager(QStringLiteral("org.example.Files")));
}
