/*
 * Checks how saved windows and connected displays become the boxes of the layout diagram, and how
 * pointer positions on that diagram turn back into windows, displays and frames. The build step
 * groups saved windows by display, folds tab groups into one entry and remembers which input
 * positions each entry came from. Those positions travel in the drag payload, so building and
 * parsing the text must agree. The geometry checks use unit frames, fractions of a display from 0
 * to 1, scaled to a drawn area. Window lists run back to front here, while row lists run front to
 * back.
 */
#include "layout_editor/DiagramGeometry.h"
#include "layout_editor/LayoutDiagram.h"
#include "layout_editor/RowPayload.h"

#include "support/Localization.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

using LayoutDiagram::Display;
using LayoutDiagram::Window;

// The frame takes its size from the reference, so a saved window with the same reference matches
// this display even when there is no UUID. The top edge is fixed at 0, which leaves the left edge
// as the only thing that can order the displays.
DisplayInfo connected(const DisplayRef& ref, double left, bool isMain = false) {
    DisplayInfo d;
    d.ref = ref;
    d.frame = QRectF(left, 0, ref.width, ref.height);
    d.visibleFrame = d.frame;
    d.isMain = isMain;
    return d;
}

// An empty tab means that the window stands alone. The bundle doubles as the app name, so tests
// that need two apps only have to pass two bundle strings.
WindowLayout saved(const QString& bundle, const DisplayRef& display, UnitRect frame = {0.1, 0.1, 0.5, 0.5},
                   std::optional<SavedTab> tab = {}) {
    WindowLayout l;
    l.bundleID = bundle;
    l.appName = bundle;
    l.title = bundle + QStringLiteral(" window");
    l.display = display;
    l.frame = frame;
    l.tab = tab;
    return l;
}

const DisplayRef left{QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001"), QStringLiteral("Left"), 1920, 1080};
// Without a UUID, the display has to be recognised by its name and size, which gives it the key
// "Built-in Display|1512.0x982.0".
const DisplayRef builtIn{std::nullopt, QStringLiteral("Built-in Display"), 1512, 982};
const DisplayRef gone{QStringLiteral("AAAAAAAA-0000-0000-0000-0000000000FF"), QStringLiteral("Gone"), 2560, 1440};

class DiagramModelTest : public ::testing::Test {
protected:
    void SetUp() override { installTranslations(); }
};

TEST_F(DiagramModelTest, BuildFoldsATabGroupAndKeepsDisconnectedDisplaysApart) {
    // Positions in this list are what the boxes later report as sources: 0 is the mail window, 1
    // to 3 are the tabs of one group, 4 and 5 are the terminals. The last two share a UUID but
    // differ in size, and that alone must keep them in separate boxes.
    const QList<WindowLayout> windows{
        saved("org.mail", left),
        saved("org.web", left, {0.2, 0.2, 0.3, 0.3}, SavedTab{2, 0, false}),
        saved("org.web", left, {0.2, 0.2, 0.3, 0.3}, SavedTab{2, 1, true}),
        saved("org.web", left, {0.2, 0.2, 0.3, 0.3}, SavedTab{2, 2, false}),
        saved("org.term", gone, {1.2, 0.1, 0.3, 0.5}),
        saved("org.term", DisplayRef{gone.uuid, gone.name, 1280, 720}),
    };
    // Pictures pair with windows by position. The list is shorter than the window list, so
    // positions 3 to 5 have no picture and must be read as none rather than past the end.
    const QList<std::optional<QByteArray>> pictures{QByteArray("p0"), std::nullopt, QByteArray("p2")};
    const QList<Display> boxes =
        LayoutDiagram::build(windows, {connected(builtIn, 1920), connected(left, 0, true)}, pictures);
    ASSERT_EQ(boxes.size(), 4);
    // The displays were passed with the built-in one first, but the left edge at 0 sorts before
    // the one at 1920.
    EXPECT_EQ(boxes[0].id, *left.uuid);
    EXPECT_TRUE(boxes[0].isMain);
    EXPECT_EQ(boxes[1].id, QStringLiteral("Built-in Display|1512.0x982.0"));
    // A connected display gets a box even when no window was saved for it.
    EXPECT_TRUE(boxes[1].windows.isEmpty());
    // The "saved:" prefix keeps the id of a display that is not connected distinct from the id it
    // has while connected.
    EXPECT_EQ(boxes[2].id, QStringLiteral("saved:") + *gone.uuid);
    EXPECT_FALSE(boxes[2].isConnected);
    EXPECT_EQ(boxes[3].size, QSizeF(1280, 720));

    // Back to front on the box; ids in input order over all boxes.
    ASSERT_EQ(boxes[0].windows.size(), 2);
    // The mail window came first in the input and is frontmost, so it is last in this list and the
    // tab group is at index 0.
    const Window& tabs = boxes[0].windows[0];
    EXPECT_EQ(tabs.id, 1);
    EXPECT_EQ(tabs.tabCount, 3);
    EXPECT_EQ(tabs.sources, (QList<int>{1, 2, 3}));
    EXPECT_EQ(tabs.thumbnail, std::optional<QByteArray>(QByteArray("p2")));  // the selected member's
    // Apps are numbered by first appearance and not by window: mail is 0, web is 1 and both
    // terminals below share 2.
    EXPECT_EQ(tabs.appIndex, 1);
    // Rows reverse the box order back to front to back, and a folded group stays one row that
    // carries all its positions.
    EXPECT_EQ(boxes[0].rowSources(), (QList<QList<int>>{{0}, {1, 2, 3}}));
    EXPECT_EQ(boxes[0].windows[1].thumbnail, std::optional<QByteArray>(QByteArray("p0")));

    const Window& clamped = boxes[2].windows[0];
    EXPECT_EQ(clamped.id, 2);
    // Both edges are clamped to the display: the left one from 1.2 to 1 and the right one from 1.5
    // to 1, which leaves a width of 0. The window is kept although it has no visible area.
    EXPECT_EQ(clamped.frame, (UnitRect{1, 0.1, 0, 0.5}));
    EXPECT_FALSE(clamped.thumbnail.has_value());
    EXPECT_EQ(boxes[3].windows[0].id, 3);
    EXPECT_EQ(boxes[3].windows[0].appIndex, 2);

    // No member selected: the first one stands for the group.
    const auto unselected = LayoutDiagram::build(
        {saved("a", left, {}, SavedTab{1, 0, false}), saved("a", left, {}, SavedTab{1, 1, false})},
        {connected(left, 0, true)});
    EXPECT_EQ(unselected[0].windows[0].sources, (QList<int>{0, 1}));
    EXPECT_EQ(unselected[0].windows.size(), 1);

    // Nothing connected: the same display's key behind "saved:".
    const auto offline = LayoutDiagram::build({saved("a", builtIn)}, {});
    ASSERT_EQ(offline.size(), 1);
    EXPECT_EQ(offline[0].id, QStringLiteral("saved:Built-in Display|1512.0x982.0"));
}

TEST_F(DiagramModelTest, DuplicateDisplayKeysKeepOneListEachWithUniqueIDs) {
    // Two connected displays that cannot be told apart (same name and size, no UUID).
    const QList<Display> boxes =
        LayoutDiagram::build({saved("a", builtIn)}, {connected(builtIn, 0, true), connected(builtIn, 1512)});
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_NE(boxes[0].id, boxes[1].id);
    // The saved window matches both displays but may be listed once only, so the first box takes
    // it. The ids still have to differ because they serve as keys for boxes and drops.
    EXPECT_EQ(boxes[0].windows.size(), 1);
    EXPECT_TRUE(boxes[1].windows.isEmpty());
}

TEST_F(DiagramModelTest, DisplaysAreOrderedByTheirLeftEdge) {
    const DisplayRef a{QStringLiteral("A"), QStringLiteral("a"), 100, 100};
    const DisplayRef b{QStringLiteral("B"), QStringLiteral("b"), 100, 100};
    const DisplayRef c{QStringLiteral("C"), QStringLiteral("c"), 100, 100};
    // Left edges 0, -1920 and 1512 arrive in the order A, B, C. A display to the left of the main
    // one has a negative edge and so comes first, ahead of the main display.
    const auto boxes = LayoutDiagram::build({}, {connected(a, 0, true), connected(b, -1920), connected(c, 1512)});
    EXPECT_EQ(boxes[0].id, "B");
    EXPECT_EQ(boxes[1].id, "A");
    EXPECT_EQ(boxes[2].id, "C");
}

// The id may itself contain "|", so the positions are what follows the last bar. Bad numbers are
// dropped one by one, but a payload with no valid number left, or with another tag, is refused as
// a whole.
TEST_F(DiagramModelTest, PayloadBuildAndStrictParse) {
    EXPECT_EQ(RowPayload::build("D", {3, 4}), QStringLiteral("zenspan-layout-row|D|3,4"));
    struct Case {
        QString text;
        std::optional<RowPayload::Parsed> expected;
    };
    const QList<Case> cases{
        {"zenspan-layout-row|D|3,,x,4", RowPayload::Parsed{"D", {3, 4}}},
        {"zenspan-layout-row|D|7", RowPayload::Parsed{"D", {7}}},
        // A display without UUID has "|" in its id.
        {RowPayload::build("Built-in Display|1512.0x982.0", {1, 2}),
         RowPayload::Parsed{"Built-in Display|1512.0x982.0", {1, 2}}},
        // Overflowing and malformed numbers are skipped, not wrapped.
        {"zenspan-layout-row|D|99999999999,5,1e3, 6,0x7", RowPayload::Parsed{"D", {5}}},
        {"zenspan-layout-row|D", std::nullopt},
        {"zenspan-layout-row|D|x,,", std::nullopt},
        {"zenspan-layout-row|D|99999999999", std::nullopt},
        {"other-tag|D|1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(RowPayload::parse(c.text), c.expected);
    }
}

TEST_F(DiagramModelTest, CaptionAndHoverHitTest) {
    Display d;
    d.name = QStringLiteral("Built-in Display");
    // Fractions are cut off rather than rounded: 1512.7 is shown as 1512, not 1513.
    d.size = QSizeF(1512.7, 982.2);
    d.isConnected = true;
    d.isMain = true;
    EXPECT_EQ(DiagramGeometry::caption(d), std::make_pair(QStringLiteral("Built-in Display · 1512 × 982"),
                                                          QStringLiteral(" — main")));
    d.isMain = false;
    EXPECT_EQ(DiagramGeometry::caption(d).second, QString());
    d.isMain = true;
    // The missing connection takes precedence: the main flag is still set, yet only one suffix
    // appears.
    d.isConnected = false;
    EXPECT_EQ(DiagramGeometry::caption(d).second, QStringLiteral(" — not connected"));
    // Sizes that are not finite or are far too large have no sensible integer form, so the caption
    // shows a question mark for each.
    d.size = QSizeF(std::numeric_limits<double>::infinity(), 1e300);
    EXPECT_EQ(DiagramGeometry::caption(d).first, QStringLiteral("Built-in Display · ? × ?"));
    // Not-a-number gives the second argument, a huge length is capped at 100000, and an ordinary
    // one becomes a whole number. Converting the first two straight to int would be undefined
    // behaviour.
    EXPECT_EQ(DiagramGeometry::widgetLength(std::numeric_limits<double>::quiet_NaN(), 12), 12);
    EXPECT_EQ(DiagramGeometry::widgetLength(1e300, 12), 100000);
    EXPECT_EQ(DiagramGeometry::widgetLength(230.4, 12), 230);

    Window back;
    back.id = 0;
    back.frame = {0, 0, 0.5, 0.5};
    Window front;
    front.id = 1;
    front.frame = {0.25, 0.25, 0.5, 0.5};
    const QList<Window> windows{back, front};
    // On 200 x 100 the back frame covers x 0 to 100 and y 0 to 50, the front one x 50 to 150 and y
    // 25 to 75. The point (154, 30) is 4 points past the front frame's right edge and still counts
    // as a hit; (190, 10) is 40 points past it and does not.
    const QSizeF area(200, 100);
    EXPECT_EQ(DiagramGeometry::hitTest(windows, area, {60, 30}), 1);   // overlap: topmost
    EXPECT_EQ(DiagramGeometry::hitTest(windows, area, {10, 10}), 0);
    EXPECT_EQ(DiagramGeometry::hitTest(windows, area, {154, 30}), 1);  // 4 points outside
    EXPECT_EQ(DiagramGeometry::hitTest(windows, area, {190, 10}), std::nullopt);
}

TEST_F(DiagramModelTest, ScaleGhostAndCommitTarget) {
    Display a, b;
    a.id = "A";
    a.size = QSizeF(1512, 982);
    b.id = "B";
    b.size = QSizeF(1920, 1080);
    // The smaller of two limits wins. The widths add up to 3432 and one gap of 28 leaves 972 of
    // 1000, about 0.283, so the height limit 230/1080, about 0.213, applies. At a width of 600 the
    // width limit 572/3432, about 0.167, is the smaller one.
    EXPECT_NEAR(DiagramGeometry::scale({a, b}, 1000, 28), 230.0 / 1080, 1e-9);
    EXPECT_NEAR(DiagramGeometry::scale({a, b}, 600, 28), 572.0 / 3432, 1e-9);
    EXPECT_EQ(DiagramGeometry::scale({}, 600, 28), 1);
    // With no width, the space left after the gap would be negative. It counts as 1 point, so the
    // scale stays positive.
    EXPECT_NEAR(DiagramGeometry::scale({a, b}, 0, 28), 1.0 / 3432, 1e-12);

    // The height is 50 less 3 for the space between tiles. The width would be 0.2 before that, so
    // the minimum of 4 applies and the tile stays visible.
    EXPECT_EQ(DiagramGeometry::tileRect({0.5, 0.25, 0.001, 0.5}, QSizeF(200, 100)), QRectF(100, 25, 4, 47));

    Window w;
    w.id = 4;
    w.frame = {0.1, 0.1, 0.5, 0.5};
    const QHash<QString, QRectF> frames{{"A", QRectF(0, 0, 200, 100)}, {"B", QRectF(300, 0, 200, 100)}};
    // Own box and gap: no ghost.
    EXPECT_FALSE(DiagramGeometry::ghost(w, "A", {50, 50}, frames));
    EXPECT_FALSE(DiagramGeometry::ghost(w, "A", {250, 50}, frames));
    // Maximum edge is outside.
    EXPECT_FALSE(DiagramGeometry::ghost(w, "A", {500, 50}, frames));
    // The pointer is at 199/200 = 0.995 of box B. Centring a window of width 0.5 there gives x =
    // 0.745, which is limited to 0.5 so that the right edge stays on the display; 300 + 0.5 * 200
    // is 400.
    const auto g = DiagramGeometry::ghost(w, "A", {499, 50}, frames);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->displayID, "B");
    EXPECT_NEAR(g->tile.x(), 400, 1e-9);  // pushed inside: x = 0.5
    EXPECT_NEAR(g->tile.y(), 25, 1e-9);
    EXPECT_NEAR(g->tile.width(), 97, 1e-9);
    EXPECT_EQ(g->screen, frames["B"]);

    const UnitRect own{0.2, 0.3, 0.5, 0.5};
    // The pointer is in the middle of box B, so a frame of size 0.5 centred on it starts at 0.25
    // in both directions. The frame passed for the own display is not used for the position.
    const auto over = DiagramGeometry::commitTarget({a, b}, 0, w, own, QPointF(400, 50), frames);
    EXPECT_EQ(over.displayIndex, 1);
    EXPECT_NEAR(over.frame.x, 0.25, 1e-9);
    EXPECT_NEAR(over.frame.y, 0.25, 1e-9);
    EXPECT_NEAR(over.frame.width, 0.5, 1e-9);
    // No pointer, the gap between the boxes and the own box all mean the same: the window stays on
    // its display with the frame it was given.
    for (const std::optional<QPointF>& at : {std::optional<QPointF>(), std::optional<QPointF>(QPointF(250, 50)),
                                             std::optional<QPointF>(QPointF(50, 50))}) {
        const auto stay = DiagramGeometry::commitTarget({a, b}, 0, w, own, at, frames);
        EXPECT_EQ(stay.displayIndex, 0);
        EXPECT_EQ(stay.frame, own);
    }
}

} // namespace
} // namespace zenspan
