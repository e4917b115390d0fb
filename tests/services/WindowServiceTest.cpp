/*
 * Exercises a window service against fakes: listing an application's windows and tabs, ordering
 * them by what is on screen, and moving, closing, raising and minimizing them. A test puts
 * applications into the workspace and windows into the accessibility fake, calls the service, and
 * compares the returned windows. The fakes and the clock share one log, so the order of writes,
 * presses and pauses can be checked as well; tests that check the calls of one step clear the log
 * right before it. A LiveWindow passed to the service may have no element, as for a tab that is
 * not shown.
 */
#include "fakes/FakeAccessibility.h"
#include "fakes/FakePlatformWorkspace.h"
#include "fakes/FakeWindowServer.h"
#include "fakes/LoggedClock.h"
#include "services/AXWindowService.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace std::chrono_literals;

namespace {

// Openings of the log lines for writes, actions, pauses and the settable question. Filtering by
// them leaves out other lines, such as the timeout ones, so a test can state the exact sequence of
// effects.
const QStringList kWritesAndActions{QStringLiteral("set "), QStringLiteral("do "), QStringLiteral("block "),
                                    QStringLiteral("settable? ")};

class WindowServiceTest : public testing::Test {
protected:
    // The declaration order matters: the fakes take a pointer to log, clock is built from manual
    // and log, and service is built from the fakes and clock, so it must come last and is
    // destroyed first.
    FakeCallLog log;
    FakeAccessibility ax{&log};
    FakeWindowServer server{&log};
    FakePlatformWorkspace workspace;
    ManualClock manual;
    // The service is given the logged clock, so its pauses appear in the log in order with the
    // writes; they can also be read back from manual as durations.
    LoggedClock clock{manual, log};
    AXWindowService service{ax, workspace, server, clock};

    RunningApplication app(qint32 pid, const QString& bundleID, const QString& name = QStringLiteral("App")) {
        return workspace.addRunning(pid, bundleID, name);
    }
    QStringList titles(const QList<LiveWindow>& windows) {
        QStringList out;
        for (const LiveWindow& w : windows)
            out.append(w.title);
        return out;
    }
    QList<qint64> tokens(const QList<LiveWindow>& windows) {
        QList<qint64> out;
        for (const LiveWindow& w : windows)
            out.append(w.handle.token);
        return out;
    }
    // Builds a window as a listing might have returned it, without listing. The minimized flag is
    // what the listing claimed and may differ from the element's real state, which the close tests
    // rely on.
    LiveWindow listedWindow(const AXElement& element, bool minimized = false) {
        LiveWindow w;
        w.handle.pid = ax.pidOf(element);
        w.handle.element = element;
        w.isMinimized = minimized;
        return w;
    }
};

TEST_F(WindowServiceTest, ListsAWindowWithEveryField) {
    RunningApplication a = app(100, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    FakeWindow w = FakeWindow::make(QStringLiteral("w1"), QStringLiteral("notes.txt"), QRectF(10, 20, 800, 600));
    w.fullScreen = true;
    w.document = QStringLiteral("file:///home/ann/notes%20old.txt");
    const AXElement e = ax.addWindow(100, w);

    const QList<LiveWindow> listed = service.windows(a, true);
    ASSERT_EQ(listed.size(), 1);
    LiveWindow expected;
    expected.handle = WindowHandle{100, 0, e, std::nullopt};
    expected.bundleID = QStringLiteral("org.example.Editor");
    expected.appName = QStringLiteral("Editor");
    expected.title = QStringLiteral("notes.txt");
    expected.frame = QRectF(10, 20, 800, 600);
    expected.isFullScreen = true;
    expected.document = QStringLiteral("file:///home/ann/notes%20old.txt"); // the URL text itself
    EXPECT_EQ(listed.first(), expected);
    // Each listing bounds every wait on the application.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("timeout app100 0.5")));
}

TEST_F(WindowServiceTest, NameFallsBackToBundleIDAndAbsentValuesAreEmpty) {
    RunningApplication a = app(100, QStringLiteral("org.example.Tool"), QString());
    FakeWindow w = FakeWindow::make(QStringLiteral("w1"), QString(), QRectF(0, 0, 100, 100));
    // Absent is different from empty or false: the attribute has no value at all, and the listing
    // must still give usable defaults.
    w.title.reset();
    w.minimized.reset();
    w.fullScreen.reset();
    ax.addWindow(100, w);
    const QList<LiveWindow> listed = service.windows(a, false);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].appName, QStringLiteral("org.example.Tool"));
    EXPECT_EQ(listed[0].title, QString());
    EXPECT_FALSE(listed[0].isMinimized);
    EXPECT_FALSE(listed[0].isFullScreen);
}

// A window is listed when it has both a position and a size and is either standard or minimized.
// The dialog, the window without a subrole and the one whose minimized value is text fail the
// second condition; the two without a position or a size fail the first.
TEST_F(WindowServiceTest, OnlyStandardOrMinimizedWindowsWithAFrameAreListedAndTakeTokens) {
    RunningApplication a = app(100, QStringLiteral("org.example.App"));
    auto window = [](const QString& title) { return FakeWindow::make(title, title, QRectF(0, 0, 300, 200)); };
    FakeWindow sheet = window(QStringLiteral("sheet"));
    sheet.subrole = QStringLiteral("AXDialog");
    FakeWindow minimizedPanel = window(QStringLiteral("minimized panel"));
    minimizedPanel.subrole = QStringLiteral("AXFloatingWindow");
    minimizedPanel.minimized = true;
    FakeWindow noSubrole = window(QStringLiteral("no subrole"));
    noSubrole.subrole.reset();
    FakeWindow noPosition = window(QStringLiteral("no position"));
    noPosition.position.reset();
    // Being minimized makes up for the subrole but not for a missing size.
    FakeWindow minimizedNoSize = window(QStringLiteral("minimized without size"));
    minimizedNoSize.minimized = true;
    minimizedNoSize.size.reset();
    FakeWindow textMinimized = window(QStringLiteral("minimized as text"));
    textMinimized.subrole = QStringLiteral("AXDialog");
    textMinimized.minimized.reset();

    ax.addWindow(100, window(QStringLiteral("first")));
    ax.addWindow(100, sheet);
    ax.addWindow(100, minimizedPanel);
    ax.addWindow(100, noSubrole);
    ax.addWindow(100, noPosition);
    ax.addWindow(100, minimizedNoSize);
    const AXElement t = ax.addWindow(100, textMinimized);
    ax.set(t, ax::Minimized, QStringLiteral("true")); // a value of another kind counts as absent
    ax.addWindow(100, window(QStringLiteral("last")));

    const QList<LiveWindow> listed = service.windows(a, true);
    EXPECT_EQ(titles(listed), (QStringList{"first", "minimized panel", "last"}));
    // Tokens are given out to listed windows alone, so they run 0, 1, 2 although five windows were
    // left out.
    EXPECT_EQ(tokens(listed), (QList<qint64>{0, 1, 2}));
    EXPECT_TRUE(listed[1].isMinimized);
}

TEST_F(WindowServiceTest, DocumentIsKeptOnlyForFileURLsWithAPath) {
    struct Case {
        std::optional<QString> value;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {QStringLiteral("file:///tmp/a.txt"), QStringLiteral("file:///tmp/a.txt")},
        {QStringLiteral("file://localhost/tmp/a.txt"), QStringLiteral("file://localhost/tmp/a.txt")},
        {QStringLiteral("https://example.org/a.txt"), std::nullopt},
        {QStringLiteral("file://"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("file:///tmp/a b[1].txt"), std::nullopt}, // not a URL as it stands
        {std::nullopt, std::nullopt},
    };
    RunningApplication a = app(100, QStringLiteral("org.example.Editor"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<absent>")).toStdString());
        FakeWindow w = FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 100, 100));
        w.document = c.value;
        const AXElement e = ax.addWindow(100, w);
        const QList<LiveWindow> listed = service.windows(a, false);
        // The windows of earlier cases stay in the application, so the one under test is the last
        // in the list.
        ASSERT_FALSE(listed.isEmpty());
        EXPECT_EQ(listed.last().handle.element, e);
        EXPECT_EQ(listed.last().document, c.expected);
    }
}

TEST_F(WindowServiceTest, TabGroupWithoutPressingListsTheTabBar) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const QRectF frame(100, 100, 900, 700);
    // The last argument is the index of the shown tab, here B.
    const FakeTabGroup g = ax.addTabGroup(100,
                                          {FakeWindow::make(QStringLiteral("ta"), QStringLiteral("A"), frame),
                                           FakeWindow::make(QStringLiteral("tb"), QStringLiteral("B"), frame),
                                           FakeWindow::make(QStringLiteral("tc"), QStringLiteral("C"), frame)},
                                          1);
    ax.addWindow(100, FakeWindow::make(QStringLiteral("plain"), QStringLiteral("Plain"), QRectF(0, 0, 50, 50)));

    // Without pressing, one entry comes from the shown window and the others are made from the tab
    // buttons, so the shown tab leads and the rest follow in tab order: B, A, C.
    const QList<LiveWindow> listed = service.windows(a, false);
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(titles(listed), (QStringList{"B", "A", "C", "Plain"}));
    // The shown window takes the next ordinary token. A tab known by its button alone gets one
    // from a separate range that fits 10000 + 100 * group + tab index: C is 10000 + 0 + 2. Plain
    // then takes 1, as the buttons use up no ordinary tokens.
    EXPECT_EQ(tokens(listed), (QList<qint64>{0, 10000, 10002, 1}));
    EXPECT_EQ(listed[0].handle.element, g.windows[1]);
    EXPECT_EQ(listed[0].handle.tabButton, g.buttons[1]);
    // The values are the group number, the tab's index, the number of tabs and whether it is the
    // shown one.
    EXPECT_EQ(listed[0].tab, (WindowTab{0, 1, 3, true}));
    // A tab that is not shown has no window to point at, so its button is the one handle on it.
    EXPECT_EQ(listed[1].handle.element, std::nullopt);
    EXPECT_EQ(listed[1].handle.tabButton, g.buttons[0]);
    EXPECT_EQ(listed[1].tab, (WindowTab{0, 0, 3, false}));
    EXPECT_EQ(listed[2].tab, (WindowTab{0, 2, 3, false}));
    // A tab without a window of its own takes the frame of the group's shown window.
    EXPECT_EQ(listed[2].frame, frame);
    EXPECT_EQ(listed[3].tab, std::nullopt);
    // Nothing was pressed.
    EXPECT_EQ(log.filtered(kWritesAndActions), QStringList());

    // All windows: the group stands where its shown tab is on screen, sorted by tab index.
    server.addWindow(100, QRectF(0, 0, 50, 50));
    // The group is behind Plain in the server's order, so it comes second here although the
    // application lists it first.
    server.addWindow(100, frame);
    const QList<LiveWindow> all = service.allWindows(false);
    EXPECT_EQ(titles(all), (QStringList{"Plain", "A", "B", "C"}));
}

TEST_F(WindowServiceTest, TabGroupWithPressingReadsEveryTabsWindowAndRestoresTheSelection) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const QRectF frame(100, 100, 900, 700);
    FakeWindow doc = FakeWindow::make(QStringLiteral("tc"), QStringLiteral("C"), frame);
    doc.document = QStringLiteral("file:///tmp/c");
    const FakeTabGroup g = ax.addTabGroup(100,
                                          {FakeWindow::make(QStringLiteral("ta"), QStringLiteral("A"), frame),
                                           FakeWindow::make(QStringLiteral("tb"), QStringLiteral("B"), frame), doc},
                                          1);

    // B is shown already and needs no press before it is read. A and C are pressed in turn, with a
    // 60 ms pause that lets the application show the window before it is looked for; the last
    // press puts B back, and no pause follows it.
    const QList<LiveWindow> listed = service.windows(a, true);
    EXPECT_EQ(titles(listed), (QStringList{"B", "A", "C"}));
    // Each tab now has a window of its own, so the tokens are ordinary ones.
    EXPECT_EQ(tokens(listed), (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(listed[1].handle.element, g.windows[0]);
    EXPECT_EQ(listed[1].handle.tabButton, g.buttons[0]);
    EXPECT_EQ(listed[1].tab, (WindowTab{0, 0, 3, false}));
    EXPECT_EQ(listed[2].handle.element, g.windows[2]);
    EXPECT_EQ(listed[2].document, QStringLiteral("file:///tmp/c"));
    EXPECT_EQ(log.filtered(kWritesAndActions),
              (QStringList{"do ta.tab AXPress", "block 60ms", "do tc.tab AXPress", "block 60ms",
                           "do tb.tab AXPress"}));
    EXPECT_EQ(ax.windowsOf(100), (QList<AXElement>{g.windows[1]})); // the user's tab is shown again
}

TEST_F(WindowServiceTest, PressedTabWhoseWindowCannotBeFoundIsLeftOut) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const QRectF frame(100, 100, 900, 700);
    // Three tabs fail for different reasons: the window's frame differs from the group's by one
    // point, its title differs from its button's, or its subrole is not standard. A looser match
    // could record some other window under the tab.
    FakeWindow moved = FakeWindow::make(QStringLiteral("tb"), QStringLiteral("B"), frame.translated(1, 0));
    FakeWindow renamed = FakeWindow::make(QStringLiteral("tc"), QStringLiteral("C"), frame);
    FakeWindow sheet = FakeWindow::make(QStringLiteral("td"), QStringLiteral("D"), frame);
    sheet.subrole = QStringLiteral("AXDialog");
    const FakeTabGroup g = ax.addTabGroup(
        100, {FakeWindow::make(QStringLiteral("ta"), QStringLiteral("A"), frame), moved, renamed, sheet}, 0);
    ax.set(g.buttons[2], ax::Title, QStringLiteral("C — edited")); // the button no longer names the window

    // A failed match does not end the walk: the remaining tabs are still pressed, and A is pressed
    // at the end to restore the selection.
    const QList<LiveWindow> listed = service.windows(a, true);
    EXPECT_EQ(titles(listed), (QStringList{"A"}));
    EXPECT_EQ(log.filtered({QStringLiteral("do ")}),
              (QStringList{"do tb.tab AXPress", "do tc.tab AXPress", "do td.tab AXPress", "do ta.tab AXPress"}));
}

TEST_F(WindowServiceTest, TabGroupWhoseWindowIsNotStandard) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const QRectF frame(0, 0, 500, 400);
    FakeWindow odd = FakeWindow::make(QStringLiteral("ta"), QStringLiteral("A"), frame);
    odd.subrole = QStringLiteral("AXDialog");
    ax.addTabGroup(100, {odd, FakeWindow::make(QStringLiteral("tb"), QStringLiteral("B"), frame)}, 0);

    // Without pressing the whole group is dropped; with pressing the other tabs still count.
    EXPECT_TRUE(service.windows(a, false).isEmpty());
    // A is shown but is a dialog, so it is left out and takes no token; B, read after a press,
    // gets 0.
    const QList<LiveWindow> pressed = service.windows(a, true);
    EXPECT_EQ(titles(pressed), (QStringList{"B"}));
    EXPECT_EQ(pressed[0].handle.token, 0);
}

TEST_F(WindowServiceTest, OneTabButtonIsAPlainWindowAndTheFirstTabGroupWithButtonsCounts) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const FakeTabGroup single =
        ax.addTabGroup(100, {FakeWindow::make(QStringLiteral("solo"), QStringLiteral("Solo"), QRectF(0, 0, 10, 10))}, 0);
    Q_UNUSED(single);

    // A window whose first tab-group child has no buttons: the next one gives the tabs.
    const QRectF frame(0, 0, 300, 300);
    const FakeTabGroup g = ax.addTabGroup(100,
                                          {FakeWindow::make(QStringLiteral("x"), QStringLiteral("X"), frame),
                                           FakeWindow::make(QStringLiteral("y"), QStringLiteral("Y"), frame)},
                                          0);
    // The empty group has to stand before the real one in the children: a search that stopped at
    // the first tab group would find no buttons and miss the tabs.
    const AXElement emptyGroup = ax.addElement(100, QStringLiteral("empty"));
    ax.set(emptyGroup, ax::Role, ax::TabGroup);
    ax.set(emptyGroup, ax::Children, QList<AXElement>{});
    for (const AXElement& w : g.windows)
        ax.set(w, ax::Children, QList<AXElement>{emptyGroup, g.group});

    const QList<LiveWindow> listed = service.windows(a, false);
    EXPECT_EQ(titles(listed), (QStringList{"Solo", "X", "Y"}));
    EXPECT_EQ(listed[0].tab, std::nullopt);
    // Solo has no tab value, yet X's group number is 1, so the numbering does not count tab groups
    // alone.
    EXPECT_EQ(listed[1].tab, (WindowTab{1, 0, 2, true}));
    // The token range for unpressed tabs, with group 1 and tab 1: 10000 + 100 + 1.
    EXPECT_EQ(listed[2].handle.token, 10101);
}

TEST_F(WindowServiceTest, NoSelectedButtonMeansTheFirst) {
    RunningApplication a = app(100, QStringLiteral("com.example.Files"));
    const QRectF frame(0, 0, 300, 300);
    const FakeTabGroup g = ax.addTabGroup(100,
                                          {FakeWindow::make(QStringLiteral("x"), QStringLiteral("X"), frame),
                                           FakeWindow::make(QStringLiteral("y"), QStringLiteral("Y"), frame)},
                                          0);
    // An integer is not taken as a selection flag, so no button counts as selected. The first is
    // then assumed to be shown, which makes X index 0 with the shown flag set.
    for (const AXElement& b : g.buttons)
        ax.set(b, ax::Value, qint64(0)); // not a Boolean
    const QList<LiveWindow> listed = service.windows(a, false);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].tab, (WindowTab{0, 0, 2, true}));
}

TEST_F(WindowServiceTest, AllWindowsSkipsSilentAppsThisAppAndNonRegularOnes) {
    // The applications before the last one must all be skipped. Apart from the silent one they own
    // a window that would show up in the result if they were not.
    app(1, QStringLiteral("org.zenspan.Zenspan")); // this process
    ax.addWindow(1, FakeWindow::make(QStringLiteral("own"), QStringLiteral("Own"), QRectF(0, 0, 100, 100)));
    app(100, QStringLiteral("org.example.Silent"));
    ax.addApplication(100);
    // With the attribute removed there is no window list to read; that must not end the listing
    // for the other applications.
    ax.unset(ax.addApplication(100), ax::Windows);
    app(200, QStringLiteral("org.example.Busy"));
    ax.addWindow(200, FakeWindow::make(QStringLiteral("busy"), QStringLiteral("Busy"), QRectF(0, 0, 100, 100)));
    // Busy has a window but does not answer, so it gives nothing and the walk goes on to the next
    // application.
    ax.setUnresponsive(200);
    RunningApplication tray;
    tray.processIdentifier = 300;
    tray.bundleIdentifier = QStringLiteral("org.example.Tray");
    tray.activationPolicy = ActivationPolicy::Accessory;
    workspace.addRunning(tray);
    ax.addWindow(300, FakeWindow::make(QStringLiteral("tray"), QStringLiteral("Tray"), QRectF(0, 0, 100, 100)));
    RunningApplication gone;
    gone.processIdentifier = 400;
    gone.bundleIdentifier = QStringLiteral("org.example.Gone");
    gone.isTerminated = true;
    workspace.addRunning(gone);
    ax.addWindow(400, FakeWindow::make(QStringLiteral("gone"), QStringLiteral("Gone"), QRectF(0, 0, 100, 100)));
    app(500, QStringLiteral("org.example.Fine"));
    ax.addWindow(500, FakeWindow::make(QStringLiteral("fine"), QStringLiteral("Fine"), QRectF(0, 0, 100, 100)));

    EXPECT_EQ(titles(service.allWindows(true)), (QStringList{"Fine"}));
}

TEST_F(WindowServiceTest, AllWindowsFollowsTheOnScreenOrder) {
    app(100, QStringLiteral("org.example.A"));
    app(200, QStringLiteral("org.example.B"));
    ax.addWindow(100, FakeWindow::make(QStringLiteral("a1"), QStringLiteral("a1"), QRectF(0, 0, 400, 300)));
    FakeWindow hidden = FakeWindow::make(QStringLiteral("a2"), QStringLiteral("a2 minimized"), QRectF(5, 5, 400, 300));
    hidden.minimized = true;
    ax.addWindow(100, hidden);
    ax.addWindow(100, FakeWindow::make(QStringLiteral("a3"), QStringLiteral("a3 twin"), QRectF(0, 0, 400, 300)));
    ax.addWindow(200, FakeWindow::make(QStringLiteral("b1"), QStringLiteral("b1 off by one"), QRectF(50, 50, 500, 500)));
    ax.addWindow(200, FakeWindow::make(QStringLiteral("b2"), QStringLiteral("b2 moved"), QRectF(900, 0, 200, 200)));

    // The panel has b2's exact frame and process and stands in front, so if its layer were not
    // checked, b2 would come first in the result.
    WindowServerWindow panel;
    panel.layer = 3;
    panel.ownerPid = 200;
    panel.bounds = QRectF(900, 0, 200, 200);
    server.addWindow(panel);                                   // not layer 0: ignored
    // b1 is listed at 50,50 with size 500x500; x, y, width and height each differ by 1, which is
    // still a match.
    server.addWindow(200, QRectF(51, 49, 501, 499));          // b1, each edge within 1 point
    // Both twins have this frame. This entry uses up a1, so the next one falls to a3 instead of
    // matching a1 again.
    server.addWindow(100, QRectF(0, 0, 400, 300));            // a1: the first of the twins
    server.addWindow(100, QRectF(0, 0, 400, 300));            // a3: the second twin
    server.addWindow(200, QRectF(901.5, 0, 200, 200));        // 1.5 points off: not b2
    // This entry has b2's exact frame but no owner. If it matched, b2 would stand before the
    // minimized a2.
    WindowServerWindow ownerless;
    ownerless.layer = 0;
    ownerless.bounds = QRectF(900, 0, 200, 200);
    server.addWindow(ownerless);

    // Matched windows come first, in the server's order. a2 and b2 match no entry and follow in
    // the order in which they were listed, process 100 before 200.
    EXPECT_EQ(titles(service.allWindows(false)),
              (QStringList{"b1 off by one", "a1", "a3 twin", "a2 minimized", "b2 moved"}));
}

TEST_F(WindowServiceTest, AllWindowsWithoutAReadableWindowListKeepsListOrder) {
    app(100, QStringLiteral("org.example.A"));
    app(200, QStringLiteral("org.example.B"));
    ax.addWindow(100, FakeWindow::make(QStringLiteral("a1"), QStringLiteral("a1"), QRectF(0, 0, 400, 300)));
    ax.addWindow(200, FakeWindow::make(QStringLiteral("b1"), QStringLiteral("b1"), QRectF(0, 0, 400, 300)));
    // With a readable list this entry would bring b1 to the front; without one, the result falls
    // back to the order of the applications.
    server.addWindow(200, QRectF(0, 0, 400, 300));
    server.setListReadable(false);
    EXPECT_EQ(titles(service.allWindows(false)), (QStringList{"a1", "b1"}));
}

TEST_F(WindowServiceTest, GatheringTabGroupsKeepsEachGroupTogetherWhereItFirstAppears) {
    auto w = [](qint32 pid, const QString& title, std::optional<WindowTab> tab) {
        LiveWindow l;
        l.handle.pid = pid;
        l.title = title;
        l.tab = tab;
        return l;
    };
    // A group is identified by process and group number together: both processes have a group 0
    // here, and the two must not be merged.
    const QList<LiveWindow> ordered{
        w(1, QStringLiteral("g0 tab2"), WindowTab{0, 2, 3, true}),
        w(1, QStringLiteral("plain"), std::nullopt),
        w(2, QStringLiteral("other pid g0 tab1"), WindowTab{0, 1, 2, true}),
        w(1, QStringLiteral("g0 tab0"), WindowTab{0, 0, 3, false}),
        w(1, QStringLiteral("g1 tab1"), WindowTab{1, 1, 2, false}),
        w(1, QStringLiteral("g0 tab1"), WindowTab{0, 1, 3, false}),
        w(2, QStringLiteral("other pid g0 tab0"), WindowTab{0, 0, 2, false}),
        w(1, QStringLiteral("g1 tab0"), WindowTab{1, 0, 2, true}),
    };
    // Group 0 of process 1 appears first, so its three tabs gather at the front, sorted by index.
    // The plain window comes next, then the other process's group, and g1 last, since its first
    // tab was met after both.
    EXPECT_EQ(titles(AXWindowService::gatherTabGroups(ordered)),
              (QStringList{"g0 tab0", "g0 tab1", "g0 tab2", "plain", "other pid g0 tab0", "other pid g0 tab1",
                           "g1 tab0", "g1 tab1"}));
}

TEST_F(WindowServiceTest, SetFrameWritesSizePositionSizeAndReportsWhetherItWasPlaced) {
    struct Case {
        const char* name;
        bool positionWritable;
        bool sizeWritable;
        std::optional<bool> settableAnswer; // absent: the question fails
        bool expected;
        bool asksSettable;
    };
    // A refused position is a failure outright. A refused size is one when the window says that
    // its size can be set; a window of fixed size that was moved counts as placed, and so does one
    // where the question itself fails.
    const Case cases[] = {
        {"everything writable", true, true, true, true, false},
        {"position refused", false, true, true, false, false},
        {"fixed size, not settable", true, false, false, true, true},
        {"size settable but refused", true, false, true, false, true},
        {"settable question fails", true, false, std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow fw = FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 100, 100));
        fw.positionWritable = c.positionWritable;
        fw.sizeWritable = c.sizeWritable;
        if (c.settableAnswer)
            fw.sizeSettableAnswer = c.settableAnswer;
        else
            fw.sizeSettableQueryFails = true;
        const AXElement e = ax.addWindow(100, fw);
        log.clear();
        EXPECT_EQ(service.setFrame(listedWindow(e), QRectF(10, 20, 640, 480)), c.expected);
        // The three writes are made in each case, even after a refusal. The settable question
        // comes last and is skipped when the position was refused, as the result is false by then
        // whatever the answer.
        QStringList expectedCalls{"set w AXSize 640x480", "set w AXPosition 10,20", "set w AXSize 640x480"};
        if (c.asksSettable && c.positionWritable)
            expectedCalls.append(QStringLiteral("settable? w AXSize"));
        EXPECT_EQ(log.filtered(kWritesAndActions), expectedCalls);
    }
    log.clear();
    // Without an element there is nothing to write to: the result is false and no call is logged.
    LiveWindow tab;
    tab.handle.pid = 100;
    EXPECT_FALSE(service.setFrame(tab, QRectF(0, 0, 10, 10)));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(WindowServiceTest, SetFrameCountsEitherSizeWrite) {
    // Some applications refuse a size that does not fit where the window still is; the second
    // size write, after the move, then goes through.
    const AXElement e = ax.addWindow(100, FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 10, 10)));
    // The first size write alone fails. The second succeeds, so the size counts as set and the
    // settable question is not asked.
    ax.failNextWrites(e, ax::Size, 1);
    EXPECT_TRUE(service.setFrame(listedWindow(e), QRectF(1920, 40, 800, 600)));
    EXPECT_FALSE(log.lines().contains(QStringLiteral("settable? w AXSize")));
    EXPECT_EQ(ax.frameOf(e), QRectF(1920, 40, 800, 600));
}

TEST_F(WindowServiceTest, CloseRetriesAMinimizedWindowAfterUnminimizing) {
    FakeWindow minimized = FakeWindow::make(QStringLiteral("m"), QStringLiteral("M"), QRectF(0, 0, 100, 100));
    minimized.minimized = true;
    const AXElement m = ax.addWindow(100, minimized);
    log.clear();
    // The minimized window refuses the first press. The service then un-minimizes it, waits 300 ms
    // so that the change can take effect, and presses again; the result is that of the second
    // press.
    EXPECT_TRUE(service.close(listedWindow(m, true)));
    EXPECT_EQ(log.filtered(kWritesAndActions),
              (QStringList{"do m.close AXPress", "set m AXMinimized false", "block 300ms", "do m.close AXPress"}));
    EXPECT_EQ(manual.blockedPauses(), (std::vector<Duration>{300ms}));
    EXPECT_FALSE(ax.windowsOf(100).contains(m));
}

TEST_F(WindowServiceTest, CloseResults) {
    struct Case {
        const char* name;
        bool minimized;
        bool refused;
        bool hasButton;
        bool unminimizeRefused;
        bool expected;
        QStringList calls;
    };
    // A retry needs a failed press on a window listed as minimized. It stops short when the
    // un-minimize write is refused, so the last row has neither a pause nor a second press.
    // Without a close button no action is tried at all.
    const Case cases[] = {
        {"plain close", false, false, true, false, true, {"do w.close AXPress"}},
        {"refused, not minimized: no retry", false, true, true, false, false, {"do w.close AXPress"}},
        {"no close button", false, false, false, false, false, {}},
        {"minimized, refused for good", true, true, true, false, false,
         {"do w.close AXPress", "set w AXMinimized false", "block 300ms", "do w.close AXPress"}},
        {"minimized, cannot un-minimize", true, false, true, true, false,
         {"do w.close AXPress", "set w AXMinimized false"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow fw = FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 100, 100));
        fw.minimized = c.minimized;
        fw.closeRefused = c.refused;
        fw.hasCloseButton = c.hasButton;
        fw.minimizeWritable = !c.unminimizeRefused;
        const AXElement e = ax.addWindow(100, fw);
        log.clear();
        EXPECT_EQ(service.close(listedWindow(e, c.minimized)), c.expected);
        EXPECT_EQ(log.filtered(kWritesAndActions), c.calls);
    }
    // The listed state decides, not a fresh read: a window listed as not minimized is not retried.
    FakeWindow fw = FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 100, 100));
    // The element is really minimized, so the press fails, but the window passed in says that it
    // is not.
    fw.minimized = true;
    const AXElement e = ax.addWindow(100, fw);
    log.clear();
    EXPECT_FALSE(service.close(listedWindow(e, false)));
    EXPECT_EQ(log.filtered(kWritesAndActions), QStringList{"do w.close AXPress"});

    // A default window has no element, so there is no close button to look for.
    LiveWindow tab;
    EXPECT_FALSE(service.close(tab));
}

TEST_F(WindowServiceTest, SimpleWritesAndActions) {
    FakeWindow fw = FakeWindow::make(QStringLiteral("w"), QStringLiteral("W"), QRectF(0, 0, 100, 100));
    // w refuses the minimize write and ok accepts it, so the two results below differ although
    // both writes are logged.
    fw.minimizeWritable = false;
    const AXElement e = ax.addWindow(100, fw);
    const AXElement ok = ax.addWindow(100, FakeWindow::make(QStringLiteral("ok"), QStringLiteral("OK"), QRectF()));
    log.clear();
    service.raise(listedWindow(e));
    service.makeMain(listedWindow(e));
    EXPECT_FALSE(service.setMinimized(listedWindow(e), true));
    EXPECT_TRUE(service.setMinimized(listedWindow(ok), true));
    // press acts on the element it is given, here a close button, without going through a listed
    // window.
    service.press(ax.closeButton(ok));
    LiveWindow tab;
    // raise and makeMain give no result; for a window without an element they make no call, as the
    // log below shows.
    service.raise(tab);
    service.makeMain(tab);
    EXPECT_FALSE(service.setMinimized(tab, true));
    EXPECT_EQ(log.filtered(kWritesAndActions),
              (QStringList{"do w AXRaise", "set w AXMain true", "set w AXMinimized true", "set ok AXMinimized true",
                           "do ok.close AXPress"}));
}

TEST_F(WindowServiceTest, MenuItemIsFoundByMenuAndItemTitles) {
    // Two menus share the title Window, so a search through both would find an item that a search
    // of the first alone does not.
    ax.addMenuBar(100, {{QStringLiteral("File"), {QStringLiteral("Close")}},
                        {QStringLiteral("Window"), {QStringLiteral("Minimize"), QStringLiteral("Move Tab to New Window")}},
                        {QStringLiteral("Window"), {QStringLiteral("Second Window menu")}}});
    const AXElement app = ax.addApplication(100);
    EXPECT_EQ(service.menuItem(app, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window")),
              ax.menuItemElement(100, QStringLiteral("Window"), QStringLiteral("Move Tab to New Window")));
    // Only the first menu of that title is searched.
    EXPECT_EQ(service.menuItem(app, QStringLiteral("Window"), QStringLiteral("Second Window menu")), std::nullopt);
    EXPECT_EQ(service.menuItem(app, QStringLiteral("View"), QStringLiteral("Close")), std::nullopt);
    // No menu bar was added for this application; the search gives no value instead of failing.
    EXPECT_EQ(service.menuItem(ax.addApplication(200), QStringLiteral("Window"), QStringLiteral("Minimize")),
              std::nullopt);
}

} // namespace
