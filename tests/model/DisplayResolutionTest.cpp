/*
 * Checks which connected display stands in for a saved one, and where a window with a saved
 * relative frame lands on it. A saved display is looked up by UUID, then name and size, name,
 * size, and last the main display; the kind of the result tells how it was found. Resolving a
 * whole workspace adds that displays are handed out one to one, and a display's record of what it
 * was seen with can rule it out. The frame tests then follow the way from fractions to whole
 * screen coordinates and back, with clamping and numbers that are not finite. Most checks are
 * tables whose text names the failing row.
 */
#include "model/DisplayResolution.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zenspan;

namespace {

DisplayInfo display(std::optional<QString> uuid, QString name, double w, double h, bool isMain = false,
                    QRectF frame = {})
{
    DisplayInfo d;
    d.ref = DisplayRef{std::move(uuid), std::move(name), w, h};
    // A rectangle whose width and height are both zero counts as null, so leaving out the frame
    // puts the display at the origin in its own size. Displays made that way overlap, which is
    // fine for tests that go by UUID, name and size but not for those about position.
    d.frame = frame.isNull() ? QRectF(0, 0, w, h) : frame;
    d.visibleFrame = d.frame;
    d.isMain = isMain;
    return d;
}

DisplayRef saved(std::optional<QString> uuid, QString name, double w, double h)
{
    return DisplayRef{std::move(uuid), std::move(name), w, h};
}

using Kind = DisplayResolution::Kind;

} // namespace

TEST(DisplayResolution, ResolvesByUuidThenNameAndSizeThenNameThenSizeThenMain)
{
    const DisplayInfo a = display("A", "Studio", 2560, 1440, true);
    const DisplayInfo b = display("B", "Studio", 1920, 1080);
    const DisplayInfo c = display(std::nullopt, "LG", 1920, 1080);
    const DisplayInfo d = display("D", "Other", 800, 600);

    struct Case {
        const char* what;
        DisplayRef ref;
        QList<DisplayInfo> displays;
        Kind kind;
        DisplayInfo chosen;
    };
    // The list order is part of each row. In the first, a comes earlier and agrees in name and
    // size, yet b wins by its UUID. In "name alone before size alone" a has the name Studio but
    // the size 2560 by 1440, while c has the right size under another name, so a is chosen. In
    // "size alone" both c and b have the size, and c is listed first.
    const Case cases[] = {
        {"uuid wins over an earlier name-and-size match", saved("B", "Studio", 2560, 1440), {a, b}, Kind::exact, b},
        {"name and size before name alone", saved(std::nullopt, "Studio", 1920, 1080), {a, b}, Kind::matched, b},
        {"unknown uuid goes on to name and size", saved("Z", "Studio", 1920, 1080), {a, b}, Kind::matched, b},
        {"name alone before size alone", saved(std::nullopt, "Studio", 1920, 1080), {a, c}, Kind::matched, a},
        {"size alone", saved(std::nullopt, "Gone", 1920, 1080), {d, c, b}, Kind::matched, c},
        {"a display without uuid is never exact", saved(std::nullopt, "LG", 1920, 1080), {c}, Kind::matched, c},
        {"sizes differing by a fraction do not agree", saved(std::nullopt, "Gone", 1920.5, 1080), {d, a}, Kind::fallback, a},
        {"fallback to the flagged main display", saved("Z", "Gone", 1, 1), {d, a}, Kind::fallback, a},
        {"fallback to the first when none is main", saved("Z", "Gone", 1, 1), {d, c}, Kind::fallback, d},
        {"one display agreeing in nothing", saved("Z", "Gone", 1, 1), {c}, Kind::fallback, c},
    };
    for (const Case& k : cases) {
        const auto r = DisplayResolution::resolve(k.ref, k.displays);
        ASSERT_TRUE(r) << k.what;
        EXPECT_EQ(r->kind(), k.kind) << k.what;
        EXPECT_EQ(r->display(), k.chosen) << k.what;
        // A fallback still names a display, so callers have to ask isFound() to learn whether the
        // saved one was really recognised.
        EXPECT_EQ(r->isFound(), k.kind != Kind::fallback) << k.what;
        // Alone, a saved display resolves together as it does by itself.
        EXPECT_EQ(DisplayResolution::resolveAll({k.ref}, k.displays), QList<std::optional<DisplayResolution>>{r})
            << k.what;
    }
    // Without connected displays there is not even a fallback, so the result is empty.
    EXPECT_FALSE(DisplayResolution::resolve(saved("A", "Studio", 2560, 1440), {}));
}

// A workspace's saved displays resolve one to one: a connected display that one of them gets
// (exactly first, then by name and size, name, size) stands in for no other.
TEST(DisplayResolution, AWorkspacesSavedDisplaysResolveOneToOne)
{
    // The displays share one size, so a size match alone cannot tell them apart; what decides is
    // UUID, name and who is served first.
    const DisplayInfo left = display("L", "LEFT", 1920, 1200, true);
    const DisplayInfo right = display("R", "RIGHT", 1920, 1200, false, QRectF(1920, 0, 1920, 1200));
    const DisplayInfo other = display("N", "NEW", 1920, 1200, false, QRectF(3840, 0, 1920, 1200));
    const DisplayRef l = saved("L", "LEFT", 1920, 1200);
    const DisplayRef r = saved("R", "RIGHT", 1920, 1200);
    const DisplayRef c = saved("C", "THIRD", 1920, 1200);

    struct Expect {
        Kind kind;
        DisplayInfo display;
    };
    struct Case {
        const char* what;
        QList<DisplayRef> refs;
        QList<DisplayInfo> displays;
        QList<Expect> expected;
    };
    // In "three on two" l takes left by UUID. The UUID and name of r are not connected, so it
    // takes other, which is free and has its size. Nothing is left for c, which falls back to left
    // as the main display. A fallback may thus name a display that is already taken; the one to
    // one rule concerns exact and matched results. Two records of one display are no rivals either
    // and share a result.
    const Case cases[] = {
        {"two of one size, one connected: the other is missing", {l, r}, {left},
         {{Kind::exact, left}, {Kind::fallback, left}}},
        {"...also when the missing one comes first", {r, l, r}, {left},
         {{Kind::fallback, left}, {Kind::exact, left}, {Kind::fallback, left}}},
        {"...and without UUIDs, where the name decides", {saved(std::nullopt, "RIGHT", 1920, 1200),
                                                          saved(std::nullopt, "LEFT", 1920, 1200)},
         {display(std::nullopt, "LEFT", 1920, 1200, true)},
         {{Kind::fallback, display(std::nullopt, "LEFT", 1920, 1200, true)},
          {Kind::matched, display(std::nullopt, "LEFT", 1920, 1200, true)}}},
        {"a name match comes before an earlier saved display's size match",
         {saved(std::nullopt, "Gone", 1920, 1200), saved(std::nullopt, "RIGHT", 2560, 1440)}, {right},
         {{Kind::fallback, right}, {Kind::matched, right}}},
        {"both connected", {r, l}, {left, right}, {{Kind::exact, right}, {Kind::exact, left}}},
        {"both connected under new UUIDs", {l, r},
         {display("L2", "LEFT", 1920, 1200, true), display("R2", "RIGHT", 1920, 1200)},
         {{Kind::matched, display("L2", "LEFT", 1920, 1200, true)}, {Kind::matched, display("R2", "RIGHT", 1920, 1200)}}},
        {"three on two: the first without its display takes the free one of its size", {l, r, c}, {left, other},
         {{Kind::exact, left}, {Kind::matched, other}, {Kind::fallback, left}}},
        {"records of one display under two UUIDs share its result", {l, saved("L-old", "LEFT", 1920, 1200), r}, {left},
         {{Kind::exact, left}, {Kind::exact, left}, {Kind::fallback, left}}},
    };
    for (const Case& k : cases) {
        const auto resolved = DisplayResolution::resolveAll(k.refs, k.displays);
        // There is one result for each saved display, in the order given, so callers can pair them
        // by index. The size is asserted first because the loop below indexes into the list.
        ASSERT_EQ(resolved.size(), k.refs.size()) << k.what;
        for (qsizetype i = 0; i < k.expected.size(); ++i) {
            ASSERT_TRUE(resolved[i]) << k.what << " #" << i;
            EXPECT_EQ(resolved[i]->kind(), k.expected[i].kind) << k.what << " #" << i;
            EXPECT_EQ(resolved[i]->display(), k.expected[i].display) << k.what << " #" << i;
        }
    }
    // Without connected displays the list keeps its length and holds empty entries.
    const auto none = DisplayResolution::resolveAll({l, r}, {});
    EXPECT_EQ(none, (QList<std::optional<DisplayResolution>>{std::nullopt, std::nullopt}));
}

// A display this computer has had connected together with the saved one is another display:
// it never stands in for it by name or size, alone or among the workspace's other displays; a
// display never seen with it still does.
TEST(DisplayResolution, ADisplaySeenTogetherWithTheSavedOneNeverStandsInForIt)
{
    const DisplayRef r = saved("R", "RIGHT", 1920, 1200);
    DisplayInfo left = display("L", "LEFT", 1920, 1200, true);
    // The full record with UUID, as opposed to the next case, where the record has no UUID and is
    // recognised by name and size.
    left.seenWith = {saved("R", "RIGHT", 1920, 1200)};
    DisplayInfo leftByName = display("L", "RIGHT", 1920, 1200, true);
    leftByName.seenWith = {saved(std::nullopt, "RIGHT", 1920, 1200)};
    const DisplayInfo stranger = display("N", "NEW", 1920, 1200, false, QRectF(1920, 0, 1920, 1200));
    // Having been seen with some unrelated display must not rule it out for this one.
    DisplayInfo seenWithOther = stranger;
    seenWithOther.seenWith = {saved("X", "ELSEWHERE", 1920, 1200)};

    struct Case {
        const char* what;
        QList<DisplayInfo> displays;
        Kind kind;
        DisplayInfo chosen;
    };
    // Having been seen together rules a display out as a match, not as a fallback: when nothing
    // else is connected, it is still returned, marked as fallback. In the third row left is ruled
    // out although it is listed first and has the size, so stranger gets the match.
    const Case cases[] = {
        {"the only display, seen with the saved one, of its size", {left}, Kind::fallback, left},
        {"...and of its name and size (saved without UUID)", {leftByName}, Kind::fallback, leftByName},
        {"another display, never seen with it, takes its place", {left, stranger}, Kind::matched, stranger},
        {"...also when it was seen with some other display", {left, seenWithOther}, Kind::matched, seenWithOther},
    };
    for (const Case& k : cases) {
        const auto alone = DisplayResolution::resolve(r, k.displays);
        ASSERT_TRUE(alone) << k.what;
        EXPECT_EQ(alone->kind(), k.kind) << k.what;
        EXPECT_EQ(alone->display(), k.chosen) << k.what;
        // The same saved display twice: both entries have to share the result, even where there is
        // one free display for the two.
        const auto together = DisplayResolution::resolveAll({r, r}, k.displays);
        for (const auto& one : together) {
            ASSERT_TRUE(one) << k.what;
            EXPECT_EQ(one->kind(), k.kind) << k.what;
            EXPECT_EQ(one->display(), k.chosen) << k.what;
        }
    }
    // The saved display itself is found by its UUID whatever it was seen with.
    DisplayInfo right = display("R", "RIGHT", 1920, 1200);
    // Set on both sides, left and right each knowing the other, as for two displays used together.
    right.seenWith = {saved("L", "LEFT", 1920, 1200)};
    EXPECT_EQ(DisplayResolution::resolve(r, {left, right})->kind(), Kind::exact);
}

TEST(DisplayResolution, AbsoluteFrameSnapsAndPushesInside)
{
    const QRectF v(0, 25, 1000, 800);
    struct Case {
        UnitRect unit;
        QRectF visible;
        QRectF expected;
    };
    // Sizes are scaled, snapped and limited first, then the origin is held inside. First row: 0.5
    // of 1000 by 800 is 500 by 400, x would be 900 and is pushed back to 500, y is 25 + 80 = 105.
    // Snapping works on the offset before the display's origin is added: 0.1875 of 8 is 1.5, which
    // becomes 2, so x is -100 + 2 = -98, while rounding -98.5 away from zero would give -99. The
    // fractions are sixteenths, so the halves are exact in binary.
    const Case cases[] = {
        {{0.9, 0.1, 0.5, 0.5}, v, {500, 105, 500, 400}},              // pushed back from the right
        {{0, 0, 1, 1}, v, v},
        {{-0.2, -1, 0.5, 0.5}, v, {0, 25, 500, 400}},                 // origin never left of / above
        {{0, 0, 1.7, 2}, v, v},                                       // size never larger
        {{0, 0, 0, 0}, v, {0, 25, 0, 0}},                             // no lower bound on size
        {{0.3125, 0.5, 0.5, 0.5}, {0, 0, 8, 8}, {3, 4, 4, 4}},                  // x 2.5 -> 3
        {{-0.3125, 0.5, 0.5, 0.5}, {10, 0, 8, 8}, {10, 4, 4, 4}},               // x -2.5 -> -3, then minX
        {{0.1875, 0, 0.3125, 0.4375}, {-100, -50, 8, 8}, {-98, -50, 3, 4}},     // 1.5->2, 2.5->3, 3.5->4
        {{0, 0.9375, 1, 0.3125}, {0, 0, 8, 8}, {0, 5, 8, 3}},                   // y 7.5 -> 8, pushed up
        {{0.5, 0.5, 0.25, 0.25}, {1920, 0, 1920, 1080}, {2880, 540, 480, 270}},
    };
    for (const Case& c : cases) {
        const auto r = DisplayResolution::absoluteFrame(c.unit, c.visible);
        ASSERT_TRUE(r);
        // QRectF's own comparison tolerates small differences and could hide a missed rounding
        // step.
        EXPECT_TRUE(exactlyEqual(*r, c.expected))
            << c.unit.x << "," << c.unit.y << "," << c.unit.width << "," << c.unit.height << " -> " << r->x()
            << "," << r->y() << "," << r->width() << "," << r->height();
    }
    EXPECT_EQ(DisplayResolution::snap(2.5), 3);
    // Halves go away from zero on both sides, so this is not the same as adding 0.5 and rounding
    // down, which would give -2.
    EXPECT_EQ(DisplayResolution::snap(-2.5), -3);
    EXPECT_EQ(DisplayResolution::snap(2.4999), 2);
}

TEST(DisplayResolution, NonFiniteOrOverflowingFramesAreUnplaceable)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = std::numeric_limits<double>::max();
    const QRectF v(0, 0, 1920, 1080);
    // One number that is not finite, in any of the four places, is enough to refuse the frame.
    const UnitRect bad[] = {{nan, 0, 1, 1}, {0, inf, 1, 1}, {0, 0, -inf, 1}, {0, 0, 1, nan},
                            {0, 0, -huge, 1}};   // the width overflows to minus infinity
    for (const UnitRect& u : bad)
        EXPECT_FALSE(DisplayResolution::absoluteFrame(u, v)) << u.x << "," << u.y << "," << u.width << "," << u.height;
    // The visible frame is held to the same rule as the fractions.
    EXPECT_FALSE(DisplayResolution::absoluteFrame({0, 0, 1, 1}, QRectF(0, 0, inf, 1080)));
    EXPECT_FALSE(DisplayResolution::absoluteFrame({0, 0, 1, 1}, QRectF(nan, 0, 1920, 1080)));

    // Finite fractions that overflow on the way are clamped like any other: the frame stays
    // inside the visible frame.
    struct Case {
        UnitRect unit;
        QRectF expected;
    };
    // The largest double times 1920 overflows to infinity, yet the limits bring it back. In the
    // first row the size is 960 by 540, so the furthest x is 1920 - 960 = 960. In the second the
    // size is cut to the whole visible frame and the origin is raised to its corner. This differs
    // from the negative width above, which has no lower limit to bring it back.
    const Case clamped[] = {
        {{huge, 0, 0.5, 0.5}, {960, 0, 960, 540}},
        {{-huge, -huge, huge, huge}, v},
    };
    for (const Case& c : clamped) {
        const auto r = DisplayResolution::absoluteFrame(c.unit, v);
        ASSERT_TRUE(r);
        EXPECT_TRUE(exactlyEqual(*r, c.expected)) << r->x() << "," << r->y() << "," << r->width() << "," << r->height();
    }
}

TEST(DisplayResolution, UnitRectOfAScreenFrame)
{
    const QRectF v(1920, 25, 1000, 800);
    // The display's origin is taken off first: (2420 - 1920) / 1000 and (425 - 25) / 800 are both
    // 0.5.
    EXPECT_EQ(UnitRect::relative(QRectF(2420, 425, 500, 400), v), (UnitRect{0.5, 0.5, 0.5, 0.5}));
    // Not rounded, not clamped.
    EXPECT_EQ(UnitRect::relative(QRectF(1820, 25, 1200, 1), v), (UnitRect{-0.1, 0, 1.2, 1.0 / 800}));
    // A visible frame without a positive width and height cannot be divided by, so the result is
    // the default UnitRect; here the width is 0, in the next line the height is -1.
    EXPECT_EQ(UnitRect::relative(QRectF(5, 5, 5, 5), QRectF(0, 0, 0, 800)), UnitRect{});
    EXPECT_EQ(UnitRect::relative(QRectF(5, 5, 5, 5), QRectF(0, 0, 100, -1)), UnitRect{});
    // And back again, on the same visible frame.
    const QRectF window(2120, 125, 333, 251);
    // The division can leave small errors in the fractions; snapping removes them, so a window
    // with whole coordinates comes back exactly, for example 200 / 1000 = 0.2 and then 1920 + 200
    // = 2120.
    EXPECT_TRUE(exactlyEqual(*DisplayResolution::absoluteFrame(UnitRect::relative(window, v), v), window));
}

TEST(DisplayResolution, BestDisplayByOverlapThenDistance)
{
    const DisplayInfo left = display("L", "Left", 1920, 1200, true, QRectF(0, 0, 1920, 1200));
    const DisplayInfo right = display("R", "Right", 1920, 1200, false, QRectF(1920, 0, 1920, 1200));
    const QList<DisplayInfo> both{left, right};
    struct Case {
        const char* what;
        QRectF rect;
        QList<DisplayInfo> displays;
        DisplayInfo expected;
    };
    // In the first row the window spans x 1800 to 2600, which puts 120 on left and 680 on right.
    // From 1720 to 2120 it is 200 on each, and the list order decides. When nothing overlaps, the
    // distance from the window's centre counts: above both, the centre lies at x 1920, on the
    // shared edge, so the distances are equal. A window of size zero has no overlap area, so it is
    // placed by distance too.
    const Case cases[] = {
        {"mostly right", {1800, 100, 800, 600}, both, right},
        {"half on each: first listed", {1720, 100, 400, 300}, both, left},
        {"half on each, other order", {1720, 100, 400, 300}, {right, left}, right},
        {"outside everything: nearest to the centre", {4000, 100, 200, 200}, both, right},
        {"above both: equal distance, first wins", {1820, -500, 200, 200}, both, left},
        {"zero size inside a display", {2500, 500, 0, 0}, both, right},
    };
    for (const Case& c : cases) {
        const auto r = DisplayResolution::bestDisplay(c.rect, c.displays);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.expected) << c.what;
    }
    // Without displays there is nothing to choose, so the result is empty and callers have to
    // check it.
    EXPECT_FALSE(DisplayResolution::bestDisplay(QRectF(0, 0, 10, 10), {}));
}

TEST(DisplayResolution, DisplayInfoEqualityIsExact)
{
    const DisplayInfo a = display("A", "Studio", 1920, 1080);
    DisplayInfo b = a;
    EXPECT_EQ(a, b);
    // Equal values must have equal hashes, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.frame.setWidth(1920 + 1e-9); // QRectF's own == would call these equal
    EXPECT_NE(a, b);
    b = a;
    b.isMain = true;
    EXPECT_NE(a, b);
    // The kind is part of the comparison: the same display found in another way is a different
    // result.
    EXPECT_NE(DisplayResolution(Kind::exact, a), DisplayResolution(Kind::matched, a));
}
