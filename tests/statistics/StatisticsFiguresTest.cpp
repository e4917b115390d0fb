/*
 * Checks the figures worked out for the statistics window and for one workspace's tab from plain
 * lists of intervals, sessions and application entries. The present time, the calendar and the
 * locale are passed in as well, so the expected numbers can be worked out by hand and do not
 * depend on the machine. The shared constants place now on 7 January 2026 at 15:00 UTC, in a week
 * that runs from Monday the 5th to Sunday the 11th.
 */
#include "statistics/StatisticsFigures.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::StatisticsFigures;

namespace {

const Calendar utc{QTimeZone::utc(), Qt::Monday};
// A Wednesday.
const QDateTime now(QDate(2026, 1, 7), QTime(15, 0), Qt::UTC);
QDateTime at(int day, int h, int m = 0) { return QDateTime(QDate(2026, 1, day), QTime(h, m), Qt::UTC); }
// Gone is never put in a sidebar list below, and that is what makes it a deleted workspace.
const QUuid A = QUuid::createUuid(), B = QUuid::createUuid(), C = QUuid::createUuid(), Gone = QUuid::createUuid();

} // namespace

TEST(StatisticsFigures, DurationTextShowsHoursAndMinutesWithoutZeroUnits) {
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Seconds are cut down to whole minutes, so 59 gives 0m, and 7500 is 2 h and 300 s, hence 2h
    // 5m. Hours do not roll over into days, a negative value counts as zero, and the locale groups
    // the digits of 1,234.
    const std::pair<double, const char*> cases[] = {
        {0, "0m"}, {59, "0m"}, {60, "1m"}, {3600, "1h"}, {3660, "1h 1m"}, {7500, "2h 5m"},
        {50 * 3600, "50h"}, {-5, "0m"}, {3600 * 1234 + 59, "1,234h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(durationText(seconds, en), QString::fromUtf8(text)) << seconds;
}

TEST(StatisticsFigures, WindowRowsAreSortedByTimeWithTiesInSidebarOrderAndCountHiddenTime) {
    // Sidebar order C, A, B; A and C 2 h each, B 30 min, a deleted workspace 3 h and one 59 s.
    const QList<TimeStats::Interval> intervals = {
        {A, at(7, 9), at(7, 11)}, {C, at(7, 12), at(7, 14)}, {B, at(7, 8), at(7, 8, 30)},
        {Gone, at(7, 0), at(7, 3)}, {Gone, at(6, 23, 30), at(7, 0)},
    };
    const WindowFigures today = windowFigures(intervals, {C, A, B}, WindowPeriod::today, now, utc);
    // C and A tie at 7200 s, and C comes first because the sidebar lists it first, although A
    // leads the intervals. Gone has no row.
    EXPECT_EQ(today.rows, (QList<WindowRow>{{C, 7200}, {A, 7200}, {B, 1800}}));
    // The deleted workspace still counts in the total: 14400 + 1800 + 10800 = 27000 s. Its half
    // hour before midnight belongs to yesterday and is left out.
    EXPECT_EQ(today.total, 7200 * 2 + 1800 + 3 * 3600);
    EXPECT_EQ(today.maximum, 3 * 3600);
    // Bars are scaled to the maximum, which here is the hidden 3 h: 7200 / 10800 of 300 is 200.
    EXPECT_DOUBLE_EQ(today.barWidth(7200, 300), 200);
    EXPECT_TRUE(today.chartDays.isEmpty());

    const WindowFigures week = windowFigures(intervals, {C, A, B}, WindowPeriod::week, now, utc);
    ASSERT_EQ(week.chartDays.size(), 7);
    EXPECT_EQ(week.totals.value(Gone), 3.5 * 3600);   // yesterday's half hour is in this week
    // Index 0 is Monday. The chart leaves out the deleted workspace, while totals above keeps it.
    EXPECT_EQ(week.chartSeconds[1], (QHash<QUuid, double>{}));      // Tuesday: only the deleted one
    EXPECT_EQ(week.chartSeconds[2].keys().size(), 3);

    // Under sixty seconds the figures count as empty; the next case, exactly sixty, already gives
    // a row.
    EXPECT_TRUE(windowFigures({{A, at(7, 9), at(7, 9, 0).addSecs(59)}}, {A}, WindowPeriod::today, now, utc).isEmpty());
    const WindowFigures sixty = windowFigures({{A, at(7, 9), at(7, 9, 1)}}, {A}, WindowPeriod::today, now, utc);
    EXPECT_FALSE(sixty.isEmpty());
    EXPECT_EQ(sixty.rows.size(), 1);
    EXPECT_TRUE(windowFigures({}, {A}, WindowPeriod::today, now, utc).isEmpty());
}

TEST(StatisticsFigures, AppSharesRoundHalvesAwayFromZeroAndLeaveOutApplicationsUnderAMinute) {
    const QList<TimeStats::Interval> session = {{A, at(7, 9), at(7, 10)}};
    // Gives one (share, barFraction) pair per row, in the order of the result, which puts the
    // longest use first. Shares are parts of the sum, bar fractions parts of the longest entry.
    auto apps = [&](QList<double> seconds) {
        QList<AppUsageMath::Entry> entries;
        for (int i = 0; i < seconds.size(); ++i)
            entries.append({QStringLiteral("app%1").arg(i), QStringLiteral("App %1").arg(i), at(7, 0), seconds[i]});
        QList<std::pair<int, double>> rows;
        for (const AppRow& row : tabFigures(A, session, {}, entries, TabPeriod::week, AppsPeriod::today, now, utc).apps)
            rows.append({row.share, row.barFraction});
        return rows;
    };
    using Rows = QList<std::pair<int, double>>;
    EXPECT_EQ(apps({3 * 3600, 3600}), (Rows{{75, 1.0}, {25, 1.0 / 3}}));
    // 7 h of 8 h is 87.5 percent and 1 h is 12.5. Both halves round up, so shares may add up to
    // 101.
    EXPECT_EQ(apps({3600, 7 * 3600}), (Rows{{88, 1.0}, {13, 1.0 / 7}}));
    // The 59 s entry is dropped before the sum is taken; otherwise 120 s would show as 67 percent.
    EXPECT_EQ(apps({59, 120}), (Rows{{100, 1.0}}));
    EXPECT_EQ(apps({59}), Rows{});
    const auto tiny = apps({60, 100000});
    EXPECT_EQ(tiny[1].first, 0);
    // The bar would be 60 / 100000 of 300, about 0.2 wide, and is raised to the least width of 2.
    EXPECT_EQ(appBarWidth({{}, 0, tiny[1].second}, 300), 2);
}

TEST(StatisticsFigures, TabCardsChartAverageAndSessionsAgree) {
    const std::optional<QString> other = QStringLiteral("other");
    // Sunday 23:30 (last week) to Monday 00:30, Wednesday 2 h, and one of another computer today.
    const QList<TimeStats::Interval> intervals = {
        {A, at(4, 23, 30), at(5, 0, 30)}, {A, at(7, 9), at(7, 11)}, {A, at(7, 12), at(7, 13)}, {B, at(7, 9), at(7, 12)}};
    QList<TimeStats::Session> sessions;
    for (const auto& i : intervals)
        if (i.workspaceID == A)
            sessions.append({i.start, i.end, i.start.time().hour() == 12 ? other : std::nullopt});
    const TabFigures f = tabFigures(A, intervals, sessions, {}, TabPeriod::week, AppsPeriod::today, now, utc);
    ASSERT_FALSE(f.isEmpty);
    // Today has 2 + 1 = 3 h. The week adds only the half hour after Monday's midnight, and the
    // last two cards take in the whole hour around it. The time of B is not counted.
    EXPECT_EQ(f.cards, (std::array<double, 4>{3 * 3600, 3.5 * 3600, 4 * 3600, 4 * 3600}));
    double week = 0;
    for (double s : f.chartSeconds)
        week += s;
    EXPECT_EQ(week, f.cards[1]);
    EXPECT_EQ(f.chartSeconds.value(0), 1800);
    // Only the two days with time divide the sum: (1800 + 10800) / 2 = 6300 s.
    EXPECT_EQ(f.average, (1800 + 3 * 3600) / 2.0);
    ASSERT_EQ(f.recentSessions.size(), 3);
    EXPECT_EQ(f.recentSessions[0].deviceID, other);
    // Sessions come newest first, so index 2 is the one from Sunday night. It keeps its full hour
    // although half of it lies before the week.
    EXPECT_EQ(f.recentSessions[2].start.secsTo(f.recentSessions[2].end), 3600);
    EXPECT_TRUE(f.apps.isEmpty());

    const TabFigures month = tabFigures(A, intervals, sessions, {}, TabPeriod::month, AppsPeriod::all, now, utc);
    EXPECT_EQ(month.chartDays.size(), 31);
    // Application entries alone do not fill the tab: without intervals it stays empty.
    EXPECT_TRUE(tabFigures(A, {}, {}, {{"a", "A", at(7, 0), 500}}, TabPeriod::week, AppsPeriod::all, now, utc).isEmpty);

    QList<TimeStats::Session> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.append({at(1, 8).addSecs(i * 1000), at(1, 8).addSecs(i * 1000 + 100), std::nullopt});
    const TabFigures many = tabFigures(A, intervals, twelve, {}, TabPeriod::week, AppsPeriod::all, now, utc);
    // The list stops at ten and keeps the newest, so it begins with the last session made, at 8:00
    // plus 11000 s.
    ASSERT_EQ(many.recentSessions.size(), 10);
    EXPECT_EQ(many.recentSessions.first().start, twelve.last().start);
}
