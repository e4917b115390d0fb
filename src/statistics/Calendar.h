#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <optional>

namespace zenspan {

// A span of time: start inclusive, end exclusive.
struct DateInterval {
    QDateTime start;
    QDateTime end;

    bool contains(const QDateTime& t) const { return start <= t && t < end; }
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

// The calendar periods the time statistics cut time into.
enum class CalendarComponent { day, weekOfYear, month };

// The user's calendar as the time statistics need it: days begin at local midnight of a time
// zone (QDate::startOfDay, so a day on which the clock changes has 23 or 25 hours, and a day
// whose midnight is skipped begins at its first valid moment), and weeks begin on the locale's
// first weekday.
struct Calendar {
    QTimeZone zone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstDayOfWeek = Qt::Monday;

    // The system's time zone and the locale's first weekday, read now.
    static Calendar current();

    // The day, week or month containing `t`; none when `t` is not a valid time.
    std::optional<DateInterval> dateInterval(CalendarComponent component, const QDateTime& t) const;
    // The same wall time `days` days later (the start of that day when the time does not exist
    // there); none when `t` is not a valid time.
    std::optional<QDateTime> addingDays(int days, const QDateTime& t) const;
    // The local calendar date of `t`.
    QDate date(const QDateTime& t) const;
};

} // namespace zenspan
