#include "capture/TimelineGroups.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace zenspan;
using Kind = TimelineGroups::Kind;

namespace {

const QTimeZone kBerlin("Europe/Berlin");

// A wall-clock time in Berlin, as the UTC date the store keeps.
QDateTime berlin(int y, int mo, int d, int h = 12, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kBerlin).toUTC();
}
QDateTime dayStart(int y, int mo, int d) { return QDate(y, mo, d).startOfDay(kBerlin).toUTC(); }

QList<Kind> kinds(const QList<TimelineGroups::Group>& groups) {
    QList<Kind> out;
    for (const auto& g : groups)
        out.append(g.kind);
    return out;
}

} // namespace

TEST(TimelineGroups, NoDatesNoGroups) {
    EXPECT_TRUE(TimelineGroups::make({}, berlin(2024, 4, 3), kBerlin).isEmpty());
}

TEST(TimelineGroups, TodayTwoDaysAgoAndFortyDaysAgo) {
    const QDateTime now = berlin(2024, 5, 20, 15);
    const auto groups = TimelineGroups::make(
        {berlin(2024, 4, 10), berlin(2024, 5, 20, 9), berlin(2024, 5, 18)}, now, kBerlin);
    EXPECT_EQ(kinds(groups),
              (QList<Kind>{Kind::today(), Kind::day(dayStart(2024, 5, 18)),
                           Kind::month(dayStart(2024, 4, 1))}));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_TRUE(groups[0].isExpandedByDefault);
    EXPECT_FALSE(groups[1].isExpandedByDefault);
    EXPECT_FALSE(groups[2].isExpandedByDefault);
    EXPECT_EQ(groups[0].days,
              (QList<TimelineGroups::Day>{{dayStart(2024, 5, 20), {berlin(2024, 5, 20, 9)}}}));
}

TEST(TimelineGroups, WithNothingInTheLastWeekTheNewestMonthIsOpen) {
    const auto groups = TimelineGroups::make(
        {berlin(2024, 3, 2), berlin(2024, 4, 1), berlin(2024, 4, 5, 8), berlin(2024, 4, 5, 9)},
        berlin(2024, 5, 20), kBerlin);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].kind, Kind::month(dayStart(2024, 4, 1)));
    EXPECT_TRUE(groups[0].isExpandedByDefault);
    EXPECT_FALSE(groups[1].isExpandedByDefault);
    // A month holds its days newest first, each day's dates newest first.
    EXPECT_EQ(groups[0].days,
              (QList<TimelineGroups::Day>{
                  {dayStart(2024, 4, 5), {berlin(2024, 4, 5, 9), berlin(2024, 4, 5, 8)}},
                  {dayStart(2024, 4, 1), {berlin(2024, 4, 1)}}}));
}

// Day boundaries are calendar days in the user's zone, also next to a daylight-saving change,
// where a day lasts 23 or 25 hours and "24 hours earlier" is not "yesterday".
TEST(TimelineGroups, BoundariesFollowTheCalendarAcrossDaylightSaving) {
    struct Case {
        const char* name;
        QDateTime now;
        QDateTime date;
        Kind expected;
    };
    const Case cases[] = {
        // Spring forward on 31 March 2024 (23-hour day).
        {"00:00 today", berlin(2024, 4, 1, 0, 30), berlin(2024, 4, 1, 0, 0), Kind::today()},
        {"23:59 yesterday", berlin(2024, 4, 1, 0, 30), berlin(2024, 3, 31, 23, 59),
         Kind::yesterday()},
        {"00:10 on the short day", berlin(2024, 4, 1, 0, 30), berlin(2024, 3, 31, 0, 10),
         Kind::yesterday()},
        {"23:50 two days back", berlin(2024, 4, 1, 0, 30), berlin(2024, 3, 30, 23, 50),
         Kind::day(dayStart(2024, 3, 30))},
        {"six days back", berlin(2024, 4, 3, 10), berlin(2024, 3, 28, 0, 0),
         Kind::day(dayStart(2024, 3, 28))},
        {"seven days back", berlin(2024, 4, 3, 10), berlin(2024, 3, 27, 23, 30),
         Kind::month(dayStart(2024, 3, 1))},
        // Fall back on 27 October 2024 (25-hour day).
        {"late on the long day", berlin(2024, 10, 27, 23, 30), berlin(2024, 10, 27, 0, 5),
         Kind::today()},
        {"23:59 before the long day", berlin(2024, 10, 27, 23, 30), berlin(2024, 10, 26, 23, 59),
         Kind::yesterday()},
        {"six days after the change", berlin(2024, 11, 2, 0, 30), berlin(2024, 10, 27, 0, 30),
         Kind::day(dayStart(2024, 10, 27))},
        {"seven days after the change", berlin(2024, 11, 3, 0, 30), berlin(2024, 10, 27, 23, 0),
         Kind::month(dayStart(2024, 10, 1))},
        // The current month holds the days of this month seven or more days back.
        {"current month", berlin(2024, 4, 20), berlin(2024, 4, 10), Kind::month(dayStart(2024, 4, 1))},
        // A date after today (the clock was changed) forms a day group.
        {"tomorrow", berlin(2024, 4, 20), berlin(2024, 4, 21, 1), Kind::day(dayStart(2024, 4, 21))},
    };
    for (const Case& c : cases) {
        const auto groups = TimelineGroups::make({c.date}, c.now, kBerlin);
        ASSERT_EQ(groups.size(), 1) << c.name;
        EXPECT_EQ(groups[0].kind, c.expected) << c.name;
        EXPECT_TRUE(groups[0].isExpandedByDefault) << c.name;
    }
}

TEST(TimelineGroups, OrderOfAWholeTimeline) {
    const QDateTime now = berlin(2024, 4, 20, 12);
    const QDateTime twice = berlin(2024, 4, 18, 7);
    const auto groups = TimelineGroups::make(
        {berlin(2024, 2, 3), twice, berlin(2024, 4, 20, 8), berlin(2024, 4, 21), berlin(2024, 4, 19),
         twice, berlin(2024, 4, 2), berlin(2024, 4, 13)},
        now, kBerlin);
    EXPECT_EQ(kinds(groups),
              (QList<Kind>{Kind::day(dayStart(2024, 4, 21)), Kind::today(), Kind::yesterday(),
                           Kind::day(dayStart(2024, 4, 18)), Kind::month(dayStart(2024, 4, 1)),
                           Kind::month(dayStart(2024, 2, 1))}));
    // The future day comes first and is the one open by default.
    EXPECT_TRUE(groups[0].isExpandedByDefault);
    EXPECT_FALSE(groups[1].isExpandedByDefault);
    // Two snapshots with the same date: the date twice in its day.
    EXPECT_EQ(groups[3].days.first().dates, (QList<QDateTime>{twice, twice}));
    EXPECT_EQ(groups[4].days.size(), 2);   // 13 and 2 April
}

TEST(TimelineGroups, UsesTheUsersTimeZoneByDefault) {
    const QByteArray previous = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // 23:30 UTC on 31 March is already 1 April in Berlin.
    const QDateTime now(QDate(2024, 4, 1), QTime(8, 0), Qt::UTC);
    const QDateTime date(QDate(2024, 3, 31), QTime(23, 30), Qt::UTC);
    const auto groups = TimelineGroups::make({date}, now);
    if (hadTz)
        qputenv("TZ", previous);
    else
        qunsetenv("TZ");
    tzset();
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].kind, Kind::today());
}
