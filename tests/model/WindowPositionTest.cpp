/*
 * Checks how a window's place on its display, given in fractions of the display, becomes a
 * position with a short label. Windows that touch three edges are named by a side and a
 * percentage, and those that touch all four are full screen. Other windows are named by the third
 * of the display in which their centre lies, across and down. The last test feeds in sizes that
 * are not finite and expects the percentage to stay between 1 and 100.
 */
#include "model/WindowPosition.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zenspan;

namespace {
using V = WindowPosition::Vertical;
using H = WindowPosition::Horizontal;
} // namespace

TEST(WindowPosition, ClassifiesAndLabels)
{
    struct Case {
        // In the order x, y, width, height, with y growing downwards.
        UnitRect unit;
        WindowPosition expected;
        const char* label;
    };
    // Edges count as touched when they are close: the second case spans 0.03 to 0.97 in both
    // directions and is still full screen. With no three edges touched the centre decides: {0.4,
    // 0.1, 0.2, 0.1} has its centre at 0.5 and 0.15, the middle third across and the top third
    // down, hence "top".
    const Case cases[] = {
        {{0, 0, 1, 1}, WindowPosition::fullScreen(), "full screen"},
        {{0.03, 0.04, 0.94, 0.93}, WindowPosition::fullScreen(), "full screen"},
        {{0, 0, 0.5, 1}, WindowPosition::left(50), "left 50%"},
        {{0.5, 0, 0.5, 1}, WindowPosition::right(50), "right 50%"},
        {{0, 0, 1, 0.333}, WindowPosition::top(33), "top 33%"},
        {{0, 0.7, 1, 0.3}, WindowPosition::bottom(30), "bottom 30%"},
        {{0, 0, 0.004, 1}, WindowPosition::left(1), "left 1%"},        // 0 raised to 1
        {{-0.5, 0, 1.2, 1}, WindowPosition::left(100), "left 100%"},   // 120 held to 100
        {{0, 0, 0.125, 1}, WindowPosition::left(13), "left 13%"},      // 12.5 -> 13
        {{0, 0, 0.5, 0.5}, WindowPosition::area(V::top, H::left), "top left"},
        {{0.5, 0, 0.5, 0.5}, WindowPosition::area(V::top, H::right), "top right"},
        {{0, 0.5, 0.5, 0.5}, WindowPosition::area(V::bottom, H::left), "bottom left"},
        {{0.5, 0.5, 0.5, 0.5}, WindowPosition::area(V::bottom, H::right), "bottom right"},
        {{0, 0.2, 1, 0.6}, WindowPosition::area(V::middle, H::center), "center"},   // opposite edges only
        {{0.4, 0.1, 0.2, 0.1}, WindowPosition::area(V::top, H::center), "top"},    // no edge
        {{0.3, 0.6, 0.4, 0.4}, WindowPosition::area(V::bottom, H::center), "bottom"}, // one edge
        {{0.1, 0.4, 0.1, 0.2}, WindowPosition::area(V::middle, H::left), "left"},
        {{0.8, 0.4, 0.1, 0.2}, WindowPosition::area(V::middle, H::right), "right"},
        {{0.3, 0.3, 0.0, 0.0}, WindowPosition::area(V::top, H::left), "top left"},   // 0.3 < 1/3
    };
    for (const Case& c : cases) {
        const WindowPosition p(c.unit);
        EXPECT_EQ(p, c.expected) << c.label;
        EXPECT_EQ(p.label(), QString::fromUtf8(c.label));
    }
    // A centre exactly on a third is middle/center.
    const double third = 1.0 / 3;
    // With no width and no height the centre is the origin itself, so the value lands exactly on
    // the boundary.
    EXPECT_EQ(WindowPosition(UnitRect{third, third, 0, 0}), WindowPosition::area(V::middle, H::center));
    EXPECT_EQ(WindowPosition(UnitRect{2 * third, 2 * third, 0, 0}), WindowPosition::area(V::middle, H::center));
    // Two positions are equal only when both the side and the percentage agree.
    EXPECT_NE(WindowPosition::left(50), WindowPosition::right(50));
    EXPECT_NE(WindowPosition::left(50), WindowPosition::left(51));
}

TEST(WindowPosition, NonFiniteSizesStillGiveAPercentInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // left, top and bottom touched; the width decides the percent.
    EXPECT_EQ(WindowPosition(UnitRect{0, 0, nan, 1}), WindowPosition::left(1));
    EXPECT_EQ(WindowPosition(UnitRect{0, 0, -inf, 1}), WindowPosition::left(1));
    // Here left, right and top are touched, so the height decides the percentage, and NaN ends at
    // the lower limit.
    EXPECT_EQ(WindowPosition(UnitRect{0, 0, 1, nan}).kind(), WindowPosition::Kind::top);
    EXPECT_EQ(WindowPosition(UnitRect{0, 0, 1, nan}).percent(), 1);
    // The left edge lies at 0.5 and is not touched, which makes this a right side; the enormous
    // width is held to 100.
    EXPECT_EQ(WindowPosition(UnitRect{0.5, 0, 1e300, 1}), WindowPosition::right(100));
}
