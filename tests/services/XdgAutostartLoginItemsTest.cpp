/*
 * Checks that a login item is stored as a desktop entry in the autostart folder, and that a
 * service built on login items reports and changes their status. The fixture redirects
 * XDG_CONFIG_HOME to a temporary folder, so the entry under test is a real file that can be read
 * back, replaced by hand or blocked. Register and unregister calls change that file, and the
 * status is then compared with what it holds. The service tests need no files: they drive a fake
 * whose status, error and call counts stand in for the desktop.
 */
#include "platform/linux/XdgAutostartLoginItems.h"

#include "fakes/FakeLoginItems.h"
#include "platform/linux/DesktopEntries.h"
#include "services/SystemLoginItemService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Points XDG_CONFIG_HOME at a fresh folder for one test.
struct XdgAutostartLoginItemsTest : ::testing::Test {
    QTemporaryDir config;
    // Members are initialised before the constructor body runs, so this holds the caller's value,
    // not the temporary path set there.
    QByteArray previous = qgetenv("XDG_CONFIG_HOME");

    XdgAutostartLoginItemsTest() { qputenv("XDG_CONFIG_HOME", config.path().toUtf8()); }
    ~XdgAutostartLoginItemsTest() override { qputenv("XDG_CONFIG_HOME", previous); }

    QString entryPath() const { return config.path() + "/autostart/io.zenspan.Zenspan.desktop"; }

    QByteArray readEntry() const {
        QFile file(entryPath());
        // A missing or unreadable entry gives an empty array, so a comparison with the expected
        // text fails instead of stopping the test here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeEntry(const QByteArray& text) {
        QDir().mkpath(config.path() + "/autostart");
        QFile file(entryPath());
        // ASSERT_TRUE returns from the enclosing function on failure, which is why this helper has
        // to return void.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
};

} // namespace

TEST_F(XdgAutostartLoginItemsTest, RegisterWritesTheAutostartEntry) {
    XdgAutostartLoginItems items("io.zenspan.Zenspan", "Zenspan", {"/usr/bin/zenspan"});
    // The two paths must agree, because the fixture's helpers read and write entryPath() rather
    // than asking the object.
    EXPECT_EQ(items.filePath(), entryPath());
    EXPECT_EQ(items.mainAppStatus(), LoginItems::Status::NotRegistered);

    items.registerMainApp();
    EXPECT_EQ(readEntry(), "[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Zenspan\n"
                           "Exec=/usr/bin/zenspan\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(items.mainAppStatus(), LoginItems::Status::Enabled);

    // Registering again rewrites the same entry; no temporary files are left beside it.
    items.registerMainApp();
    // QDir::Hidden matters here: without it a leftover temporary file whose name starts with a dot
    // would go unnoticed.
    EXPECT_EQ(QDir(config.path() + "/autostart").entryList(QDir::Files | QDir::Hidden),
              QStringList{"io.zenspan.Zenspan.desktop"});

    items.unregisterMainApp();
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_EQ(items.mainAppStatus(), LoginItems::Status::NotRegistered);
    items.unregisterMainApp(); // nothing to remove: no error
}

TEST_F(XdgAutostartLoginItemsTest, ExecKeepsEveryArgumentWhole) {
    // The arguments cover characters that are special at different layers: space, double quote,
    // dollar, backtick and backslash for quoting, the percent sign for field codes, then a
    // semicolon, an apostrophe and an empty argument that must not vanish.
    const QStringList command{"/opt/My Apps/zen\"span$HOME`x`\\bin", "--name=100%", "a;b", "it's", "", "plain"};
    XdgAutostartLoginItems items("io.zenspan.Zenspan", "Zen\\span", command);
    items.registerMainApp();

    // Read back the way a desktop does: string escapes, then quoting, then field codes.
    const auto entry = DesktopEntry::parse(readEntry(), QStringLiteral("C"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Zen\\span");
    const auto tokens = DesktopExecExpander::tokenize(entry->exec);
    ASSERT_TRUE(tokens);
    QStringList read;
    for (const auto& token : *tokens)
        read.append(token.text);
    // Tokenizing only undoes the quoting, so the percent sign is still doubled: "--name=100%"
    // reads as "--name=100%%" until expand() turns the pair back into one.
    EXPECT_EQ(read, (QStringList{"/opt/My Apps/zen\"span$HOME`x`\\bin", "--name=100%%", "a;b", "it's", "",
                                 "plain"}));
    const DesktopExec exec = DesktopExecExpander::expand(*entry, {});
    ASSERT_TRUE(exec.ok()) << exec.error.toStdString();
    // This has to be fatal, since the next line indexes the first command line.
    ASSERT_EQ(exec.commandLines.size(), 1);
    EXPECT_EQ(exec.commandLines[0], command);
}

TEST_F(XdgAutostartLoginItemsTest, EntryTheDesktopSwitchedOffIsNotEnabled) {
    XdgAutostartLoginItems items("io.zenspan.Zenspan", "Zenspan", {"/usr/bin/zenspan"});
    // Besides the two switches that turn an entry off, the last case puts Hidden=true under
    // [Other], where it must not count, so the entry stays enabled.
    const struct {
        const char* text;
        LoginItems::Status status;
    } cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=zenspan\n", LoginItems::Status::Enabled},
        {"[Desktop Entry]\nExec=zenspan\nHidden=true\n", LoginItems::Status::NotRegistered},
        {"[Desktop Entry]\nExec=zenspan\nX-GNOME-Autostart-enabled=false\n", LoginItems::Status::NotRegistered},
        {"[Desktop Entry]\nExec=zenspan\n[Other]\nHidden=true\n", LoginItems::Status::Enabled},
    };
    // One object serves the whole loop, so a status cached from an earlier entry would fail a
    // later case.
    for (const auto& c : cases) {
        writeEntry(c.text);
        EXPECT_EQ(items.mainAppStatus(), c.status) << c.text;
    }
    // Registering turns a switched-off entry back on.
    items.registerMainApp();
    EXPECT_EQ(items.mainAppStatus(), LoginItems::Status::Enabled);
}

TEST_F(XdgAutostartLoginItemsTest, FailureToWriteIsAnError) {
    // The autostart folder is a file: the entry cannot be made.
    QFile blocker(config.path() + "/autostart");
    // Opening for writing creates the file, which takes the name the folder would need.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    XdgAutostartLoginItems items("io.zenspan.Zenspan", "Zenspan", {"/usr/bin/zenspan"});
    try {
        items.registerMainApp();
        // FAIL() returns from the test, so it is reached only when registering did not throw.
        FAIL() << "expected an error";
    } catch (const LoginItemsError& e) {
        EXPECT_FALSE(e.localizedDescription().isEmpty());
    }
    EXPECT_EQ(items.mainAppStatus(), LoginItems::Status::NotRegistered);
}

TEST(SystemLoginItemService, FollowsTheLoginItemStatus) {
    FakeLoginItems items;
    SystemLoginItemService service(items);
    const struct {
        LoginItems::Status status;
        bool enabled;
        bool approval;
    } cases[] = {
        {LoginItems::Status::NotRegistered, false, false},
        {LoginItems::Status::Enabled, true, false},
        {LoginItems::Status::RequiresApproval, false, true},
        {LoginItems::Status::NotFound, false, false},
    };
    for (const auto& c : cases) {
        // The service was built before the status changes, so it must ask the login items again
        // for each answer.
        items.setStatus(c.status);
        EXPECT_EQ(service.isEnabled(), c.enabled);
        EXPECT_EQ(service.requiresApproval(), c.approval);
    }
}

TEST(SystemLoginItemService, SetEnabledRegistersEvenWhenEnabledAndPassesErrorsOn) {
    FakeLoginItems items;
    SystemLoginItemService service(items);
    items.setStatus(LoginItems::Status::Enabled);
    // The status is already Enabled, so a count of 1 shows that the service does not skip the call
    // as redundant.
    service.setEnabled(true);
    EXPECT_EQ(items.registerCount(), 1);
    service.setEnabled(false);
    EXPECT_EQ(items.unregisterCount(), 1);
    EXPECT_FALSE(service.isEnabled());

    items.setError("The folder is read-only.");
    try {
        service.setEnabled(true);
        FAIL() << "expected an error";
    } catch (const LoginItemsError& e) {
        EXPECT_EQ(e.localizedDescription(), "The folder is read-only.");
    }
}
