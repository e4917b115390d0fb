/*
 * Checks which minutes of the week are due between two ticks of a clock.
 * ScheduleTrigger::dueMinutes takes the previous tick, the current one and a time zone, and
 * returns a minute event for each minute begun since, oldest first and limited to the latest few.
 * The helpers build local Berlin times and reduce the events to pairs of weekday and minute of the
 * day. The nights when the clocks change show that elapsed time is what counts, not the numbers on
 * the clock.
 */
#include "automation/ScheduleTrigger.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime at(int y, int m, int d, int h, int min, int s, const QTimeZone& zone = berlin) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), zone);
}

// Turns each event into {weekday, minute of the day}. The result of get is dereferenced unchecked,
// so the list may hold nothing but minute events.
QList<std::pair<int, int>> minutes(const QList<AutomationEvent>& events) {
    QList<std::pair<int, int>> out;
    for (const AutomationEvent& e : events)
        out.append({e.get<AutomationEvent::Minute>()->weekday, e.get<AutomationEvent::Minute>()->minuteOfDay});
    return out;
}

TEST(ScheduleTrigger, FirstTickSameMinuteAndNextMinute) {
    // 2026-12-16 is a Wednesday: weekday 4.
    const QDateTime t = at(2026, 12, 16, 10, 0, 1);
    // Without an earlier tick there is nothing to catch up, so just the current minute is due: 10
    // * 60 = 600.
    EXPECT_EQ(minutes(ScheduleTrigger::dueMinutes(std::nullopt, t, berlin)), (QList<std::pair<int, int>>{{4, 600}}));
    EXPECT_TRUE(ScheduleTrigger::dueMinutes(t, at(2026, 12, 16, 10, 0, 59), berlin).isEmpty());
    EXPECT_EQ(minutes(ScheduleTrigger::dueMinutes(t, at(2026, 12, 16, 10, 1, 1), berlin)),
              (QList<std::pair<int, int>>{{4, 601}}));
}

TEST(ScheduleTrigger, CatchUpIsLimitedToTheFiveLatestMinutesAndTheClockGoingBackGivesNothing) {
    const auto due = ScheduleTrigger::dueMinutes(at(2026, 12, 16, 8, 0, 0), at(2026, 12, 16, 10, 0, 20), berlin);
    // Two hours were missed, but what comes back is 9:56 to 10:00, minutes 596 to 600.
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{4, 596}, {4, 597}, {4, 598}, {4, 599}, {4, 600}}));
    EXPECT_TRUE(ScheduleTrigger::dueMinutes(at(2026, 12, 16, 11, 0, 0), at(2026, 12, 16, 10, 0, 0), berlin).isEmpty());
}

TEST(ScheduleTrigger, CaughtUpMinutesCarryTheirOwnDay) {
    // Saturday 23:58 to Sunday 00:01: Saturday is 7, Sunday 1.
    const auto due = ScheduleTrigger::dueMinutes(at(2026, 12, 19, 23, 58, 1), at(2026, 12, 20, 0, 1, 1), berlin);
    // 23 * 60 + 59 = 1439 still belongs to Saturday; the minutes after midnight start again from 0
    // on Sunday.
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{7, 1439}, {1, 0}, {1, 1}}));
}

TEST(ScheduleTrigger, SpringForwardNightGivesOnlyTheMinutesThatExist) {
    // 2026-03-29, Sunday: at 02:00 Berlin's clocks go to 03:00.
    const QDateTime before = at(2026, 3, 29, 1, 58, 1);
    // addSecs counts real seconds, so three minutes after 01:58:01 the local clock has jumped over
    // the missing hour.
    const QDateTime after = before.addSecs(3 * 60);   // 03:01:01 local
    EXPECT_EQ(after.toTimeZone(berlin).time().hour(), 3);
    const auto due = ScheduleTrigger::dueMinutes(before, after, berlin);
    // 01:59 is minute 119 and the next one that exists is 03:00, minute 180. Minutes 120 to 179 do
    // not happen that night.
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{1, 119}, {1, 180}, {1, 181}}));
}

TEST(ScheduleTrigger, FallBackNightGivesTheRepeatedHourTwiceInOrder) {
    // 2026-10-25, Sunday: at 03:00 Berlin's clocks go back to 02:00. A tick every minute from
    // 01:58:01 to 03:01:01 (the second time) gives every minute that happened, once each.
    QDateTime tick = at(2026, 10, 25, 1, 58, 1);
    QList<std::pair<int, int>> seen = minutes(ScheduleTrigger::dueMinutes(std::nullopt, tick, berlin));
    // 123 steps: one to 01:59, twice 60 through the repeated hour, and two more to 03:00 and
    // 03:01.
    for (int i = 0; i < 123; ++i) {
        const QDateTime next = tick.addSecs(60);
        seen += minutes(ScheduleTrigger::dueMinutes(tick, next, berlin));
        tick = next;
    }
    QList<std::pair<int, int>> expected{{1, 118}, {1, 119}};
    for (int round = 0; round < 2; ++round)
        for (int m = 120; m < 180; ++m)
            expected.append({1, m});
    expected += {{1, 180}, {1, 181}};
    EXPECT_EQ(seen, expected);
    // One tick across the change catches up the minutes between, in the order they happened.
    const QDateTime late = at(2026, 10, 25, 0, 59, 1, QTimeZone::utc()); // the first 02:59, summer time
    // 00:59:01 UTC plus 120 seconds is 01:01:01 UTC, which is 02:01:01 winter time. The local
    // minute falls from 179 to 120, yet this is not taken for a clock set back.
    EXPECT_EQ(minutes(ScheduleTrigger::dueMinutes(late, late.addSecs(120), berlin)),
              (QList<std::pair<int, int>>{{1, 120}, {1, 121}}));
}

TEST(ScheduleTrigger, QtWeekdaysBecomeRuleWeekdays) {
    // Qt counts from Monday as 1 to Sunday as 7, the rules from Sunday as 1 to Saturday as 7, so
    // Sunday is the day that wraps around.
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Monday), 2);
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Saturday), 7);
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Sunday), 1);
}

} // namespace
} // namespace zenspan
