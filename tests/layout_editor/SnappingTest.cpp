#include "layout_editor/LayoutEditing.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

using namespace LayoutEditing;

void expectRect(const UnitRect& actual, const UnitRect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

TEST(Snapping, MoveSnapsEitherEdgeWithinTheThreshold) {
    const UnitRect half{0, 0.2, 0.5, 0.5};
    EXPECT_NEAR(snappedRect(true, {}, half, 0.49, 0).x, 0.5, 1e-9);
    EXPECT_NEAR(snappedRect(true, {}, half, 0.47, 0).x, 0.47, 1e-9);
    // The threshold itself snaps (an offset of exactly 0.025 from origin 0).
    EXPECT_EQ(snappedOrigin({0.025}, 0.0, 0.5), 0.025);
    EXPECT_EQ(snappedOrigin({0.0251}, 0.0, 0.5), 0.0);
    // Tie-break: width 0.28125 at 0.234375: left edge 0.015625 from 1/4, right edge 0.015625
    // from 1/2; the earlier line (1/4, leading edge) wins.
    EXPECT_EQ(snappedOrigin(horizontalLines({}), 0.234375, 0.28125), 0.25);
    // Right edge onto another window's left edge: the span keeps its width.
    const UnitRect other{0.6, 0.0, 0.3, 1.0};
    expectRect(snappedRect(true, {other}, {0.1, 0.1, 0.38, 0.2}, 0.11, 0), {0.22, 0.1, 0.38, 0.2});
    // Snapping off: only clamping.
    expectRect(snappedRect(false, {other}, {0.1, 0.1, 0.2, 0.2}, 0.013, 0), {0.113, 0.1, 0.2, 0.2});
    expectRect(snappedRect(false, {}, {0.6, 0.1, 0.3, 0.2}, 0.5, -0.4), {0.7, 0, 0.3, 0.2});
}

TEST(Snapping, ResizeSnapsMovingEdgesAndKeepsTheMinimumOnTheDisplay) {
    const UnitRect f{0.2, 0.2, 0.5, 0.5};
    expectRect(resizedRect(true, {}, f, Corner::topLeft, -0.5, -0.5), {0, 0, 0.7, 0.7});
    expectRect(resizedRect(true, {}, f, Corner::topLeft, 0.6, 0), {0.6, 0.2, 0.1, 0.5});
    // A fixed fraction attracts with no other windows: 0.34 -> 1/3.
    EXPECT_NEAR(resizedRect(true, {}, f, Corner::bottomRight, 0.34 - 0.7, 0).width, 1.0 / 3 - 0.2, 1e-9);
    // Minimum size near the right edge: stays on the display (was 0.95 ... 1.05).
    const UnitRect nearEdge{0.95, 0.95, 0.05, 0.05};
    const UnitRect r = resizedRect(false, {}, nearEdge, Corner::bottomRight, -0.02, -0.02);
    EXPECT_LE(r.x + r.width, 1.0 + 1e-12);
    EXPECT_LE(r.y + r.height, 1.0 + 1e-12);
    EXPECT_GE(r.x, 0.0);
    // Same at the left edge.
    const UnitRect l = resizedRect(false, {}, {0, 0, 0.05, 0.05}, Corner::topLeft, 0.01, 0.01);
    EXPECT_GE(l.x, 0.0);
    EXPECT_GE(l.y, 0.0);
    // Tie between a fixed fraction and a window edge: the fixed fraction wins.
    EXPECT_EQ(snappedValue(true, horizontalLines({{0.27, 0, 0.1, 0.1}}), 0.26), 0.25);
    EXPECT_EQ(snappedValue(false, horizontalLines({}), 0.26), 0.26);
}

TEST(Snapping, KeyboardStepsGoToTheNextLineAndStayOnTheDisplay) {
    using D = Direction;
    const UnitRect f{0.1, 0.1, 0.3, 0.3};
    const UnitRect other{0.5, 0.5, 0.4, 0.4};
    struct Case {
        const char* what;
        bool resize;
        bool snapping;
        UnitRect from;
        D direction;
        UnitRect expected;
    };
    const Case cases[] = {
        // Moves: the nearer of the two edges lands on the next line ahead.
        {"right edge onto the other's left edge", false, true, f, D::right, {0.2, 0.1, 0.3, 0.3}},
        {"right edge back onto 1/3", false, true, f, D::left, {1.0 / 3 - 0.3, 0.1, 0.3, 0.3}},
        {"left edge onto 0", false, true, {0.05, 0.1, 0.4, 0.3}, D::left, {0, 0.1, 0.4, 0.3}},
        {"bottom edge onto 1/2", false, true, f, D::down, {0.1, 0.2, 0.3, 0.3}},
        {"at the edge nothing moves", false, true, {0.7, 0, 0.3, 0.3}, D::right, {0.7, 0, 0.3, 0.3}},
        {"free step", false, false, f, D::left, {0.09, 0.1, 0.3, 0.3}},
        // Resizes: the right or bottom edge to the next line, never below the minimum size.
        {"wider to 1/2", true, true, f, D::right, {0.1, 0.1, 0.4, 0.3}},
        {"narrower to 1/3", true, true, f, D::left, {0.1, 0.1, 1.0 / 3 - 0.1, 0.3}},
        {"narrower stops at the minimum", true, true, {0.1, 0.1, 0.15, 0.3}, D::left, {0.1, 0.1, 0.1, 0.3}},
        {"not below the minimum", true, true, {0.1, 0.1, 0.1, 0.3}, D::left, {0.1, 0.1, 0.1, 0.3}},
        {"not past the display", true, true, {0.5, 0.5, 0.5, 0.5}, D::down, {0.5, 0.5, 0.5, 0.5}},
        {"free taller", true, false, f, D::down, {0.1, 0.1, 0.3, 0.31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRect(c.resize ? steppedSize(c.snapping, {other}, c.from, c.direction)
                            : steppedRect(c.snapping, {other}, c.from, c.direction),
                   c.expected);
    }
}

TEST(Snapping, TileGestureTranslatesPointsIntoUnits) {
    const TileGesture move({0.1, 0.1, 0.2, 0.2}, {}, QSizeF(400, 200));
    expectRect(move.step(QPointF(40, 20), false), {0.2, 0.2, 0.2, 0.2});
    const auto [same, changed] = move.finish(QPointF(0, 0), true);
    EXPECT_FALSE(changed);
    EXPECT_EQ(same, (UnitRect{0.1, 0.1, 0.2, 0.2}));
    // An area of 1 point or less: the raw translation.
    EXPECT_EQ(unitDelta(QPointF(0.3, 0.2), QSizeF(1, 0.5)), QPointF(0.3, 0.2));
    const TileGesture resize({0.2, 0.2, 0.5, 0.5}, {}, QSizeF(100, 100), Corner::topLeft);
    EXPECT_TRUE(resize.isResize());
    expectRect(resize.step(QPointF(-50, -50), true), {0, 0, 0.7, 0.7});
}

} // namespace
} // namespace zenspan
