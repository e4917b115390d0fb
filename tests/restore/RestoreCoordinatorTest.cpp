// The whole restore pipeline over the in-memory platform, in virtual time.

#include "restore/RestoreFakes.h"

#include <QFile>
#include <QTemporaryDir>

namespace zenspan::pipelinetest {
namespace {

const QString kMail = QStringLiteral("org.example.Mail");
const QString kEditor = QStringLiteral("org.example.Editor");
const QString kViewer = QStringLiteral("org.example.Viewer");
const QString kGone = QStringLiteral("org.example.Gone");
const QString kBrowser = QStringLiteral("org.example.Browser");

using Outcome = WindowRestoreOutcome;
using Reason = WindowRestoreReason;

RestoreReport::WindowResult result(const QString& app, const QString& title, Outcome outcome, bool reopened = false) {
    return RestoreReport::WindowResult{app, title, outcome, reopened};
}

class RestoreCoordinatorTest : public PipelineTest {};

// A cold switch: one application launched (its window shows after 1 s), one running hidden
// (unhidden), one running, one not installed.
TEST_F(RestoreCoordinatorTest, ColdRestoreLaunchesUnhidesAndReportsTheMissingApplication) {
    platform.install(kMail, QStringLiteral("Mail"));
    showsOnLaunch(kMail, FakeWindow::make(QStringLiteral("m1"), QStringLiteral("Inbox"), {50, 50, 700, 500}), 1s);
    running(100, kEditor, QStringLiteral("Editor"));
    window(100, QStringLiteral("e1"), QStringLiteral("Notes"));
    running(200, kViewer, QStringLiteral("Viewer"), true);
    window(200, QStringLiteral("v1"), QStringLiteral("Photos"));

    const QList<WindowLayout> windows{
        saved(kMail, QStringLiteral("Mail"), QStringLiteral("Inbox"), {0, 0, 0.5, 0.5}),
        saved(kEditor, QStringLiteral("Editor"), QStringLiteral("Notes"), {0.5, 0, 0.5, 0.5}),
        saved(kViewer, QStringLiteral("Viewer"), QStringLiteral("Photos"), {0, 0.5, 1, 0.5}),
        saved(kGone, QStringLiteral("Gone"), QStringLiteral("Anything")),
    };
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);

    const QList<RestoreStep> expectedSteps{
        RestoreStep::launching(QStringLiteral("Mail")), RestoreStep::waitingForWindows(),
        RestoreStep::placing(1, 4), RestoreStep::placing(2, 4), RestoreStep::placing(3, 4),
        RestoreStep::placing(4, 4), RestoreStep::finished()};
    EXPECT_EQ(steps, expectedSteps) << show(texts(steps));

    const QList<RestoreReport::AppResult> apps{
        {kMail, QStringLiteral("Mail"), AppLaunchOutcome::launched},
        {kEditor, QStringLiteral("Editor"), AppLaunchOutcome::alreadyRunning},
        {kViewer, QStringLiteral("Viewer"), AppLaunchOutcome::alreadyRunning},
        {kGone, QStringLiteral("Gone"), AppLaunchOutcome::notInstalled}};
    EXPECT_EQ(report.apps, apps);
    const QList<RestoreReport::WindowResult> results{
        result(QStringLiteral("Mail"), QStringLiteral("Inbox"), Outcome::placed(QStringLiteral("LEFT"), false)),
        result(QStringLiteral("Editor"), QStringLiteral("Notes"), Outcome::placed(QStringLiteral("LEFT"), false)),
        result(QStringLiteral("Viewer"), QStringLiteral("Photos"), Outcome::placed(QStringLiteral("LEFT"), false)),
        result(QStringLiteral("Gone"), QStringLiteral("Anything"), Outcome::skipped(Reason::appNotRunning))};
    EXPECT_EQ(report.windows, results);
    EXPECT_EQ(report.summary(), QStringLiteral("3 windows placed \u00B7 1 skipped \u00B7 1 app launched"));
    EXPECT_EQ(report.problemAppCount(), 1);

    // The launched application is looked at every 0.25 s until its window shows (4 pauses);
    // while its process shows none, the running applications are asked whether another
    // process shows its windows. Raising pauses 0.05 s before each window of another process;
    // settling waits 1.5 s.
    const QStringList expectedCalls{
        QStringLiteral("running apps"),
        QStringLiteral("launch org.example.Mail"),
        QStringLiteral("unhide 200"),
        QStringLiteral("running apps"),
        QStringLiteral("sleep 250ms"),
        QStringLiteral("running apps"),
        QStringLiteral("sleep 250ms"),
        QStringLiteral("running apps"),
        QStringLiteral("sleep 250ms"),
        QStringLiteral("running apps"),
        QStringLiteral("sleep 250ms"),
        QStringLiteral("set m1 AXSize 960x600"),
        QStringLiteral("set m1 AXPosition 0,0"),
        QStringLiteral("set m1 AXSize 960x600"),
        QStringLiteral("set e1 AXSize 960x600"),
        QStringLiteral("set e1 AXPosition 960,0"),
        QStringLiteral("set e1 AXSize 960x600"),
        QStringLiteral("set v1 AXSize 1920x600"),
        QStringLiteral("set v1 AXPosition 0,600"),
        QStringLiteral("set v1 AXSize 1920x600"),
        QStringLiteral("do v1 AXRaise"),
        QStringLiteral("sleep 50ms"),
        QStringLiteral("do e1 AXRaise"),
        QStringLiteral("sleep 50ms"),
        QStringLiteral("do m1 AXRaise"),
        QStringLiteral("activate 5000"),
        QStringLiteral("sleep 1500ms"),
    };
    const QStringList calls = this->calls({QStringLiteral("running apps"), QStringLiteral("launch "),
                                           QStringLiteral("unhide "), QStringLiteral("open"),
                                           QStringLiteral("activate "), QStringLiteral("sleep "),
                                           QStringLiteral("set "), QStringLiteral("do ")});
    EXPECT_EQ(calls, expectedCalls) << show(calls);
    EXPECT_EQ(elapsed(), 1s + 50ms + 50ms + 1500ms);
}

// Without Accessibility the applications are still launched and unhidden and their launch
// profiles run, but no window is listed, moved, raised, closed or minimized.
TEST_F(RestoreCoordinatorTest, LimitedModeTouchesNoWindowButRunsProfiles) {
    platform.install(kMail, QStringLiteral("Mail"));
    running(200, kViewer, QStringLiteral("Viewer"), true);
    window(200, QStringLiteral("v1"), QStringLiteral("Photos"));
    running(300, kBrowser, QStringLiteral("Browser"));
    provider->handled = {kBrowser};

    RestoreApp mail{kMail, QStringLiteral("Mail"), {}};
    mail.profile.file = QStringLiteral("/srv/mail/draft.eml");
    RestoreApp browser{kBrowser, QStringLiteral("Browser"), {}};
    browser.profile.folder = QStringLiteral("/srv/site");
    const QList<WindowLayout> windows{saved(kViewer, QStringLiteral("Viewer"), QStringLiteral("Photos")),
                                      saved(kMail, QStringLiteral("Mail"), QStringLiteral("Inbox"))};

    auto s = settings();
    s.isAccessibilityTrusted = false;
    s.closeOtherWindows = true;
    s.closeOtherApps = CloseOtherApps{};
    auto c = coordinator(s);
    const RestoreReport report = run(*c, {mail, browser}, windows);

    const QList<RestoreStep> expectedSteps{RestoreStep::launching(QStringLiteral("Mail")), RestoreStep::finished()};
    EXPECT_EQ(steps, expectedSteps) << show(texts(steps));
    EXPECT_EQ(report.profileOpenedCount, 2);
    const QList<RestoreReport::WindowResult> results{
        result(QStringLiteral("Viewer"), QStringLiteral("Photos"), Outcome::skipped(Reason::accessibilityOff)),
        result(QStringLiteral("Mail"), QStringLiteral("Inbox"), Outcome::skipped(Reason::accessibilityOff))};
    EXPECT_EQ(report.windows, results);
    EXPECT_EQ(report.closedWindowCount, 0);
    EXPECT_EQ(report.minimizedWindowCount, 0);

    const QStringList all = log.lines();
    EXPECT_EQ(calls({QStringLiteral("app "), QStringLiteral("get "), QStringLiteral("set "), QStringLiteral("do ")}),
              QStringList()) << show(all);
    const QStringList expectedCalls{QStringLiteral("running apps"), QStringLiteral("launch org.example.Mail"),
                                    QStringLiteral("unhide 200"),
                                    QStringLiteral("open org.example.Mail file:///srv/mail/draft.eml"),
                                    QStringLiteral("reopen org.example.Browser project /srv/site")};
    EXPECT_EQ(all, expectedCalls) << show(all);
    EXPECT_EQ(elapsed(), 0s);
}

TEST_F(RestoreCoordinatorTest, EmptyRestoreOnlyFinishes) {
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, {});
    EXPECT_EQ(steps, QList<RestoreStep>{RestoreStep::finished()});
    EXPECT_EQ(report, RestoreReport());
    EXPECT_EQ(report.summary(), QStringLiteral("0 windows placed"));
}

// Saved browser content: one saved window is already shown by a live window and is assigned
// to it; one is reopened and its window shows after 2 s; one is reopened but never opens a
// window: the two are waited for together, 30 s at most (121 looks, 0.25 s apart).
TEST_F(RestoreCoordinatorTest, SavedContentIsAssignedOrReopenedWithinTheContentLimit) {
    running(300, kBrowser, QStringLiteral("Browser"));
    window(300, QStringLiteral("b1"), QStringLiteral("Docs"));
    provider->handled = {kBrowser};
    const WindowState docs(BrowserWindowState{{QStringLiteral("https://a.example"), QStringLiteral("https://b.example")}, 0, false});
    const WindowState news(BrowserWindowState{{QStringLiteral("https://news.example")}, 0, false});
    const WindowState mail(BrowserWindowState{{QStringLiteral("https://mail.example")}, 0, false});
    provider->shown.insert(QStringLiteral("Docs"), docs);
    provider->shown.insert(QStringLiteral("News"), news);
    provider->onReopen = [this, news](const WindowState& state, const QString&) {
        if (state == news)
            showWindowLater(&clock, &ax, 300, FakeWindow::make(QStringLiteral("b2"), QStringLiteral("News"), {0, 0, 500, 400}), 2s);
    };

    QList<WindowLayout> windows{saved(kBrowser, QStringLiteral("Browser"), QStringLiteral("Docs")),
                                saved(kBrowser, QStringLiteral("Browser"), QStringLiteral("News")),
                                saved(kBrowser, QStringLiteral("Browser"), QStringLiteral("Mail"))};
    windows[0].state = docs;
    windows[1].state = news;
    windows[2].state = mail;

    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);

    const QList<RestoreStep> expectedSteps{RestoreStep::waitingForWindows(), RestoreStep::reopening(2),
                                           RestoreStep::placing(1, 3), RestoreStep::placing(2, 3),
                                           RestoreStep::placing(3, 3), RestoreStep::finished()};
    EXPECT_EQ(steps, expectedSteps) << show(texts(steps));
    const QList<RestoreReport::WindowResult> results{
        result(QStringLiteral("Browser"), QStringLiteral("Docs"), Outcome::placed(QStringLiteral("LEFT"), false)),
        result(QStringLiteral("Browser"), QStringLiteral("News"), Outcome::placed(QStringLiteral("LEFT"), false), true),
        result(QStringLiteral("Browser"), QStringLiteral("Mail"), Outcome::skipped(Reason::windowNotFound))};
    EXPECT_EQ(report.windows, results);
    const QStringList expectedCalls{QStringLiteral("capture org.example.Browser 1"),
                                    QStringLiteral("reopen org.example.Browser tabs https://news.example"),
                                    QStringLiteral("reopen org.example.Browser tabs https://mail.example"),
                                    QStringLiteral("capture org.example.Browser 1")};
    EXPECT_EQ(calls({QStringLiteral("capture "), QStringLiteral("reopen ")}), expectedCalls) << show(log.lines());

    // Both are reopened, then the window list is read until both new windows show: 121 reads,
    // since one never opens (plus the first listing, the listing before the reopens, two
    // after the wait, for the step's result and for matching, and one to see that the placed
    // windows landed).
    EXPECT_EQ(looksAt(300), 1 + 1 + 121 + 2 + 1);
    EXPECT_EQ(elapsed(), 30s);
}

// A document whose file is gone is reported and not opened; one whose file exists is handed to
// its application, which is watched until its windows show the document.
TEST_F(RestoreCoordinatorTest, MissingDocumentsAreReportedAndExistingOnesReopened) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString present = QUrl::fromLocalFile(dir.filePath(QStringLiteral("plan.txt"))).toString();
    QFile file(dir.filePath(QStringLiteral("plan.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString gone = QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))).toString();

    running(100, kEditor, QStringLiteral("Editor"));
    launch->onOpen = [this, present](const QList<QUrl>&, const QString&) {
        FakeWindow w = FakeWindow::make(QStringLiteral("e2"), QStringLiteral("plan.txt"), {0, 0, 600, 400});
        w.document = present;
        showWindowLater(&clock, &ax, 100, w, 600ms);
    };

    QList<WindowLayout> windows{saved(kEditor, QStringLiteral("Editor"), QStringLiteral("plan.txt")),
                                saved(kEditor, QStringLiteral("Editor"), QStringLiteral("gone.txt"))};
    windows[0].document = present;
    windows[1].document = gone;
    auto c = coordinator();
    const RestoreReport report = run(*c, {}, windows);

    const QList<RestoreStep> expectedSteps{RestoreStep::waitingForWindows(), RestoreStep::reopening(1),
                                           RestoreStep::placing(1, 2), RestoreStep::placing(2, 2),
                                           RestoreStep::finished()};
    EXPECT_EQ(steps, expectedSteps) << show(texts(steps));
    EXPECT_EQ(calls({QStringLiteral("open ")}), QStringList{QStringLiteral("open org.example.Editor ") + present});
    const QList<RestoreReport::WindowResult> results{
        result(QStringLiteral("Editor"), QStringLiteral("plan.txt"), Outcome::placed(QStringLiteral("LEFT"), false), true),
        result(QStringLiteral("Editor"), QStringLiteral("gone.txt"), Outcome::skipped(Reason::documentMissing))};
    EXPECT_EQ(report.windows, results);
    EXPECT_EQ(report.summary(), QStringLiteral("1 window placed \u00B7 1 skipped"));
    // The editor is looked at right after the open and then every 0.25 s: the document shows
    // at 0.6 s, so at the third pause.
    EXPECT_EQ(elapsed(), 750ms);
}

} // namespace
} // namespace zenspan::pipelinetest
