// Restoring saved window content through the content providers, and matching around it.

#include "restore/RestoreFakes.h"

namespace zenspan::pipelinetest {
namespace {

const QString kBrowser = QStringLiteral("org.example.Browser");
const QString kEditor = QStringLiteral("org.example.Editor");

WindowState tabs(const QStringList& urls) { return WindowState(BrowserWindowState{urls, 0, false}); }
WindowState project(const QString& path) { return WindowState(ProjectWindowState{path}); }

class RestoreCoordinatorContentTest : public PipelineTest {
protected:
    WindowLayout content(const QString& bundleID, const QString& title, const WindowState& state) {
        WindowLayout w = saved(bundleID, bundleID.section(QLatin1Char('.'), -1), title);
        w.state = state;
        return w;
    }
    ReopenRecord restoreStates(RestoreCoordinator& c, const QList<WindowLayout>& windows, LiveByApp& live,
                               const RunningApps& running) {
        ReopenRecord record;
        EXPECT_TRUE(runToCompletion(c.restoreAppStates(windows, live, running, record), clock));
        return record;
    }
    static QStringList titles(const WindowMatches& matches) {
        QStringList out;
        for (const LiveWindow& w : matches)
            out.append(w.title);
        return out;
    }
};

TEST_F(RestoreCoordinatorContentTest, OpenWindowsShowingTheSavedTabsAreAssignedWithoutReopening) {
    const RunningApp browser = running(10, kBrowser, QStringLiteral("Browser"));
    window(10, QStringLiteral("b1"), QStringLiteral("Work"));
    window(10, QStringLiteral("b2"), QStringLiteral("Mail"));
    window(10, QStringLiteral("b3"), QStringLiteral("Other"));
    provider->handled = {kBrowser};
    provider->shown = {{QStringLiteral("Work"), tabs({"https://a.example", "https://b.example"})},
                       {QStringLiteral("Mail"), tabs({"https://mail.example"})},
                       {QStringLiteral("Other"), tabs({"https://x.example", "https://y.example", "https://z.example"})}};
    // Mail: exact. Work: 2 of 3 addresses in common. A third saved window shares 1 of 4
    // addresses with "Other" (below one half) and is reopened.
    const QList<WindowLayout> windows{
        content(kBrowser, QStringLiteral("saved mail"), tabs({"https://mail.example"})),
        content(kBrowser, QStringLiteral("saved work"), tabs({"https://a.example", "https://b.example", "https://c.example"})),
        content(kBrowser, QStringLiteral("saved other"), tabs({"https://x.example", "https://q.example"})),
    };
    auto c = coordinator();
    LiveByApp live{{kBrowser, c->windowsOf(browser)}};
    const ReopenRecord record = restoreStates(*c, windows, live, {{kBrowser, browser}});

    EXPECT_EQ(titles(record.assigned), (QStringList{QStringLiteral("Mail"), QStringLiteral("Work")}));
    EXPECT_EQ(record.assigned.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(calls({QStringLiteral("reopen ")}),
              QStringList{QStringLiteral("reopen org.example.Browser tabs https://x.example,https://q.example")});
    EXPECT_EQ(record.reopened, QSet<int>{2});
    EXPECT_EQ(steps, QList<RestoreStep>{RestoreStep::reopening(1)});
    // No window opened for it: the full 30 s.
    EXPECT_EQ(elapsed(), 30s);
}

// The provider's answer names windows by their position in the list it was given. Answers
// outside that list name no window: they neither count towards a complete reading nor pair
// anything.
TEST_F(RestoreCoordinatorContentTest, CaptureKeysOutsideTheListAreIgnored) {
    const RunningApp browser = running(10, kBrowser, QStringLiteral("Browser"));
    window(10, QStringLiteral("b1"), QStringLiteral("Work"));
    window(10, QStringLiteral("b2"), QStringLiteral("Mail"));
    provider->handled = {kBrowser};
    const WindowState work = tabs({"https://a.example"});
    provider->answer = [work](const QList<LiveWindow>&) {
        return QHash<int, WindowState>{{0, work}, {2, work}, {-1, work}, {1000, work}};
    };
    const QList<WindowLayout> windows{content(kBrowser, QStringLiteral("w"), work),
                                      content(kBrowser, QStringLiteral("m"), tabs({"https://mail.example"}))};
    auto c = coordinator();
    LiveByApp live{{kBrowser, c->windowsOf(browser)}};
    const LiveByApp before = live;
    const ReopenRecord record = restoreStates(*c, windows, live, {{kBrowser, browser}});

    // Only one of the two windows was read: the application goes to ordinary matching.
    EXPECT_EQ(record.fallback, (QSet<int>{0, 1}));
    EXPECT_TRUE(record.assigned.isEmpty());
    EXPECT_TRUE(record.reopened.isEmpty());
    EXPECT_EQ(calls({QStringLiteral("reopen ")}), QStringList());
    EXPECT_EQ(live, before);

    EXPECT_EQ(RestoreCoordinator::validCaptureCount({{0, work}, {2, work}, {-1, work}}, 2), 1);
    const QList<LiveWindow> one = c->windowsOf(browser).mid(0, 1);
    const auto assignment = RestoreCoordinator::assignByContent({0, 1}, windows, {{5, work}, {-3, work}, {0, work}}, one);
    EXPECT_EQ(assignment.assigned.keys(), QList<int>{0});
    EXPECT_EQ(assignment.unassigned, QList<int>{1});
}

TEST_F(RestoreCoordinatorContentTest, EarlierSavedWindowTakesTheBestPartnerFirst) {
    const QList<LiveWindow> live{LiveWindow{{1, 0, {}, {}}, kBrowser, QStringLiteral("B"), QStringLiteral("one")}};
    const WindowState same = tabs({"https://a.example"});
    const QList<WindowLayout> windows{content(kBrowser, QStringLiteral("x"), same), content(kBrowser, QStringLiteral("y"), same)};
    const auto assignment = RestoreCoordinator::assignByContent({0, 1}, windows, {{0, same}}, live);
    EXPECT_EQ(assignment.assigned.keys(), QList<int>{0});
    EXPECT_EQ(assignment.unassigned, QList<int>{1});
}

TEST_F(RestoreCoordinatorContentTest, AmongWindowsShowingTheSameContentTheSavedTitleDecides) {
    // Three windows in one state (terminals in one folder): the saved one is the one with its
    // title, not the first in live order.
    const WindowState same = tabs({"https://a.example"});
    const QList<LiveWindow> live{LiveWindow{{1, 0, {}, {}}, kBrowser, QStringLiteral("B"), QStringLiteral("one")},
                                 LiveWindow{{1, 1, {}, {}}, kBrowser, QStringLiteral("B"), QStringLiteral("two")},
                                 LiveWindow{{1, 2, {}, {}}, kBrowser, QStringLiteral("B"), QStringLiteral("three")}};
    const QList<WindowLayout> windows{content(kBrowser, QStringLiteral("three"), same)};
    const auto assignment = RestoreCoordinator::assignByContent({0}, windows, {{0, same}, {1, same}, {2, same}}, live);
    ASSERT_EQ(assignment.assigned.keys(), QList<int>{0});
    EXPECT_EQ(assignment.assigned.value(0).title, QStringLiteral("three"));
}

// An editor (windows without content are normal there): its projects are all reopened, then
// their windows waited for together; a reopen that fails is skipped.
TEST_F(RestoreCoordinatorContentTest, ProjectsAreReopenedThenWaitedForTogether) {
    const RunningApp editor = running(10, kEditor, QStringLiteral("Editor"));
    window(10, QStringLiteral("e0"), QStringLiteral("scratch"));
    provider->handled = {kEditor};
    provider->everyWindow = false;
    provider->failing = {project(QStringLiteral("/srv/b"))};
    provider->onReopen = [this](const WindowState& state, const QString&) {
        showWindowLater(&clock, &ax, 10, FakeWindow::make(QString(), state.project()->path, {0, 0, 400, 300}), 1s);
    };
    const QList<WindowLayout> windows{content(kEditor, QStringLiteral("a"), project(QStringLiteral("/srv/a"))),
                                      content(kEditor, QStringLiteral("b"), project(QStringLiteral("/srv/b"))),
                                      content(kEditor, QStringLiteral("c"), project(QStringLiteral("/srv/c")))};
    auto c = coordinator();
    LiveByApp live{{kEditor, c->windowsOf(editor)}};
    const ReopenRecord record = restoreStates(*c, windows, live, {{kEditor, editor}});

    EXPECT_EQ(calls({QStringLiteral("reopen ")}),
              (QStringList{QStringLiteral("reopen org.example.Editor project /srv/a"),
                           QStringLiteral("reopen org.example.Editor project /srv/b"),
                           QStringLiteral("reopen org.example.Editor project /srv/c")}));
    EXPECT_EQ(record.reopened, (QSet<int>{0, 2}));
    EXPECT_EQ(titles(record.assigned), (QStringList{QStringLiteral("/srv/a"), QStringLiteral("/srv/c")}));
    EXPECT_EQ(steps, QList<RestoreStep>{RestoreStep::reopening(3)});
    EXPECT_EQ(live.value(kEditor).size(), 3);
    EXPECT_EQ(elapsed(), 1s);
}

// An application that was hidden when the restore began gets up to 3 s (13 looks) to show a
// window before its content is read; one that was not hidden is read at once. (One more look
// lists its windows before its content is reopened.)
TEST_F(RestoreCoordinatorContentTest, HiddenApplicationWithoutWindowsIsGivenThreeSeconds) {
    RunningApp browser = running(10, kBrowser, QStringLiteral("Browser"), true);
    provider->handled = {kBrowser};
    const QList<WindowLayout> windows{content(kBrowser, QStringLiteral("w"), tabs({"https://a.example"}))};
    auto c = coordinator();
    LiveByApp live{{kBrowser, {}}};
    provider->failing = {tabs({"https://a.example"})};
    restoreStates(*c, windows, live, {{kBrowser, browser}});
    EXPECT_EQ(looksAt(10), 13 + 1);
    EXPECT_EQ(elapsed(), 3s);

    browser.isHidden = false;
    log.clear();
    const Clock::Instant before = clock.monotonicNow();
    restoreStates(*c, windows, live, {{kBrowser, browser}});
    EXPECT_EQ(looksAt(10), 1);
    EXPECT_EQ(clock.monotonicNow(), before);
}

TEST_F(RestoreCoordinatorContentTest, MatchingKeepsAssignedWindowsAndLeavesProviderContentOut) {
    const RunningApp browser = running(10, kBrowser, QStringLiteral("Browser"));
    window(10, QStringLiteral("b1"), QStringLiteral("Same"));
    window(10, QStringLiteral("b2"), QStringLiteral("Same"));
    provider->handled = {kBrowser};
    auto c = coordinator();
    const QList<LiveWindow> live = c->windowsOf(browser);
    const QList<WindowLayout> windows{saved(kBrowser, QStringLiteral("Browser"), QStringLiteral("Same")),
                                      content(kBrowser, QStringLiteral("Same"), tabs({"https://a.example"})),
                                      content(kBrowser, QStringLiteral("Same"), tabs({"https://b.example"}))};
    // b1 was chosen by content for saved window 1: saved window 0 gets b2, not b1; saved window
    // 2 (provider content, no fallback) stays unmatched.
    WindowMatches matches = c->matchWindows(windows, {{kBrowser, live}}, {{1, live[0]}}, {});
    EXPECT_EQ(matches.keys(), (QList<int>{0, 1}));
    EXPECT_EQ(matches.value(0), live[1]);
    EXPECT_EQ(matches.value(1), live[0]);

    // Handed back to ordinary matching, saved window 2 takes part.
    matches = c->matchWindows(windows, {{kBrowser, live}}, {}, {2});
    EXPECT_EQ(matches.keys(), (QList<int>{0, 2}));
}

TEST_F(RestoreCoordinatorContentTest, WaitForNewWindowsReturnsAtOnceOrAfterTheLastLook) {
    const RunningApp browser = running(10, kBrowser, QStringLiteral("Browser"));
    window(10, QStringLiteral("b1"), QStringLiteral("Old"));
    window(10, QStringLiteral("b2"), QStringLiteral("New"));
    auto c = coordinator();
    const QList<LiveWindow> live = c->windowsOf(browser);
    const WindowIdentitySet old{WindowIdentity::of(live[0])};
    auto found = runToCompletion(c->waitForNewWindows(kBrowser, old, 1), clock);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ(found->first().title, QStringLiteral("New"));
    EXPECT_EQ(elapsed(), 0s);

    // Two asked for, one shown: the wait runs out after 121 looks with what there is.
    found = runToCompletion(c->waitForNewWindows(kBrowser, old, 2), clock);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size(), 1);
    EXPECT_EQ(looksAt(10), 1 + 1 + 121);
    EXPECT_EQ(elapsed(), 30s);
}

} // namespace
} // namespace zenspan::pipelinetest
