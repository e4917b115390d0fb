/*
 * Runs the capture coordinator on made-up window lists and checks which windows it records, in
 * what order and with how much content. A test stores a workspace, fills windows->list and waits
 * for captureWindows or outsideWindows to finish. matchSavedLayouts and minimizedOrder, which
 * decide pairing and order, are also called directly with plain layouts. Live windows are told
 * apart by identity texts such as "1#2", so a result can be traced back to the entry it came from.
 */
#include "CaptureFakes.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;

namespace {

const QString kA = QStringLiteral("org.example.editor");
const QString kB = QStringLiteral("org.example.browser");
const QString kC = QStringLiteral("org.example.other");

QStringList titles(const QList<WindowLayout>& layouts) {
    QStringList out;
    for (const WindowLayout& l : layouts)
        out.append(l.title);
    return out;
}

LiveWindow minimized(LiveWindow w) {
    w.isMinimized = true;
    return w;
}

const QRectF kFrame(100, 100, 800, 600);

class CaptureWindowsTest : public CaptureWorld {};

} // namespace

// The windows of kC drop out because the workspace has neither a saved layout nor a launch profile
// for it. The rest keep the listed order, which is why a1 comes before b1.
TEST_F(CaptureWindowsTest, CapturesOnlyTheWorkspacesApplicationsAndLeavesOutExclusions) {
    // B is known only from its launch profile.
    Workspace* w = storedWorkspace("W", {layout(kA, "a-saved")}, {kB});
    windows->list = {
        window(kA, "a1", kFrame, 1, 1),
        window(kC, "c1", kFrame, 3, 1),
        window(kB, "b1", kFrame, 2, 1),
        window(kA, "a2-left-out", kFrame, 1, 2),
    };
    // The text joins the last two arguments of window(), so "1#2" names a2-left-out and not a1,
    // although both belong to the same application.
    const WindowIdentitySet excluded = {WindowIdentity::text("1#2")};
    const QList<WindowLayout> captured =
        QCoro::waitFor(coordinator()->captureWindows(w, excluded, false, std::nullopt)).layouts;
    EXPECT_EQ(titles(captured), (QStringList{"a1", "b1"}));
    // One entry means the windows were listed once, without tabs. A second listing during the same
    // capture would fail here.
    EXPECT_EQ(windows->includeTabsCalls, QList<bool>{false});

    // With no saved layouts and no profiles the workspace has no applications, so the four windows
    // still in the list must all be ignored.
    Workspace* empty = storedWorkspace("Empty", {});
    EXPECT_TRUE(QCoro::waitFor(coordinator()->captureWindows(empty, {}, true, std::nullopt)).layouts.isEmpty());
    EXPECT_TRUE(coordinator()->outsideWindows(*empty).isEmpty());
}

// The listed order is B, D, A, C, with A and C minimized. A is saved first and so moves ahead of
// B; C is saved third and goes between B and D.
TEST_F(CaptureWindowsTest, MinimizedWindowsGoBackNextToTheirSavedNeighbours) {
    const QList<WindowLayout> saved = {layout(kA, "A"), layout(kA, "B"), layout(kA, "C"), layout(kA, "D")};
    Workspace* w = storedWorkspace("W", saved);
    windows->list = {
        window(kA, "B", kFrame, 1, 1),
        window(kA, "D", kFrame, 1, 2),
        minimized(window(kA, "A", kFrame, 1, 3)),
        minimized(window(kA, "C", kFrame, 1, 4)),
    };
    // Each layout keeps the live window it was read from.
    auto identities = [](const CapturedWindows& captured) {
        QStringList out;
        // A layout without a live window gives an empty text instead of being skipped, so
        // positions here still line up with the layouts.
        for (const std::optional<WindowIdentity>& window : captured.windows)
            out.append(window ? window->asText() : QString());
        return out;
    };
    const CapturedWindows ordered = QCoro::waitFor(coordinator()->captureWindows(w, {}, false, saved));
    EXPECT_EQ(titles(ordered.layouts), (QStringList{"A", "B", "C", "D"}));
    // The windows must be moved together with their layouts. A was listed third with number 3, so
    // "1#3" has to come first; "1#1" in front would mean that just the layouts were sorted.
    EXPECT_EQ(identities(ordered), (QStringList{"1#3", "1#1", "1#4", "1#2"}));
    // Without saved layouts (the snapshot by hand) the listed order stays.
    const CapturedWindows listed = QCoro::waitFor(coordinator()->captureWindows(w, {}, true, std::nullopt));
    EXPECT_EQ(titles(listed.layouts), (QStringList{"B", "D", "A", "C"}));
    EXPECT_EQ(identities(listed), (QStringList{"1#1", "1#2", "1#3", "1#4"}));
}

// A saved layout can be claimed once. With two "doc" windows the first takes 0 by title and the
// second takes 1 by application. A third window of kA then gets nothing, although saved layout 2
// is free, because that one belongs to kB.
TEST_F(CaptureWindowsTest, MatchingTakesTitleFirstThenApplicationOnce) {
    const QList<WindowLayout> saved = {layout(kA, "doc"), layout(kA, "other"), layout(kB, "doc")};
    struct Case {
        const char* name;
        QList<WindowLayout> captured;
        // One entry per captured layout: an index into saved, or nullopt where nothing matches.
        QList<std::optional<int>> expected;
    };
    const Case cases[] = {
        {"same title twice: front one by title, second by application",
         {layout(kA, "doc"), layout(kA, "doc")},
         {0, 1}},
        {"third of the application gets none", {layout(kA, "doc"), layout(kA, "doc"), layout(kA, "x")}, {0, 1, std::nullopt}},
        {"title pass before application pass", {layout(kA, "x"), layout(kA, "other")}, {0, 1}},
        {"other application never", {layout(kC, "doc")}, {std::nullopt}},
        {"empty titles equal", {layout(kB, "")}, {2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchSavedLayouts(c.captured, saved), c.expected) << c.name;
}

TEST_F(CaptureWindowsTest, OrderingEdgeCases) {
    const QList<WindowLayout> saved = {layout(kA, "first"), layout(kA, "second")};
    auto orderMinimizedLayouts = [](const QList<WindowLayout>& captured, const QList<bool>& isMinimized,
                                    const QList<WindowLayout>& saved) {
        QList<WindowLayout> out;
        // minimizedOrder returns positions in captured, not layouts, so the same order can be
        // applied to any list that runs parallel to it.
        for (qsizetype position : minimizedOrder(captured, isMinimized, saved))
            out.append(captured[position]);
        return out;
    };
    // Unmatched minimized window goes last; one matched to the first saved window goes first.
    EXPECT_EQ(titles(orderMinimizedLayouts({layout(kB, "stray"), layout(kA, "second"), layout(kA, "first")},
                                           {true, false, true}, saved)),
              (QStringList{"first", "second", "stray"}));
    // Flags shorter than the list: the rest count as not minimized.
    EXPECT_EQ(titles(orderMinimizedLayouts({layout(kA, "second"), layout(kA, "first")}, {}, saved)),
              (QStringList{"second", "first"}));
    // A minimized window passes over unmatched ones and those saved after it.
    EXPECT_EQ(titles(orderMinimizedLayouts({layout(kA, "first"), layout(kC, "x"), layout(kA, "second")},
                                           {false, false, true}, saved)),
              (QStringList{"first", "second", "x"}));
}

TEST_F(CaptureWindowsTest, ContentTheWorkspaceDoesNotSaveIsStripped) {
    Workspace* w = storedWorkspace("W", {layout(kB, "b"), layout(kA, "a")});
    // Two separate switches are tested: this one turns off browser tabs for the whole workspace,
    // the next one turns off content for a single application.
    w->setDisabledStateOptionsRaw({"browserTabs"});
    w->setContentOffBundleIDs({kA});
    windows->list = {window(kB, "b", kFrame, 1, 1), window(kA, "a", kFrame, 2, 1)};
    // The live window needs a document of its own, or the missing document at the end would prove
    // nothing.
    windows->list[1].document = QStringLiteral("file:///home/me/a.txt");
    provider->handled = {kB, kA};
    provider->answer = {{0, browserState({"https://a.example"})}};
    const QList<WindowLayout> captured = QCoro::waitFor(coordinator()->captureWindows(w, {}, false, std::nullopt)).layouts;
    // Stops the test on a wrong size, since the checks below index both entries.
    ASSERT_EQ(captured.size(), 2);
    EXPECT_FALSE(captured[0].state);
    EXPECT_FALSE(captured[1].state);
    EXPECT_FALSE(captured[1].document);
}

// The saved window is used up by "kept", so "new" has no partner left even though its application
// matches. "foreign" does not count as outside, because its application is not part of the
// workspace.
TEST_F(CaptureWindowsTest, OutsideWindowsAreTheWorkspaceAppsWindowsThatMatchNoSavedWindow) {
    Workspace* w = storedWorkspace("W", {layout(kA, "kept")});
    windows->list = {
        window(kA, "kept", kFrame, 1, 1, 11),
        window(kA, "new", QRectF(0, 0, 5, 5), 1, 2),  // tiny windows count here
        window(kC, "foreign", kFrame, 3, 1, 33),
    };
    const WindowIdentitySet outside = coordinator()->outsideWindows(*w);
    EXPECT_EQ(outside, WindowIdentitySet{WindowIdentity::text("1#2")});
    EXPECT_EQ(windows->includeTabsCalls, QList<bool>{false});
}
