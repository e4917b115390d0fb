// The switch coordinator: after the restore, every visible application outside the workspace is
// hidden; Zenspan itself never is.

#include "RestoreWorld.h"

#include "capture/AutoAddApp.h"
#include "restore/RestoreCoordinator.h"
#include "workspace/SwitchCoordinator.h"

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

// The display name is whatever follows the last dot of the identifier, so "a.Mail" is named "Mail"
// and "build.zenspan" is named "zenspan".
RunningApp app(qint32 pid, const QString& id, bool hidden = false) {
    return RunningApp{pid, id, id.section(QLatin1Char('.'), -1), hidden};
}

// Keeps the order of the list and any duplicates, so comparing its result also checks the order in
// which applications were chosen.
QStringList ids(const QList<RunningApp>& apps) {
    QStringList out;
    for (const RunningApp& a : apps)
        out.append(a.bundleID);
    return out;
}

TEST(SwitchCoordinatorChoice, HidesOnlyVisibleApplicationsOutsideTheKeepSet) {
    const QString own = AutoAddApp::ownBundleID;
    struct Case {
        const char* name;
        QList<RunningApp> running;
        QSet<QString> keeping;
        QStringList hidden;
    };
    // Each row gives the running applications, the keep set and the identifiers expected back, in
    // listing order. The own-process row carries pid 77 under an identifier that is not Zenspan's,
    // so only the process check can spare it; the row before it has pid 1 with Zenspan's
    // identifier, so only the identifier check can.
    const QList<Case> cases{
        {"a visible other application", {app(1, "a.Mail")}, {"a.Editor"}, {"a.Mail"}},
        {"an application already hidden is not asked again", {app(1, "a.Mail", true)}, {}, {}},
        {"applications of the keep set stay", {app(1, "a.Editor"), app(2, "a.Chat")}, {"a.Editor", "a.Chat"}, {}},
        {"Zenspan itself is never hidden", {app(1, own), app(2, "a.Mail")}, {}, {"a.Mail"}},
        {"nor is Zenspan's own process under another identifier", {app(77, "build.zenspan"), app(2, "a.Mail")}, {},
         {"a.Mail"}},
        {"an empty workspace hides every visible application",
         {app(1, "a.Mail"), app(2, "a.Chat", true), app(3, "a.Music")}, {}, {"a.Mail", "a.Music"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the process identifier treated as Zenspan's own. It stays 77 in
        // every case, and only one row has an application with that pid.
        const QList<RunningApp> chosen = SwitchCoordinator::appsToHide(c.running, c.keeping, 77);
        EXPECT_EQ(ids(chosen), c.hidden);
        for (const RunningApp& a : chosen)
            EXPECT_FALSE(a.isHidden);
    }
    EXPECT_EQ(SwitchCoordinator::neverHidden(), QSet<QString>{own});
}

class SwitchCoordinatorRun : public RestoreWorld {};

// The keep set has to cover both the applications of the plan and those named only by its windows,
// and hiding has to use a listing made after the launches.
TEST_F(SwitchCoordinatorRun, HidesTheOtherApplicationsAfterTheRestoreHasLaunchedItsOwn) {
    const QString editor = QStringLiteral("org.example.Editor");
    const QString notes = QStringLiteral("org.example.Notes");   // launched by the restore
    const QString chat = QStringLiteral("org.example.Chat");     // named only by a saved window
    const qint32 editorPid = runApp(editor);
    addWindow(editorPid, QStringLiteral("Draft"), QRectF(0, 0, 300, 200));
    platform.install(notes, QStringLiteral("Notes"));
    onLaunch[notes] = {{FakeWindow::make(QStringLiteral("n"), QStringLiteral("Notes"), QRectF(0, 0, 300, 200)), 1s}};
    const qint32 chatPid = runApp(chat);
    const qint32 mailPid = runApp(QStringLiteral("org.example.Mail"));
    const qint32 musicPid = runApp(QStringLiteral("org.example.Music"), true);
    const qint32 quitterPid = runApp(QStringLiteral("org.example.Quitter"));
    // A second Zenspan process (this one is never listed): still never hidden.
    const qint32 otherZenspan = runApp(AutoAddApp::ownBundleID);
    // The quitter quits right after the switch lists the running applications.
    launch->afterListing = [&] {
        // Notes is not running until the restore launches it, so its presence marks a listing made
        // after the launch, and earlier listings leave the quitter alone. The first condition
        // keeps the removal from running twice. The list is read from the inner service, not
        // through the wrapper that carries this hook.
        if (platform.runningApplication(quitterPid) && ids(launch->inner.runningApps()).contains(notes))
            platform.removeRunning(quitterPid);
    };

    RestoreInput input;
    input.apps = {RestoreApp{editor, QStringLiteral("Editor"), {}}, RestoreApp{notes, QStringLiteral("Notes"), {}}};
    input.windows = {layout(editor, QStringLiteral("Draft")), layout(chat, QStringLiteral("Room"))};
    SwitchCoordinator switcher(controller->makeRestoreCoordinator(nullptr, true, true), launch);
    std::optional<SwitchCoordinator::Result> result = runToCompletion(switcher.run(input), clock, 1min);
    ASSERT_TRUE(result);

    // The three rows are Editor, Notes and Chat. Only Notes counts as launched, because the other
    // two were already running.
    EXPECT_EQ(result->report.apps.size(), 3);
    EXPECT_EQ(result->report.launchedAppCount(), 1);
    // Only the visible application outside the workspace was hidden; the one that quit was
    // passed over without an error.
    EXPECT_EQ(platform.hidden(), QList<qint32>{mailPid});
    // Each is spared for a different reason: Editor is in the plan, Chat has a saved window, Music
    // was hidden already, and the last one carries Zenspan's identifier.
    for (qint32 pid : {editorPid, chatPid, musicPid, otherZenspan})
        EXPECT_FALSE(platform.hidden().contains(pid));
    EXPECT_TRUE(ids(result->hidden).contains(QStringLiteral("org.example.Mail")));
    EXPECT_FALSE(ids(result->hidden).contains(notes));
}

TEST_F(SwitchCoordinatorRun, AnApplicationLeftInViewIsReported) {
    const QString editor = QStringLiteral("org.example.Editor");
    addWindow(runApp(editor), QStringLiteral("Draft"), QRectF(0, 0, 300, 200));
    const qint32 mailPid = runApp(QStringLiteral("org.example.Mail"));
    const qint32 chatPid = runApp(QStringLiteral("org.example.Chat"));
    // The request to hide Chat is still recorded, but the application stays in view, which only a
    // look after the request can reveal.
    platform.ignoreHide(chatPid);

    RestoreInput input;
    input.apps = {RestoreApp{editor, QStringLiteral("Editor"), {}}};
    input.windows = {layout(editor, QStringLiteral("Draft"))};
    SwitchCoordinator switcher(controller->makeRestoreCoordinator(nullptr, true, true), launch);
    std::optional<SwitchCoordinator::Result> result = runToCompletion(switcher.run(input), clock, 1min);
    ASSERT_TRUE(result);

    // The list holds the requests made, not their effect, so Chat appears in it although it never
    // went away.
    EXPECT_EQ(platform.hidden(), (QList<qint32>{mailPid, chatPid}));
    // The plan's application first, then the one still in view; the one hidden is not named.
    ASSERT_EQ(result->report.apps.size(), 2);
    EXPECT_EQ(result->report.apps[1].bundleID, QStringLiteral("org.example.Chat"));
    EXPECT_EQ(result->report.apps[1].outcome, AppLaunchOutcome::notHidden);
    // An application left in view counts as a problem, while Editor, which was already running,
    // does not.
    EXPECT_EQ(result->report.problemAppCount(), 1);
}

} // namespace
