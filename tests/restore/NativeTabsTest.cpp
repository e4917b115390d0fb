/*
 * Checks how windows that macOS shows as native tabs are matched to saved windows and split apart
 * where the saved layout had them separate. The first tests feed hand-made windows to the pure
 * rules for group keys, sorting, choosing the tabs to split and planning placement. The later ones
 * run the split on a scripted desktop: match, move tabs out through the Window menu, pause, read
 * the windows again and match again. The live window lists and the reopen record are passed along
 * and updated on the way, so later steps must use them and not the earlier matches.
 */
#include "restore/NativeTabs.h"
#include "restore/OtherWindows.h"
#include "services/AppStateProvider.h"
#include "WindowStepsFixture.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::restoretest;

namespace {

const QString kBrowser = QStringLiteral("org.example.Browser");

// The token is 100 * group + index, so group 1, index 2 gets 102. It stays distinct within a
// process as long as indices are below 100 and plain windows are given other numbers.
LiveWindow liveTab(const QString& title, int group, int index, int count = 3, bool selected = false, qint32 pid = 7) {
    LiveWindow w;
    w.handle.pid = pid;
    w.handle.token = 100 * group + index;
    w.bundleID = kBrowser;
    w.title = title;
    w.tab = WindowTab{group, index, count, selected};
    return w;
}

// Leaving tab unset is what makes this a plain window; the caller picks the token.
LiveWindow liveSolo(const QString& title, qint64 token, qint32 pid = 7) {
    LiveWindow w;
    w.handle.pid = pid;
    w.handle.token = token;
    w.bundleID = kBrowser;
    w.title = title;
    return w;
}

WindowLayout savedSolo(const QString& title) {
    return saved(kBrowser, title, leftDisplay(), UnitRect{0, 0, 0.5, 0.5});
}

// Display and frame are the same for all saved windows here, so just the title and the tab data
// tell them apart.
WindowLayout savedTab(const QString& title, qint64 group, qint64 index, bool selected = false) {
    return saved(kBrowser, title, leftDisplay(), UnitRect{0, 0, 0.5, 0.5}, SavedTab{group, index, selected});
}

QStringList titles(const QList<LiveWindow>& windows) {
    QStringList out;
    for (const LiveWindow& w : windows)
        out.append(w.title);
    return out;
}

// --- the pure rules ---

TEST(NativeTabs, KeysOfLiveAndSavedGroups) {
    // A live key is the process id and the group number, here 812 and 1; the tab index plays no
    // part, so tabs of one group share a key.
    EXPECT_EQ(TabGroupKey::of(liveTab(QStringLiteral("a"), 1, 0, 3, false, 812))->text(), QStringLiteral("812#1"));
    EXPECT_FALSE(TabGroupKey::of(liveSolo(QStringLiteral("a"), 0)));
    const QList<WindowLayout> layouts{savedTab(QStringLiteral("a"), 2, 0), savedSolo(QStringLiteral("b"))};
    // A saved tab takes its key from its group number, a plain window from its position in the
    // list. Two plain windows therefore get different keys and count as separate windows.
    EXPECT_EQ(NativeTabs::savedTabGroupKey(layouts, 0), QStringLiteral("group2"));
    EXPECT_EQ(NativeTabs::savedTabGroupKey(layouts, 1), QStringLiteral("solo1"));
}

TEST(NativeTabs, SortByTabIndexIsStableAndKeepsPlainWindowsInFront) {
    QList<LiveWindow> list{liveTab(QStringLiteral("t2"), 0, 2), liveSolo(QStringLiteral("p1"), 1),
                           liveTab(QStringLiteral("t1"), 0, 1), liveSolo(QStringLiteral("p2"), 2),
                           liveTab(QStringLiteral("u1"), 1, 1)};
    // The sort looks at the tab index alone, not the group: t1 and u1 both have index 1 and keep
    // their order, and t2 follows with index 2.
    NativeTabs::sortByTabIndex(list);
    EXPECT_EQ(titles(list), (QStringList{"p1", "p2", "t1", "u1", "t2"}));

    // Sorting matches moves the saved index along with its window; the saved indices themselves do
    // not affect the order.
    QList<WindowMatcher::Match> matches{{3, liveTab(QStringLiteral("t2"), 0, 2)}, {1, liveSolo(QStringLiteral("p"), 1)},
                                        {0, liveTab(QStringLiteral("t0"), 0, 0)}};
    NativeTabs::sortByTabIndex(matches);
    EXPECT_EQ(matches[0].savedIndex, 1);
    EXPECT_EQ(matches[1].savedIndex, 0);
    EXPECT_EQ(matches[2].savedIndex, 3);
}

TEST(NativeTabs, GroupByTabGroupLeavesPlainWindowsOut) {
    const WindowMatches matches{{0, liveTab(QStringLiteral("a"), 0, 0)},
                                {1, liveSolo(QStringLiteral("b"), 5)},
                                {2, liveTab(QStringLiteral("c"), 0, 1)},
                                {3, liveTab(QStringLiteral("d"), 1, 0, 2, false, 9)}};
    // Tabs a and c share process 7 and group 0, d is in process 9, and b has no group and so
    // appears under no key.
    const auto grouped = NativeTabs::groupByTabGroup(matches);
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped.value(QStringLiteral("7#0")).size(), 2);
    EXPECT_EQ(grouped.value(QStringLiteral("9#1")).size(), 1);
}

// The saved indices in matches refer to positions in saved, so reordering one list means adjusting
// the other.
struct SplitCase {
    const char* name;
    QList<WindowLayout> saved;
    WindowMatches matches;
    QStringList expected; // titles of the tabs to split, in order
};

TEST(NativeTabs, MatchTabGroupsSplitsTabsOfOtherSavedWindows) {
    // In a live group the leftmost matched tab decides which saved group stays; matched tabs of
    // other saved groups leave. In the second case "four" has index 1 and "one" index 2, so "one"
    // goes. In the last case b1 (index 1) leaves before a2 (index 2), although they belong to
    // different live groups.
    const QList<SplitCase> cases{
        {"tabs of one saved group stay together",
         {savedTab("a", 1, 0), savedTab("b", 1, 1), savedTab("c", 1, 2)},
         {{0, liveTab("a", 0, 0)}, {1, liveTab("b", 0, 1)}, {2, liveTab("c", 0, 2)}},
         {}},
        {"two separate saved windows in one group: the leftmost stays",
         {savedSolo("x"), savedSolo("one"), savedSolo("y"), savedSolo("z"), savedSolo("four")},
         {{1, liveTab("one", 0, 2)}, {4, liveTab("four", 0, 1)}},
         {"one"}},
        {"the leftmost tab's saved group stays, the other group leaves in tab order",
         {savedTab("g1-b", 1, 1), savedTab("g1-a", 1, 0), savedTab("g2", 2, 0)},
         {{0, liveTab("g1-b", 0, 2)}, {1, liveTab("g1-a", 0, 1)}, {2, liveTab("g2", 0, 0)}},
         {"g1-a", "g1-b"}},
        {"plain windows and groups of other processes are not involved",
         {savedSolo("p"), savedSolo("q"), savedSolo("r")},
         {{0, liveSolo("p", 0)}, {1, liveTab("q", 0, 0, 2, false, 7)}, {2, liveTab("r", 0, 1, 2, false, 8)}},
         {}},
        {"tabs of several groups are sorted together by tab index",
         {savedSolo("a0"), savedSolo("a2"), savedSolo("b0"), savedSolo("b1")},
         {{0, liveTab("a0", 0, 0)}, {1, liveTab("a2", 0, 2)}, {2, liveTab("b0", 1, 0)}, {3, liveTab("b1", 1, 1)}},
         {"b1", "a2"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(titles(NativeTabs::matchTabGroups(c.saved, c.matches)), c.expected) << c.name;
}

TEST(NativeTabs, PlacementPlanPicksOneTabPerGroupAndTheTabsToSelectAgain) {
    // Saved windows 1 and 4 get no match below, so the plan must cope with gaps in the saved
    // indices.
    QList<WindowLayout> layouts;
    for (int i = 0; i < 8; ++i)
        layouts.append(savedSolo(QString::number(i)));
    layouts[5] = savedTab("5", 1, 0, true);   // selected when saved, not now: pressed again
    layouts[2] = savedTab("2", 1, 1, false);
    layouts[7] = savedTab("7", 1, 2, false);
    layouts[3] = savedTab("3", 4, 0, true);   // selected when saved and now: left alone
    const WindowMatches matches{{5, liveTab("5", 0, 0, 3, false)}, {2, liveTab("2", 0, 1, 3, true)},
                                {7, liveTab("7", 0, 2)},           {0, liveSolo("0", 0)},
                                {3, liveTab("3", 1, 0, 2, true)},  {6, liveSolo("6", 1)}};
    // Saved windows 5, 2 and 7 sit in one live group, so moving 2 moves them all and one
    // representative is enough. Window 3 stands for the other group, and the plain windows 0 and 6
    // stand for themselves.
    const NativeTabs::PlacementPlan plan = NativeTabs::placementPlan(layouts, matches);
    EXPECT_EQ(plan.representatives, (QSet<int>{0, 2, 3, 6}));
    EXPECT_EQ(titles(plan.tabsToSelect), QStringList{"5"});
}

// --- moving tabs out, on the scripted desktop ---

class TabSplitting : public WindowStepsTest {
protected:
    // Prefixes of the log entries to compare: actions, attribute writes, blocking pauses and
    // ordinary sleeps. Other entries do not count in these checks.
    const QStringList kSplitCalls{QStringLiteral("do "), QStringLiteral("set "), QStringLiteral("block "),
                                  QStringLiteral("sleep ")};
};

TEST_F(TabSplitting, MovesATabThroughTheWindowMenuWithItsBlockingPauses) {
    const RunningApp browser = app(7, kBrowser);
    const auto g = tabGroup(7, {QStringLiteral("A"), QStringLiteral("B")}, QRectF(100, 100, 800, 600));
    // The group's model forgets the tab that leaves it: keep both windows.
    const QList<AXElement> tabWindows = g->windows;
    const LiveWindow b = listedWindow(browser, QStringLiteral("B"));
    RestoreCoordinator coordinator(settings());
    // The splitter is given a function that turns a process id into an application element, which
    // here leads to the scripted desktop.
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });

    // Matching and listing may log calls too, so the log is emptied right before the step under
    // test.
    log.clear();
    splitter.moveTabToNewWindow(b);
    // The menu command names no tab, it acts on the one in front. B is therefore selected, raised
    // and made main first, with 200 + 80 + 80 = 360 ms of pauses for the application to catch up
    // before the menu item is pressed.
    EXPECT_EQ(log.take(kSplitCalls), (QStringList{"block 200ms", "do B.tab AXPress", "block 80ms", "do B AXRaise",
                                                  "set B AXMain true", "block 80ms",
                                                  "do item:Window/Move Tab to New Window AXPress"}));
    EXPECT_EQ(workspace.activated(), QList<qint32>{7});
    // B stands alone now; A is a plain window.
    EXPECT_EQ(ax.windowsOf(7), tabWindows);
    // The windows are read afresh, since the tab data in b dates from before the move. A loses its
    // tab data as well, because a single tab left behind is no group.
    for (const LiveWindow& w : listed(browser))
        EXPECT_FALSE(w.tab) << w.title.toStdString();
}

TEST_F(TabSplitting, ATabStaysWhenTheMenuCommandOrItsButtonIsMissing) {
    const RunningApp browser = app(7, kBrowser);
    tabGroup(7, {QStringLiteral("A"), QStringLiteral("B")}, QRectF(100, 100, 800, 600), 0, /*withMenu=*/false);
    // The Window menu exists but lacks the command, so the search fails at the item and not at the
    // menu.
    ax.addMenuBar(7, {FakeMenu{QStringLiteral("Window"), {QStringLiteral("Minimize")}}});
    RestoreCoordinator coordinator(settings());
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });

    LiveWindow b = listedWindow(browser, QStringLiteral("B"));
    splitter.moveTabToNewWindow(b);
    EXPECT_EQ(listed(browser).size(), 2);
    EXPECT_TRUE(listedWindow(browser, QStringLiteral("B")).tab);

    // Without a tab button nothing is done at all.
    b.handle.tabButton.reset();
    log.clear();
    // The attempt above may already have activated the application, so the count is compared with
    // its value here and not with zero.
    const qsizetype activations = workspace.activated().size();
    splitter.moveTabToNewWindow(b);
    EXPECT_EQ(log.take(kSplitCalls), QStringList());
    EXPECT_EQ(workspace.activated().size(), activations);
}

TEST_F(TabSplitting, SeparateTabsSplitsRereadsAndMatchesAgain) {
    const RunningApp browser = app(7, kBrowser);
    const auto g = tabGroup(7, {QStringLiteral("Mail"), QStringLiteral("News"), QStringLiteral("Docs")},
                            QRectF(100, 100, 800, 600));
    const QList<WindowLayout> layouts{savedSolo(QStringLiteral("Mail")), savedSolo(QStringLiteral("News")),
                                      savedSolo(QStringLiteral("Docs"))};
    RestoreCoordinator coordinator(settings());
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    // Not const, because separateTabs() writes the windows it reads after the split back into this
    // map.
    LiveByApp liveByApp{{kBrowser, listed(browser)}};
    const RunningApps running{{kBrowser, browser}};
    // assigned links a saved index to a window already found for it; fallback holds the saved
    // indices left to ordinary matching. Both are empty here, so titles decide.
    ReopenRecord record;
    const WindowMatches first = coordinator.matchWindows(layouts, liveByApp, record.assigned, record.fallback);
    ASSERT_EQ(first.size(), 3);
    // Taken before the split, because the group's model forgets tabs that leave and the elements
    // are needed to check identity afterwards.
    const QList<AXElement> elements = g->windows;

    log.clear();
    const auto matches = run(splitter.separateTabs(layouts, first, liveByApp, running, record));
    ASSERT_TRUE(matches);
    // News and Docs leave, in tab order, each with the blocking pauses; then one pause.
    const QStringList calls = log.take({QStringLiteral("block "), QStringLiteral("sleep "),
                                        QStringLiteral("do item:")});
    // Mail is leftmost and stays. The other two go through the full sequence one after the other,
    // and the 250 ms sleep comes once at the end, not after each tab.
    EXPECT_EQ(calls, (QStringList{"block 200ms", "block 80ms", "block 80ms",
                                  "do item:Window/Move Tab to New Window AXPress", "block 200ms", "block 80ms",
                                  "block 80ms", "do item:Window/Move Tab to New Window AXPress", "sleep 250ms"}));
    // Every saved window now has a window of its own.
    ASSERT_EQ(matches->size(), 3);
    // Moving a tab out keeps its element in this model, so the saved windows end up with the same
    // elements as before, now without tab data.
    EXPECT_EQ(matches->value(0).handle.element, elements[0]);
    EXPECT_EQ(matches->value(1).handle.element, elements[1]);
    EXPECT_EQ(matches->value(2).handle.element, elements[2]);
    for (const LiveWindow& w : *matches)
        EXPECT_FALSE(w.tab) << w.title.toStdString();
    EXPECT_EQ(liveByApp.value(kBrowser).size(), 3);
}

TEST_F(TabSplitting, NothingToSplitReturnsTheMatchesWithoutPausing) {
    const RunningApp browser = app(7, kBrowser);
    tabGroup(7, {QStringLiteral("Mail"), QStringLiteral("News")}, QRectF(100, 100, 800, 600));
    // Both windows were saved in group 3 and are live in one group, so the present arrangement is
    // already right and the first matches can be returned unchanged.
    const QList<WindowLayout> layouts{savedTab(QStringLiteral("Mail"), 3, 0, true), savedTab(QStringLiteral("News"), 3, 1)};
    RestoreCoordinator coordinator(settings());
    LiveByApp liveByApp{{kBrowser, listed(browser)}};
    ReopenRecord record;
    const WindowMatches first = coordinator.matchWindows(layouts, liveByApp, record.assigned, record.fallback);
    log.clear();
    const auto matches =
        run(coordinator.separateTabs(layouts, first, liveByApp, RunningApps{{kBrowser, browser}}, record));
    ASSERT_TRUE(matches);
    EXPECT_EQ(*matches, first);
    EXPECT_EQ(log.take({QStringLiteral("block "), QStringLiteral("sleep "), QStringLiteral("do ")}), QStringList());
}

TEST_F(TabSplitting, AnApplicationThatQuitDuringTheSplitLeavesItsWindowsUnmatched) {
    const RunningApp browser = app(7, kBrowser);
    const auto g = tabGroup(7, {QStringLiteral("Mail"), QStringLiteral("News")}, QRectF(100, 100, 800, 600));
    const QList<WindowLayout> layouts{savedSolo(QStringLiteral("Mail")), savedSolo(QStringLiteral("News"))};
    RestoreCoordinator coordinator(settings());
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    LiveByApp liveByApp{{kBrowser, listed(browser)}};
    ReopenRecord record;
    const WindowMatches first = coordinator.matchWindows(layouts, liveByApp, record.assigned, record.fallback);
    // The application quits as its tab is moved.
    ax.onAction(ax.menuItemElement(7, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window")), ax::Press,
                [this] {
                    // An empty window list plays the part of the application quitting. The press
                    // itself still reports success, so the loss can only be noticed when the
                    // windows are read again.
                    ax.set(ax.applicationElement(7), ax::Windows, QList<AXElement>{});
                    return AXError::Success;
                });
    const auto matches =
        run(splitter.separateTabs(layouts, first, liveByApp, RunningApps{{kBrowser, browser}}, record));
    ASSERT_TRUE(matches);
    // The step still delivers a result, just an empty one: stale windows from the first matching
    // must not be passed on to placement.
    EXPECT_TRUE(matches->isEmpty());
    EXPECT_TRUE(liveByApp.value(kBrowser).isEmpty());
}

// --- a saved window paired by its content keeps its window through the split ---

class ContentProvider final : public AppStateProvider {
public:
    bool handles(const QString& bundleID) const override { return bundleID == kBrowser; }
    // Claims state for all windows of the browser, while the coroutines below finish at once with
    // nothing. The pairing under test comes from the reopen record that the fixture fills.
    bool everyWindowHasState() const override { return true; }
    QCoro::Task<QHash<int, WindowState>> capture(QString, QList<LiveWindow>) override { co_return {}; }
    QCoro::Task<> reopen(WindowState, QString) override { co_return; }
};

class ContentPairing : public TabSplitting {
protected:
    RunningApp browser;
    std::shared_ptr<TabGroupModel> g;
    // The elements of both tabs, kept here because the group's model drops a tab once it has left.
    AXElement mail, shop;
    QList<WindowLayout> layouts;
    LiveByApp liveByApp;
    ReopenRecord record;

    void SetUp() override {
        // The base set-up must come first, as the lines below already build on the desktop.
        TabSplitting::SetUp();
        browser = app(7, kBrowser);
        g = tabGroup(7, {QStringLiteral("Mail"), QStringLiteral("Shop")}, QRectF(100, 100, 800, 600));
        mail = g->windows[0];
        shop = g->windows[1];
        // Saved: Mail on its own, and a window whose tabs the content step found in "Shop".
        layouts = {savedSolo(QStringLiteral("Mail")), savedSolo(QStringLiteral("Shop – cart"))};
        // The saved title "Shop – cart" differs from the live title "Shop", so an exact title
        // comparison would not pair them; the saved page and the entry in record.assigned do.
        layouts[1].state = WindowState(BrowserWindowState{{QStringLiteral("https://shop.example/cart")}, 0, false});
        liveByApp = {{kBrowser, listed(browser)}};
        // Key 1 is the position in layouts. The stored window is a snapshot that still carries its
        // tab data, which becomes outdated as soon as the tab moves out.
        record.assigned.insert(1, listedWindow(browser, QStringLiteral("Shop")));
    }

    RestoreCoordinator::Settings withProvider(RestoreCoordinator::Settings s) {
        s.stateProviders = {std::make_shared<ContentProvider>()};
        return s;
    }
};

TEST_F(ContentPairing, KeepsItsWindowFoundAgainByIdentityAndThatWindowIsNotClosed) {
    RestoreCoordinator::Settings s = withProvider(settings());
    // With this on, a live window missing from the matches would count as left over, so a lost
    // pairing would show up below.
    s.closeOtherWindows = true;
    RestoreCoordinator coordinator(s);
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    const WindowMatches first = coordinator.matchWindows(layouts, liveByApp, record.assigned, record.fallback);
    ASSERT_EQ(first.size(), 2);

    const auto matches =
        run(splitter.separateTabs(layouts, first, liveByApp, RunningApps{{kBrowser, browser}}, record));
    ASSERT_TRUE(matches);
    ASSERT_TRUE(matches->contains(1));
    // The same element as before the split proves that the window was found by identity and not by
    // its title.
    EXPECT_EQ(matches->value(1).handle.element, shop);
    EXPECT_FALSE(matches->value(1).tab); // the window as it is now, a window of its own
    // The record must be renewed together with the matches; otherwise a later step would read the
    // old snapshot, which still says the window is a tab.
    EXPECT_EQ(record.assigned.value(1), matches->value(1));

    // Nothing of the browser is left over to close.
    const OtherWindows other(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    // Gets the refreshed live windows and the new matches. Both browser windows are matched, so
    // the list of left-over windows is empty.
    const auto leftOver = run(other.closeOtherWindowsOfRestoredApps(layouts, liveByApp, *matches));
    ASSERT_TRUE(leftOver);
    EXPECT_TRUE(leftOver->isEmpty());
    const auto results = run(coordinator.placeWindows(layouts, *matches, RunningApps{{kBrowser, browser}}, {}, {}));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->at(1).outcome.kind(), WindowRestoreOutcome::Kind::placed);
}

TEST_F(ContentPairing, AWindowThatCannotBeFoundAgainGoesBackToOrdinaryMatching) {
    RestoreCoordinator coordinator(withProvider(settings()));
    const TabSplitter splitter(coordinator, [this](qint32 pid) { return applicationElement(pid); });
    // This application rebuilds a tab it moves out as a new window (a new element).
    AXElement rebuilt;
    // The handler writes to rebuilt by reference while separateTabs() runs, so rebuilt is declared
    // before it and outlives the call.
    ax.onAction(ax.menuItemElement(7, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window")), ax::Press,
                [this, &rebuilt] {
                    ax.set(g->group, ax::Children, QList<AXElement>{g->buttons[0]});
                    // Sets the whole window list, so it comes before window() adds the rebuilt
                    // one, which would otherwise be overwritten.
                    ax.set(ax.applicationElement(7), ax::Windows, QList<AXElement>{mail});
                    ax.vanish(shop);
                    // Same title but a new element, so a search by identity finds nothing.
                    rebuilt = window(7, QStringLiteral("shop2"), QStringLiteral("Shop"), QRectF(130, 130, 800, 600));
                    return AXError::Success;
                });
    const WindowMatches first = coordinator.matchWindows(layouts, liveByApp, record.assigned, record.fallback);
    const auto matches =
        run(splitter.separateTabs(layouts, first, liveByApp, RunningApps{{kBrowser, browser}}, record));
    ASSERT_TRUE(matches);
    // The lost pairing moves from assigned to fallback, which opens saved window 1 to ordinary
    // matching. That picks the rebuilt window although the titles are not equal, while Mail keeps
    // its element.
    EXPECT_TRUE(record.assigned.isEmpty());
    EXPECT_EQ(record.fallback, QSet<int>{1});
    ASSERT_TRUE(matches->contains(1));
    EXPECT_EQ(matches->value(1).handle.element, rebuilt);
    EXPECT_EQ(matches->value(0).handle.element, mail);
}

} // namespace
