/*
 * Checks the date arithmetic under the statistics: cutting spans at local midnights, adding up
 * time per application and per workspace, listing the days of a week or month, averaging, and
 * merging sessions. Most dates are built in Berlin time, so days of 23 and 25 hours are met as
 * well as ordinary ones. The tests share only constants and small date helpers, and each function
 * under test gets its calendar, where it needs one, as an argument.
 */
#include "statistics/AppUsageMath.h"
#include "statistics/TimeStats.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

// Berlin: the clock goes forward on 29 March 2026 (a 23-hour day) and back on 25 October
// 2026 (a 25-hour day).
Calendar berlin(Qt::DayOfWeek first = Qt::Monday) { return {QTimeZone("Europe/Berlin"), first}; }

// Takes wall-clock time, while secsTo counts the seconds that really pass. From 23:00 on 28 March
// to 01:00 on 30 March is therefore 25 hours, not 26.
QDateTime at(int y, int m, int d, int h, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone("Europe/Berlin"));
}

QDateTime dayStart(int y, int m, int d) { return QDate(y, m, d).startOfDay(QTimeZone("Europe/Berlin")); }

const QUuid A = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
const QUuid B = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000B}"));

} // namespace

TEST(AppUsageMath, SplitCutsAtLocalMidnightsAndCoversClockChanges) {
    using AppUsageMath::DayPiece;
    const Calendar cal = berlin();
    struct Case {
        const char* name;
        QDateTime start, end;
        QList<DayPiece> pieces;
    };
    // An end at midnight belongs to the day before and leaves no empty piece for the next. Across
    // the October change the pieces are 1 + 25 + 1 = 27 hours, one more than the wall clock
    // suggests.
    const Case cases[] = {
        {"empty span", at(2026, 1, 5, 10), at(2026, 1, 5, 10), {}},
        {"reversed span", at(2026, 1, 5, 10), at(2026, 1, 5, 9), {}},
        {"inside one day", at(2026, 1, 5, 10), at(2026, 1, 5, 11, 30), {{dayStart(2026, 1, 5), 5400}}},
        {"across midnight", at(2026, 1, 5, 23, 30), at(2026, 1, 6, 0, 10),
         {{dayStart(2026, 1, 5), 1800}, {dayStart(2026, 1, 6), 600}}},
        {"ends exactly at midnight", at(2026, 1, 5, 23), dayStart(2026, 1, 6), {{dayStart(2026, 1, 5), 3600}}},
        {"a whole 23-hour day", at(2026, 3, 28, 23), at(2026, 3, 30, 1),
         {{dayStart(2026, 3, 28), 3600}, {dayStart(2026, 3, 29), 23 * 3600}, {dayStart(2026, 3, 30), 3600}}},
        {"a whole 25-hour day", at(2026, 10, 24, 23), at(2026, 10, 26, 1),
         {{dayStart(2026, 10, 24), 3600}, {dayStart(2026, 10, 25), 25 * 3600}, {dayStart(2026, 10, 26), 3600}}},
    };
    for (const Case& c : cases) {
        const auto pieces = AppUsageMath::split(c.start, c.end, cal);
        EXPECT_EQ(pieces, c.pieces) << c.name;
        double sum = 0;
        for (const auto& p : pieces)
            sum += p.seconds;
        // The pieces together must cover the span, with no second lost or counted twice. A
        // reversed span has a negative length, which max turns into the 0 of its empty list.
        EXPECT_DOUBLE_EQ(sum, std::max<double>(0, c.start.secsTo(c.end))) << c.name;
    }
}

TEST(AppUsageMath, TotalsCountTheStartDayNotTheEndDayAndKeepTiesInFirstMetOrder) {
    using AppUsageMath::Entry;
    using AppUsageMath::Total;
    const QDateTime d1 = dayStart(2026, 1, 5), d2 = dayStart(2026, 1, 6), d3 = dayStart(2026, 1, 7);
    // The entries are out of date order on purpose of the tie: b and a both reach 150 s, and b
    // leads because it is met first in the list. The first name met also stays, so "Ay" wins over
    // "Ay 2" although the latter has the earlier day.
    const QList<Entry> entries = {
        {"b", "Bee", d1, 100},  {"a", "Ay", d2, 100},   {"c", "Sea", d3, 5000},
        {"b", "Bee 2", d2, 50}, {"a", "Ay 2", d1, 50},  {"d", "Dee", d2, 0.5},
    };
    // The interval includes d1 and d2 but not its end d3, so the 5000 s of c are missing. The half
    // second of d stays: no minimum applies at this level.
    EXPECT_EQ(AppUsageMath::totals(entries, DateInterval{d1, d3}),
              (QList<Total>{{"b", "Bee", 150}, {"a", "Ay", 150}, {"d", "Dee", 0.5}}));
    // Without an interval every entry counts, and c moves to the front because the totals are
    // sorted by time.
    EXPECT_EQ(AppUsageMath::totals(entries, std::nullopt),
              (QList<Total>{{"c", "Sea", 5000}, {"b", "Bee", 150}, {"a", "Ay", 150}, {"d", "Dee", 0.5}}));
    EXPECT_TRUE(AppUsageMath::totals(entries, DateInterval{d3.addDays(1), d3.addDays(2)}).isEmpty());
    EXPECT_TRUE(AppUsageMath::totals({}, std::nullopt).isEmpty());
}

TEST(TimeStats, OverlapsAreClampedPerDayAndPerPeriod) {
    const Calendar cal = berlin();
    const QList<TimeStats::Interval> intervals = {
        {A, at(2026, 1, 5, 23), at(2026, 1, 6, 1)},      // over midnight
        {B, at(2026, 1, 5, 8), dayStart(2026, 1, 5)},    // reversed
        {B, at(2026, 1, 4, 22), dayStart(2026, 1, 5)},   // only touches the 5th
    };
    // Any moment picks its whole day, so noon stands for all of the 5th. A gets the hour before
    // midnight; B is absent rather than present with 0.
    const auto fifth = TimeStats::secondsByWorkspace(intervals, at(2026, 1, 5, 12), cal);
    EXPECT_EQ(fifth, (QHash<QUuid, double>{{A, 3600}}));
    // Midnight itself belongs to the day it opens, so this reads the other hour of A.
    EXPECT_EQ(TimeStats::secondsByWorkspace(intervals, at(2026, 1, 6, 0), cal), (QHash<QUuid, double>{{A, 3600}}));
    EXPECT_EQ(TimeStats::totalSeconds(intervals, A, std::nullopt), 7200);
    // All of this comes from the two hours on the 4th. The reversed interval adds nothing, and
    // does not take 8 hours away either.
    EXPECT_EQ(TimeStats::totalSeconds(intervals, B, std::nullopt), 7200);
    EXPECT_EQ(TimeStats::totalSeconds(intervals, A, DateInterval{at(2026, 1, 1, 0), at(2026, 1, 2, 0)}), 0);
    // The period ends at 00:30, so A counts from 23:00 to there: 5400 s.
    EXPECT_EQ(TimeStats::totalSeconds(intervals, A, DateInterval{at(2026, 1, 5, 0), at(2026, 1, 6, 0, 30)}), 5400);
}

TEST(TimeStats, WeeksFollowTheFirstWeekdayAndMonthsTheirLength) {
    const QDateTime wednesday = at(2026, 1, 7, 15);
    const auto monday = TimeStats::weekDays(wednesday, berlin(Qt::Monday));
    ASSERT_EQ(monday.size(), 7);
    EXPECT_EQ(monday.first(), dayStart(2026, 1, 5));
    EXPECT_EQ(monday.last(), dayStart(2026, 1, 11));
    // The same Wednesday falls in a week that begins a day earlier when Sunday is the first
    // weekday.
    const auto sunday = TimeStats::weekDays(wednesday, berlin(Qt::Sunday));
    EXPECT_EQ(sunday.first(), dayStart(2026, 1, 4));
    // The week with the clock change still has seven day starts, each at midnight.
    const auto dst = TimeStats::days(CalendarComponent::weekOfYear, at(2026, 3, 29, 12), berlin());
    ASSERT_EQ(dst.size(), 7);
    // 29 March 2026 is a Sunday and so the last day of a week that starts on Monday.
    EXPECT_EQ(dst[6], dayStart(2026, 3, 29));
    EXPECT_EQ(dst[6].secsTo(dayStart(2026, 3, 30)), 23 * 3600);
    // 2028 is a leap year, so February has 29 days.
    EXPECT_EQ(TimeStats::days(CalendarComponent::month, at(2028, 2, 10, 12), berlin()).size(), 29);
    EXPECT_EQ(TimeStats::days(CalendarComponent::month, at(2026, 2, 10, 12), berlin()).size(), 28);
    // Asked late on the last day of the month that holds the 25-hour day. Stepping by fixed 24
    // hours would drift off midnight here.
    EXPECT_EQ(TimeStats::days(CalendarComponent::month, at(2026, 10, 31, 23), berlin()).size(), 31);
}

TEST(TimeStats, AverageCountsOnlyDaysFromSixtySecondsOn) {
    // Days under sixty seconds are left out of the sum as well as the count: (90 + 150) / 2 = 120.
    EXPECT_EQ(TimeStats::averagePerActiveDay({0, 30, 90, 150}), 120);
    // With no active day the result is 0, not a division by zero.
    EXPECT_EQ(TimeStats::averagePerActiveDay({59.9}), 0);
    EXPECT_EQ(TimeStats::averagePerActiveDay({}), 0);
    EXPECT_EQ(TimeStats::averagePerActiveDay({60}), 60);
    EXPECT_EQ(TimeStats::averagePerActiveDay({0, 30, 3600, 7200, 0, 0, 0}), 5400);
}

TEST(TimeStats, SessionsMergeShortGapsOfOneDeviceAndComeNewestFirst) {
    using TimeStats::Session;
    const QDateTime t = at(2026, 1, 5, 9);
    const std::optional<QString> here;
    const std::optional<QString> other = QStringLiteral("other");
    // Builds a session from offsets in seconds after 9:00. No device means this computer.
    auto s = [&](int from, int to, std::optional<QString> device = std::nullopt) {
        return Session{t.addSecs(from), t.addSecs(to), device};
    };
    // 299 s apart: one; 300 s apart: two.
    EXPECT_EQ(TimeStats::sessions({s(0, 600), s(899, 1500)}, 300), (QList<Session>{s(0, 1500)}));
    EXPECT_EQ(TimeStats::sessions({s(0, 600), s(900, 1500)}, 300), (QList<Session>{s(900, 1500), s(0, 600)}));
    // This computer, another, this one again, 10 s apart: none merge.
    EXPECT_EQ(TimeStats::sessions({s(0, 100), s(110, 200, other), s(210, 300)}, 300),
              (QList<Session>{s(210, 300), s(110, 200, other), s(0, 100)}));
    // An overlapping session that ends earlier leaves the end; input order does not matter.
    EXPECT_EQ(TimeStats::sessions({s(100, 200), s(0, 1000)}, 300), (QList<Session>{s(0, 1000)}));
    // Two of 40 s, 10 s apart: one of 90 s that stays; a lone 59 s one is dropped.
    EXPECT_EQ(TimeStats::sessions({s(0, 40), s(50, 90), s(5000, 5059)}, 300), (QList<Session>{s(0, 90)}));
    EXPECT_TRUE(TimeStats::sessions({}, 300).isEmpty());
}
