#include "automation/ScheduleTrigger.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime at(int y, int m, int d, int h, int min, int s, const QTimeZone& zone = berlin) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), zone);
}

QList<std::pair<int, int>> minutes(const QList<AutomationEvent>& events) {
    QList<std::pair<int, int>> out;
    for (const AutomationEvent& e : events)
        out.append({e.get<AutomationEvent::Minute>()->weekday, e.get<AutomationEvent::Minute>()->minuteOfDay});
    return out;
}

TEST(ScheduleTrigger, FirstTickSameMinuteAndNextMinute) {
    // 2026-12-16 is a Wednesday: weekday 4.
    const QDateTime t = at(2026, 12, 16, 10, 0, 1);
    EXPECT_EQ(minutes(ScheduleTrigger::dueMinutes(std::nullopt, t, berlin)), (QList<std::pair<int, int>>{{4, 600}}));
    EXPECT_TRUE(ScheduleTrigger::dueMinutes(t, at(2026, 12, 16, 10, 0, 59), berlin).isEmpty());
    EXPECT_EQ(minutes(ScheduleTrigger::dueMinutes(t, at(2026, 12, 16, 10, 1, 1), berlin)),
              (QList<std::pair<int, int>>{{4, 601}}));
}

TEST(ScheduleTrigger, CatchUpIsLimitedToTheFiveLatestMinutesAndTheClockGoingBackGivesNothing) {
    const auto due = ScheduleTrigger::dueMinutes(at(2026, 12, 16, 8, 0, 0), at(2026, 12, 16, 10, 0, 20), berlin);
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{4, 596}, {4, 597}, {4, 598}, {4, 599}, {4, 600}}));
    EXPECT_TRUE(ScheduleTrigger::dueMinutes(at(2026, 12, 16, 11, 0, 0), at(2026, 12, 16, 10, 0, 0), berlin).isEmpty());
}

TEST(ScheduleTrigger, CaughtUpMinutesCarryTheirOwnDay) {
    // Saturday 23:58 to Sunday 00:01: Saturday is 7, Sunday 1.
    const auto due = ScheduleTrigger::dueMinutes(at(2026, 12, 19, 23, 58, 1), at(2026, 12, 20, 0, 1, 1), berlin);
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{7, 1439}, {1, 0}, {1, 1}}));
}

TEST(ScheduleTrigger, SpringForwardNightGivesOnlyTheMinutesThatExist) {
    // 2026-03-29, Sunday: at 02:00 Berlin's clocks go to 03:00.
    const QDateTime before = at(2026, 3, 29, 1, 58, 1);
    const QDateTime after = before.addSecs(3 * 60);   // 03:01:01 local
    EXPECT_EQ(after.toTimeZone(berlin).time().hour(), 3);
    const auto due = ScheduleTrigger::dueMinutes(before, after, berlin);
    EXPECT_EQ(minutes(due), (QList<std::pair<int, int>>{{1, 119}, {1, 180}, {1, 181}}));
}

TEST(ScheduleTrigger, QtWeekdaysBecomeRuleWeekdays) {
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Monday), 2);
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Saturday), 7);
    EXPECT_EQ(ScheduleTrigger::ruleWeekday(Qt::Sunday), 1);
}

} // namespace
} // namespace zenspan
