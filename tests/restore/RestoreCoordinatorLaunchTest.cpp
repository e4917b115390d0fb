// The restore plan, the launch step and the launch-profile step.

#include "restore/RestoreFakes.h"

#include <QDir>

namespace zenspan::pipelinetest {
namespace {

// Checks the early part of a restore: merging launch profiles and saved windows into one plan,
// bringing the planned applications up, and opening what their profiles name. The steps feed each
// other: `plan` gives the ordered entries, `launchApps` fills the report and returns which
// applications run, and `openLaunchProfiles` acts only on those. Most tests drive one step alone
// through the helpers; the last one goes through a whole `run` to show that a failed launch also
// stops the profile. Results are read from the report, the progress steps and the log of calls to
// the fakes.
const QString kA = QStringLiteral("org.example.A");
const QString kB = QStringLiteral("org.example.B");
const QString kC = QStringLiteral("org.example.C");

class RestoreCoordinatorLaunchTest : public PipelineTest {
protected:
    // Drives the asynchronous launch step on the fake clock until it finishes. The outcome for
    // each application lands in the caller's `report`; the return value holds only what later
    // steps need.
    RestoreCoordinator::LaunchResult launchAll(RestoreCoordinator& c, const QList<RestoreApp>& plan,
                                               RestoreReport& report) {
        auto result = runToCompletion(c.launchApps(plan, report), clock);
        EXPECT_TRUE(result.has_value());
        return result.value_or(RestoreCoordinator::LaunchResult{});
    }
    // Takes `running` by value, so one map can serve several calls, and drops the `started` set. A
    // run that does not finish gives -1, which cannot be mistaken for a count of 0.
    int openProfiles(RestoreCoordinator& c, const QList<RestoreApp>& plan, RunningApps running) {
        QSet<QString> started;
        return runToCompletion(c.openLaunchProfiles(plan, running, {}, started), clock).value_or(-1);
    }
    static RestoreApp app(const QString& id, const QString& name) { return RestoreApp{id, name, {}}; }
};

// Profile entries go before those that come from windows, so A leads although a window of B is
// listed first. A keeps its profile's name and URLs over "A window", and B takes its name from the
// first of its two windows.
TEST_F(RestoreCoordinatorLaunchTest, PlanKeepsTheFirstEntryPerApplication) {
    RestoreApp a = app(kA, QStringLiteral("A from profile"));
    a.profile.urls = {QStringLiteral("https://a.example")};
    const QList<WindowLayout> windows{saved(kB, QStringLiteral("B first"), QStringLiteral("1")),
                                      saved(kA, QStringLiteral("A window"), QStringLiteral("2")),
                                      saved(kB, QStringLiteral("B second"), QStringLiteral("3"))};
    const QList<RestoreApp> expected{a, app(kB, QStringLiteral("B first"))};
    EXPECT_EQ(RestoreCoordinator::plan({a}, windows), expected);
    EXPECT_EQ(RestoreCoordinator::plan({}, {}), QList<RestoreApp>());
}

TEST_F(RestoreCoordinatorLaunchTest, LaunchesInPlanOrderAndReportsEachApplication) {
    platform.install(kA, QStringLiteral("A"));
    platform.install(kC, QStringLiteral("C"));
    platform.install(QStringLiteral("org.example.D"), QStringLiteral("D"));
    // The four applications cover the different ends: A and C start, B is not installed, and D is
    // installed but fails to open.
    platform.failOpening(QStringLiteral("org.example.D"));
    auto c = coordinator();
    RestoreReport report;
    const auto result = launchAll(*c, {app(kA, QStringLiteral("A")), app(kB, QStringLiteral("B")),
                                       app(kC, QStringLiteral("C")), app(QStringLiteral("org.example.D"), QStringLiteral("D"))},
                                  report);

    // B gets no step, since nothing is launched for it, while D does, because its failure shows
    // only after the attempt.
    const QList<RestoreStep> expectedSteps{RestoreStep::launching(QStringLiteral("A")),
                                           RestoreStep::launching(QStringLiteral("C")),
                                           RestoreStep::launching(QStringLiteral("D"))};
    EXPECT_EQ(steps, expectedSteps) << show(texts(steps));
    const QList<RestoreReport::AppResult> apps{{kA, QStringLiteral("A"), AppLaunchOutcome::launched},
                                               {kB, QStringLiteral("B"), AppLaunchOutcome::notInstalled},
                                               {kC, QStringLiteral("C"), AppLaunchOutcome::launched},
                                               {QStringLiteral("org.example.D"), QStringLiteral("D"), AppLaunchOutcome::launchFailed,
                                                QStringLiteral("failed")}};
    // The report keeps an entry for every planned application in plan order, failures included.
    EXPECT_EQ(report.apps, apps);
    EXPECT_EQ(result.launched, (QSet<QString>{kA, kC}));
    // Only applications that really started are in the map, so later steps find nothing to act on
    // for B and D.
    EXPECT_EQ(result.running.keys().size(), 2);
    EXPECT_EQ(result.running.value(kA).pid, 5000);
    EXPECT_EQ(result.running.value(kC).pid, 5001);
    // Launched without being brought to the front.
    for (const auto& request : platform.openRequests())
        EXPECT_FALSE(request.configuration.activates);
}

TEST_F(RestoreCoordinatorLaunchTest, OnlyTheFirstRunningInstanceIsUnhiddenAndUsed) {
    // The last argument marks the application as hidden. Both instances of A are hidden, so a
    // single unhide call for 10 shows that the second is left alone; B is visible and needs none.
    running(10, kA, QStringLiteral("A"), true);
    running(11, kA, QStringLiteral("A"), true);
    running(12, kB, QStringLiteral("B"), false);
    auto c = coordinator();
    RestoreReport report;
    const auto result = launchAll(*c, {app(kA, QStringLiteral("A")), app(kB, QStringLiteral("B"))}, report);

    EXPECT_TRUE(steps.isEmpty());
    EXPECT_EQ(calls({QStringLiteral("unhide "), QStringLiteral("launch ")}), QStringList{QStringLiteral("unhide 10")});
    EXPECT_EQ(result.running.value(kA).pid, 10);
    // Recorded as it was when the restore began: the content step waits for a hidden one.
    EXPECT_TRUE(result.running.value(kA).isHidden);
    // An application that was already running is kept out of this set, which lets later steps tell
    // it from one started by the restore.
    EXPECT_TRUE(result.launched.isEmpty());
    EXPECT_EQ(report.apps[0].outcome, AppLaunchOutcome::alreadyRunning);
    EXPECT_EQ(report.apps[1].outcome, AppLaunchOutcome::alreadyRunning);
}

TEST_F(RestoreCoordinatorLaunchTest, ProfilesOpenTheirItemsAndCountWhatOpened) {
    const QString chrome = QStringLiteral("com.google.Chrome");
    const QString terminal = QStringLiteral("com.apple.Terminal");
    running(20, chrome, QStringLiteral("Chrome"));
    running(21, terminal, QStringLiteral("Terminal"));
    running(22, kA, QStringLiteral("A"));
    running(23, kB, QStringLiteral("B"));
    // Content for these two goes through the provider and is logged as "reopen"; A and B get plain
    // "open" requests instead.
    provider->handled = {chrome, terminal};

    RestoreApp browser = app(chrome, QStringLiteral("Chrome"));
    // The empty entry is dropped: only the second address appears in the expected call.
    browser.profile.urls = {QString(), QStringLiteral("https://start.example")};
    RestoreApp shell = app(terminal, QStringLiteral("Terminal"));
    // No folder is set, so the command is expected to start in the home folder.
    shell.profile.command = QStringLiteral("htop");
    RestoreApp plain = app(kA, QStringLiteral("A"));
    plain.profile.folder = QStringLiteral("/srv/a");
    plain.profile.file = QStringLiteral("/srv/a/readme.txt");
    RestoreApp failing = app(kB, QStringLiteral("B"));
    failing.profile.folder = QStringLiteral("/srv/b");
    failing.profile.file = QStringLiteral("/srv/b/readme.txt");
    RestoreApp notRunning = app(kC, QStringLiteral("C"));
    notRunning.profile.file = QStringLiteral("/srv/c.txt");
    // Only B's folder request fails; the path compared ends in a slash because folders are handed
    // on that way. B's file is still asked for afterwards, so one failed item does not end the
    // profile.
    launch->onOpen = [](const QList<QUrl>& items, const QString&) {
        if (items.value(0).path() == QStringLiteral("/srv/b/"))
            throw LaunchError::launchFailed(QStringLiteral("org.example.B"));
    };

    auto c = coordinator();
    RestoreReport report;
    // C is left out here, so it is missing from `result.running` and its profile must open
    // nothing.
    const auto result = launchAll(*c, {app(chrome, QStringLiteral("Chrome")), app(terminal, QStringLiteral("Terminal")),
                                       app(kA, QStringLiteral("A")), app(kB, QStringLiteral("B"))},
                                  report);
    // The whole log is compared below, so entries from the launch step have to go first.
    log.clear();
    const int count = openProfiles(*c, {browser, shell, plain, failing, notRunning}, result.running);

    const QStringList expectedCalls{
        QStringLiteral("reopen com.google.Chrome tabs https://start.example"),
        QStringLiteral("reopen com.apple.Terminal terminal ") + QDir::homePath() + QStringLiteral(" $ htop"),
        QStringLiteral("open org.example.A file:///srv/a/"),
        QStringLiteral("open org.example.A file:///srv/a/readme.txt"),
        QStringLiteral("open org.example.B file:///srv/b/"),
        QStringLiteral("open org.example.B file:///srv/b/readme.txt"),
    };
    EXPECT_EQ(log.lines(), expectedCalls) << show(log.lines());
    // Six calls are made and one throws: one for Chrome, one for Terminal, two for A and only the
    // file for B make 5.
    EXPECT_EQ(count, 5);
}

// Stored folder and file paths reach the application only as absolute file URLs, each one
// item of its own: a relative path (which could start with "-") opens nothing.
TEST_F(RestoreCoordinatorLaunchTest, ProfilePathsReachApplicationsOnlyAsAbsoluteFileURLs) {
    running(22, kA, QStringLiteral("A"));
    RestoreApp plain = app(kA, QStringLiteral("A"));
    plain.profile.folder = QStringLiteral("-rf");
    plain.profile.file = QStringLiteral("--help /srv/x; rm -rf ~");
    auto c = coordinator();
    // The map is written by hand, with the same process as the one registered above, so the launch
    // step is not needed.
    const RunningApps runningApps{{kA, RunningApp{22, kA, QStringLiteral("A"), false}}};
    EXPECT_EQ(openProfiles(*c, {plain}, runningApps), 0);
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList());

    // Now both paths are absolute. The dash, the space and the semicolon stay ordinary characters
    // of a path, and each path travels as the single URL of its own request.
    plain.profile.folder = QStringLiteral("/srv/-rf");
    plain.profile.file = QStringLiteral("/srv/a b;rm -rf ~");
    EXPECT_EQ(openProfiles(*c, {plain}, runningApps), 2);
    ASSERT_EQ(platform.openRequests().size(), 2);
    // The folder gains a trailing slash on the way, "/srv/-rf" becoming "/srv/-rf/", while the
    // file path is unchanged.
    EXPECT_EQ(platform.openRequests()[0].urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/-rf/"))});
    EXPECT_EQ(platform.openRequests()[1].urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/a b;rm -rf ~"))});
}

TEST_F(RestoreCoordinatorLaunchTest, ProfileOfAnApplicationThatFailedToLaunchIsNotRun) {
    platform.install(kA, QStringLiteral("A"));
    platform.failOpening(kA, QStringLiteral("The Exec line of a has an unclosed quote."));
    RestoreApp a = app(kA, QStringLiteral("A"));
    // The path is absolute and would be accepted, so only the failed launch can keep it from being
    // opened.
    a.profile.file = QStringLiteral("/srv/a.txt");
    auto c = coordinator();
    const RestoreReport report = run(*c, {a}, {});
    EXPECT_EQ(report.apps[0].outcome, AppLaunchOutcome::launchFailed);
    // The desktop's reason reaches the report.
    EXPECT_EQ(report.apps[0].failureReason, QStringLiteral("The Exec line of a has an unclosed quote."));
    EXPECT_EQ(report.profileOpenedCount, 0);
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList());
}

} // namespace
} // namespace zenspan::pipelinetest
