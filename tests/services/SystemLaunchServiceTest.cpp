/*
 * Tests the launch service on top of a fake workspace that holds installed and running
 * applications and records what it is asked to do. Each test prepares the workspace, calls the
 * service and then compares the returned value, the thrown LaunchError or the recorded requests.
 * Coroutine methods go through await(), which hands back their result or rethrows their exception.
 * The checks cover filtering, fallback names, error mapping and items passed on unchanged.
 */
#include "services/SystemLaunchService.h"

#include "fakes/FakePlatformWorkspace.h"
#include "services/Await.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace zenspan;
using testing_await::await;

namespace {

struct SystemLaunchServiceTest : ::testing::Test {
    FakePlatformWorkspace workspace;
    SystemLaunchService service{workspace};

    // Process 42 plays the program itself, which the listing has to leave out.
    SystemLaunchServiceTest() { workspace.setCurrentProcessIdentifier(42); }
};

// Takes the name from the last dotted part, so "org.example.Editor" is called "Editor"; an empty
// id gives an empty name.
RunningApplication app(qint32 pid, const QString& id, ActivationPolicy policy = ActivationPolicy::Regular) {
    RunningApplication a;
    a.processIdentifier = pid;
    a.bundleIdentifier = id;
    a.localizedName = id.section('.', -1);
    a.activationPolicy = policy;
    return a;
}

} // namespace

TEST_F(SystemLaunchServiceTest, RunningAppsLeavesOutWhatIsNotAUserApplication) {
    workspace.addRunning(app(10, "org.example.Editor"));
    workspace.addRunning(app(42, "org.example.Zenspan"));                          // ourselves
    workspace.addRunning(app(11, "org.example.TrayOnly", ActivationPolicy::Accessory));
    workspace.addRunning(app(12, "org.example.Daemon", ActivationPolicy::Prohibited));
    workspace.addRunning(app(13, ""));                                             // no identity
    auto ended = app(14, "org.example.Ended");
    ended.isTerminated = true;
    workspace.addRunning(ended);
    auto nameless = app(15, "org.example.Nameless");
    nameless.localizedName.clear();
    // Being hidden does not exclude an application; the flag is carried into the result.
    nameless.isHidden = true;
    workspace.addRunning(nameless);

    // Of seven processes two remain, in the order they were added; the one without a name shows
    // its identifier instead.
    EXPECT_EQ(service.runningApps(),
              (QList<RunningApp>{{10, "org.example.Editor", "Editor", false},
                                 {15, "org.example.Nameless", "org.example.Nameless", true}}));
}

TEST_F(SystemLaunchServiceTest, LaunchStartsWithoutActivating) {
    const QUrl location = workspace.install("org.example.Editor", "Editor");
    EXPECT_TRUE(service.isInstalled("org.example.Editor"));
    const RunningApp started = await(service.launch("org.example.Editor"));
    // The workspace has already moved on to the next free process id, so the one just started is
    // one lower.
    EXPECT_EQ(started, (RunningApp{workspace.nextProcessIdentifier() - 1, "org.example.Editor", "Editor", false}));
    ASSERT_EQ(workspace.openRequests().size(), 1);
    EXPECT_EQ(workspace.openRequests()[0].applicationURL, location);
    EXPECT_FALSE(workspace.openRequests()[0].configuration.activates);
    // Tells a plain launch from opening an empty list, which does set this flag.
    EXPECT_FALSE(workspace.openRequests()[0].withItems);
}

TEST_F(SystemLaunchServiceTest, LaunchReportsTheAskedIdentifierAndFallsBackToItForTheName) {
    // Installed without a name, so the identifier has to serve as one.
    workspace.install("org.example.Nameless");
    const RunningApp started = await(service.launch("org.example.Nameless"));
    EXPECT_EQ(started.bundleID, "org.example.Nameless");
    EXPECT_EQ(started.name, "org.example.Nameless");
}

TEST_F(SystemLaunchServiceTest, LaunchAndOpenErrorsCarryTheIdentifier) {
    workspace.install("org.example.Broken");
    workspace.failOpening("org.example.Broken", "exec failed");
    // One application is unknown to the workspace, the other is known but fails to start; launch
    // and open must report the same error for the same cause.
    const struct {
        const char* id;
        LaunchError expected;
    } cases[] = {
        {"org.example.Missing", LaunchError::notInstalled("org.example.Missing")},
        {"org.example.Broken", LaunchError::launchFailed("org.example.Broken")},
    };
    for (const auto& c : cases) {
        try {
            await(service.launch(c.id));
            // Reached only when nothing was thrown; an exception of another type escapes the catch
            // and fails the test as well.
            ADD_FAILURE() << "launch " << c.id;
        } catch (const LaunchError& e) {
            EXPECT_EQ(e, c.expected);
        }
        try {
            await(service.open({QUrl::fromLocalFile("/tmp/a")}, c.id));
            ADD_FAILURE() << "open " << c.id;
        } catch (const LaunchError& e) {
            EXPECT_EQ(e, c.expected);
        }
    }
    EXPECT_FALSE(service.isInstalled("org.example.Missing"));
}

TEST_F(SystemLaunchServiceTest, OpenHandsEveryItemOverWhole) {
    const QUrl location = workspace.install("org.example.Files");
    // Items from the store reach the application as they are, one item each: no splitting,
    // no shell.
    const QList<QUrl> items{QUrl::fromLocalFile("/home/u/my folder; rm -rf ~"),
                            QUrl::fromLocalFile("/home/u/-n"), QUrl("https://example.com/?q=$(id)")};
    // The items hold a space, a semicolon, a leading dash and a command substitution, each of
    // which would change if a shell or an option parser saw it.
    await(service.open(items, "org.example.Files"));
    await(service.open({}, "org.example.Files"));
    ASSERT_EQ(workspace.openRequests().size(), 2);
    EXPECT_EQ(workspace.openRequests()[0].urls, items);
    EXPECT_EQ(workspace.openRequests()[0].applicationURL, location);
    EXPECT_FALSE(workspace.openRequests()[0].configuration.activates);
    // Items travel as URLs, not as command line arguments, where "-n" could be read as an option.
    EXPECT_TRUE(workspace.openRequests()[0].configuration.arguments.isEmpty());
    // An empty list still asks the application to open nothing.
    EXPECT_TRUE(workspace.openRequests()[1].withItems);
    EXPECT_TRUE(workspace.openRequests()[1].urls.isEmpty());
}

// Both causes that make launch() throw are swallowed here; an escaping exception would come out of
// await() and fail the test.
TEST_F(SystemLaunchServiceTest, OpenAppNeverFails) {
    workspace.install("org.example.Broken");
    workspace.failOpening("org.example.Broken");
    await(service.openApp("org.example.Missing"));
    await(service.openApp("org.example.Broken"));
    // Only the installed application gets as far as a request, which is recorded even though
    // opening it fails.
    ASSERT_EQ(workspace.openRequests().size(), 1);
    EXPECT_FALSE(workspace.openRequests()[0].configuration.activates);
}

TEST_F(SystemLaunchServiceTest, ProcessRequestsGoOnlyToRunningProcesses) {
    workspace.addRunning(app(10, "org.example.Editor"));
    service.hide(10);
    service.unhide(10);
    service.activate(10);
    // No process 99 was added, so these three calls must leave no trace in the lists below.
    service.hide(99);
    service.unhide(99);
    service.activate(99);
    EXPECT_EQ(workspace.hidden(), QList<qint32>{10});
    EXPECT_EQ(workspace.unhidden(), QList<qint32>{10});
    EXPECT_EQ(workspace.activated(), QList<qint32>{10});
}
