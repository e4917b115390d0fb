/*
 * Pins down how windows reported by a script are paired with live windows, as a map from script
 * index to live index. A frame 4 points off still qualifies and one 4.5 off does not. Among
 * candidates a matching title outranks distance, then the nearer wins, then the lower index. A
 * script window left without a candidate is absent from the map.
 */
#include "services/FrameAssignment.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zenspan;

namespace {

LiveWindow live(const QRectF& frame, const QString& title = {}) {
    LiveWindow w;
    w.frame = frame;
    w.title = title;
    return w;
}

using Titles = QList<std::optional<QString>>;
const QRectF kFrame(100, 100, 800, 600);

TEST(FrameAssignmentTest, FramesAndTitles) {
    struct Case {
        const char* name;
        QList<QRectF> script;
        std::optional<Titles> titles;
        QList<LiveWindow> live;
        QHash<int, int> expected;
    };
    // In the equal-distance case both script frames are 1 point from live window 0. Script window
    // 0 gets it, and script window 1, at x 99, takes live window 1 at x 97, 2 points away. Where
    // titles run out, the frame alone decides.
    const QList<Case> cases{
        {"identical frames, no title: the lower live index", {kFrame}, std::nullopt,
         {live(kFrame, "a"), live(kFrame, "b")}, {{0, 0}}},
        {"identical frames, title of the second", {kFrame}, Titles{QString("b")},
         {live(kFrame, "a"), live(kFrame, "b")}, {{0, 1}}},
        {"a title match beats a closer frame", {kFrame}, Titles{QString("far")},
         {live(kFrame, "near"), live(kFrame.adjusted(0, 0, 4, 0), "far")}, {{0, 1}}},
        {"4 points off in width is a candidate", {kFrame}, std::nullopt, {live(kFrame.adjusted(0, 0, 4, 0))}, {{0, 0}}},
        {"4.5 points off is not", {kFrame}, std::nullopt, {live(kFrame.adjusted(0, 0, 4.5, 0))}, {}},
        {"4.5 points off is not, even with the same title", {kFrame}, Titles{QString("t")},
         {live(kFrame.translated(0, 4.5), "t")}, {}},
        {"titles shorter than the frames", {kFrame, kFrame.translated(2000, 0)}, Titles{QString("x")},
         {live(kFrame.translated(2000, 0), "other"), live(kFrame, "x")}, {{0, 1}, {1, 0}}},
        {"absent title: no penalty", {kFrame}, Titles{std::nullopt}, {live(kFrame.translated(1, 0), "zzz")}, {{0, 0}}},
        {"two script windows want one: the nearer gets it", {kFrame.translated(3, 0), kFrame.translated(1, 0)},
         std::nullopt, {live(kFrame)}, {{1, 0}}},
        {"equal distance: the lower script index, the other takes its next candidate",
         {kFrame.translated(1, 0), kFrame.translated(-1, 0)}, std::nullopt,
         {live(kFrame), live(kFrame.translated(-3, 0))}, {{0, 0}, {1, 1}}},
        {"empty inputs", {}, std::nullopt, {live(kFrame)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameAssignment::assign(c.script, c.titles, c.live), c.expected);
    }
}

TEST(FrameAssignmentTest, ANumberThatIsNotFiniteNeverMatches) {
    // Script bounds come from another application; one NaN must not be hidden by the others.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The other three numbers of each frame equal the live window's exactly, so only the NaN or
    // the infinity can prevent a match.
    const QList<QRectF> script{QRectF(100, nan, 800, 600), QRectF(inf, 100, 800, 600)};
    EXPECT_TRUE(FrameAssignment::assign(script, {live(kFrame)}).isEmpty());
}

} // namespace
