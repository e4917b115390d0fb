// The file-manager provider: Finder through its script, the desktop's file managers through
// their own list of windows on the session bus (a private bus with a small file-manager object
// of the test's own), and reopening a folder.

#include "FileManagerObject.h"
#include "platform/linux/FileManager1Windows.h"
#include "services/Await.h"
#include "services/FakeScriptRunner.h"
#include "services/FinderStateProvider.h"
#include "services/TerminalScripts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QProcess>
#include "RecordingLaunchService.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;
using testing_await::await;

namespace {

// Stands in for the file manager on the bus. An empty optional in windows or owner means that
// nobody answers there, which is also how both start out.
class FakeFileManager final : public FileManagerWindows {
public:
    std::optional<QHash<QString, QStringList>> windows;
    // Governs showFolders alone. When false, the call reports failure and records nothing, so
    // shown holds only the requests that succeeded.
    bool answers = true;
    QList<QList<QUrl>> shown;
    QCoro::Task<std::optional<QHash<QString, QStringList>>> openWindowsWithLocations() override {
        auto copy = windows;
        co_return copy;
    }
    QCoro::Task<bool> showFolders(QList<QUrl> folders) override {
        if (answers)
            shown.append(folders);
        co_return answers;
    }
    std::optional<qint64> owner;
    QCoro::Task<std::optional<qint64>> ownerProcess() override {
        auto copy = owner;
        co_return copy;
    }
};

LiveWindow window(const QRectF& frame, const QString& title, const QString& objectPath = {}) {
    LiveWindow w;
    w.frame = frame;
    w.title = title;
    // The test's object paths ride on the window's token.
    w.handle.token = objectPath.isEmpty() ? 0 : objectPath.back().digitValue() + 1;
    return w;
}

// Members are initialised in the order of declaration, so the provider has to stay below the three
// objects it is built from.
struct FinderProvider : ::testing::Test {
    std::shared_ptr<FakeScriptRunner> runner = std::make_shared<FakeScriptRunner>();
    std::shared_ptr<RecordingLaunchService> launch = std::make_shared<RecordingLaunchService>();
    std::shared_ptr<FakeFileManager> fileManager = std::make_shared<FakeFileManager>();
    // Turns the token back into an object path: token 1 gives /org/example/Files/window/0, and
    // token 0 gives none.
    FinderStateProvider provider{runner, launch, fileManager, [](const LiveWindow& w) -> std::optional<QString> {
                                     if (w.handle.token == 0)
                                         return std::nullopt;
                                     return QStringLiteral("/org/example/Files/window/%1").arg(w.handle.token - 1);
                                 }};
};

} // namespace

TEST_F(FinderProvider, HandlesFinderAndTheDesktopsFileManagers) {
    EXPECT_TRUE(provider.everyWindowHasState());
    for (const char* id : {"com.apple.finder", "pcmanfm", "org.gnome.Nautilus", "org.kde.dolphin"})
        EXPECT_TRUE(provider.handles(QString::fromLatin1(id))) << id;
    EXPECT_FALSE(provider.handles("debian-xterm"));
}

TEST_F(FinderProvider, FinderThroughItsScriptPairedByFrameAndName) {
    runner->answers.append(QStringLiteral(R"([
        {"bounds":{"x":0,"y":0,"width":800,"height":600},"name":"dev","path":"/Users/a/dev/"},
        {"bounds":{"x":900,"y":0,"width":400,"height":300},"name":"Recents","path":""}
    ])"));
    // The live windows come in the reverse order of the script's, and the second is one point off
    // in x and y. States are keyed by live index, so dev lands on 1. Recents is paired with index
    // 0 but has an empty path and gets no state.
    const auto states =
        await(provider.capture("com.apple.finder", {window({900, 0, 400, 300}, "Recents"), window({1, 1, 800, 600}, "dev")}));
    EXPECT_EQ(runner->scripts, QStringList{FinderScripts::windowsScript()});
    ASSERT_EQ(states.size(), 1);
    // The default is a state of another kind, so a missing key fails the comparison instead of
    // passing unnoticed.
    EXPECT_EQ(states.value(1, WindowState(BrowserWindowState{})), WindowState(ProjectWindowState{"/Users/a/dev"}));
}

TEST_F(FinderProvider, DesktopFileManagersThroughTheirListOfWindows) {
    // The first location of a window counts: it is decoded and loses its closing slash, except for
    // the root, which would otherwise be empty. The sftp address is no local folder and gives no
    // state. Window 5 belongs to no live window and is ignored.
    fileManager->windows = QHash<QString, QStringList>{
        {"/org/example/Files/window/0", {"file:///home/u/Music%20box/", "file:///home/u"}},
        {"/org/example/Files/window/1", {"sftp://host/srv"}},
        {"/org/example/Files/window/2", {"file:///"}},
        {"/org/example/Files/window/5", {"file:///elsewhere"}},
    };
    // The third window has no object path, so it cannot be looked up; with the sftp window gone as
    // well, indexes 0 and 3 remain.
    const QList<LiveWindow> live{window({0, 0, 500, 400}, "Music box", "/0"), window({600, 0, 500, 400}, "srv", "/1"),
                                 window({0, 500, 500, 400}, "No path"), window({600, 500, 500, 400}, "/", "/2")};
    const auto states = await(provider.capture("org.example.Files", live));
    EXPECT_TRUE(runner->scripts.isEmpty());
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.value(0, WindowState(BrowserWindowState{})), WindowState(ProjectWindowState{"/home/u/Music box"}));
    EXPECT_EQ(states.value(3, WindowState(BrowserWindowState{})), WindowState(ProjectWindowState{"/"}));
    // No file manager on the bus: no state, no error.
    fileManager->windows.reset();
    EXPECT_TRUE(await(provider.capture("org.example.Files", live)).isEmpty());
}

TEST_F(FinderProvider, ReopenShowsTheFolderThroughTheBusElseThroughTheLaunchService) {
    // The bus does not say which application owns the name, only its process. Process 11 is listed
    // here as pcmanfm, the saved application, so the bus may be used.
    launch->running = {{11, "pcmanfm"}, {12, "org.gnome.Nautilus"}};
    fileManager->owner = 11;
    await(provider.reopen(WindowState(ProjectWindowState{"/home/u/a b"}), "pcmanfm"));
    // The folder's address ends in a slash although the saved path does not.
    EXPECT_EQ(fileManager->shown, QList<QList<QUrl>>{{QUrl::fromLocalFile("/home/u/a b/")}});
    EXPECT_TRUE(launch->opened.isEmpty());
    // The owner is still the right one, but the call now fails, and the launch service has to take
    // over with the same folder and application.
    fileManager->answers = false;
    await(provider.reopen(WindowState(ProjectWindowState{"/srv"}), "pcmanfm"));
    ASSERT_EQ(launch->opened.size(), 1);
    EXPECT_EQ(launch->opened[0].first, QList<QUrl>{QUrl::fromLocalFile("/srv/")});
    EXPECT_EQ(launch->opened[0].second, QStringLiteral("pcmanfm"));
    // Finder opens through the launch service without the bus; other kinds are ignored; a
    // relative path opens nothing.
    await(provider.reopen(WindowState(ProjectWindowState{"/Users/a"}), "com.apple.finder"));
    EXPECT_EQ(launch->opened.size(), 2);
    await(provider.reopen(WindowState(TerminalWindowState{{"/a"}, std::nullopt}), "pcmanfm"));
    // A relative path such as "-rf" is refused with an error, unlike a state of another kind,
    // which passes silently. The unchanged count below shows that neither reached the launch
    // service.
    EXPECT_THROW(await(provider.reopen(WindowState(ProjectWindowState{"-rf"}), "pcmanfm")), LaunchError);
    EXPECT_EQ(launch->opened.size(), 2);
}

TEST_F(FinderProvider, ReopenUsesTheBusOnlyWhenItsOwnerIsTheSavedFileManager) {
    launch->running = {{12, "org.gnome.Nautilus"}, {13, "thunar"}};
    // Another file manager holds the name, or nobody does (and none is started): the saved one
    // opens the folder through the launch service.
    for (const std::optional<qint64> owner : {std::optional<qint64>(12), std::optional<qint64>()}) {
        fileManager->owner = owner;
        // Cleared on each pass so that the count of 1 belongs to this owner alone. The bus record
        // is not cleared and must stay empty through both passes.
        launch->opened.clear();
        await(provider.reopen(WindowState(ProjectWindowState{"/home/u"}), "pcmanfm"));
        EXPECT_TRUE(fileManager->shown.isEmpty());
        ASSERT_EQ(launch->opened.size(), 1);
        EXPECT_EQ(launch->opened[0].second, QStringLiteral("pcmanfm"));
    }
    // Process 13 is thunar, the application asked for this time, so the bus is used again and
    // nothing is launched.
    fileManager->owner = 13;
    launch->opened.clear();
    await(provider.reopen(WindowState(ProjectWindowState{"/home/u"}), "thunar"));
    EXPECT_EQ(fileManager->shown.size(), 1);
    EXPECT_TRUE(launch->opened.isEmpty());
}

// --- the session-bus backing -------------------------------------------------------------------

namespace {

// A session bus of this test's own.
struct PrivateBus {
    PrivateBus() {
        // With --nofork the daemon stays a child of this process, which kill() can end. It prints
        // its address on standard output, from where it is read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // On failure the address stays empty, and the test takes that as the sign to skip.
        if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
            return;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        // The connections are closed before their daemon goes away. The names must be those used
        // by the test, since QtDBus keeps connections by name.
        QDBusConnection::disconnectFromBus(QStringLiteral("zenspan-fm-service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("zenspan-fm-client"));
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    QProcess daemon;
    QString address;
};

} // namespace


TEST(FileManager1Windows, ReadsTheWindowsAndShowsFoldersOverTheBus) {
    // Declared first and so destroyed last: the objects using the connections are gone before its
    // destructor closes them.
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not available";
    // The service and its client get separate connections, so the calls really travel over the
    // bus.
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("zenspan-fm-service"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("zenspan-fm-client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());

    FileManager1Windows windows(client);
    // Nobody offers the service yet.
    EXPECT_EQ(QCoro::waitFor(windows.openWindowsWithLocations()), std::nullopt);
    EXPECT_FALSE(QCoro::waitFor(windows.showFolders({QUrl::fromLocalFile("/tmp/")})));
    EXPECT_EQ(QCoro::waitFor(windows.ownerProcess()), std::nullopt);

    testdbus::FileManagerObject fileManager;
    auto* object = &fileManager;
    object->windows = {{"/org/example/Files/window/1", {"file:///home/u", "file:///tmp"}}};
    // The object is registered before the name, so a client that sees the name already finds the
    // object behind it.
    ASSERT_TRUE(service.registerVirtualObject(FileManager1Windows::path, object));
    ASSERT_TRUE(service.registerService(FileManager1Windows::service));
    // The service side lives in this same process, so the owner is the test itself.
    EXPECT_EQ(QCoro::waitFor(windows.ownerProcess()), std::optional<qint64>(QCoreApplication::applicationPid()));

    // waitFor runs an event loop until the task ends, which also lets the service in this thread
    // answer the call.
    const auto open = QCoro::waitFor(windows.openWindowsWithLocations());
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, (QHash<QString, QStringList>{{"/org/example/Files/window/1", {"file:///home/u", "file:///tmp"}}}));
    EXPECT_TRUE(QCoro::waitFor(windows.showFolders({QUrl::fromLocalFile("/home/u/a b/")})));
    // The address travels in encoded form, with the space as %20.
    EXPECT_EQ(object->shown, QStringList{"file:///home/u/a%20b/"});
}

