/*
 * Turns a moment into the local day, week or month around it, and steps by whole days in the
 * calendar's own zone. Each calculation goes through local dates instead of fixed 24-hour lengths,
 * so clock changes do not shift the boundaries.
 */
#include "statistics/Calendar.h"

#include <QLocale>

namespace zenspan {

Calendar Calendar::current() {
    Calendar calendar;
    calendar.zone = QTimeZone::systemTimeZone();
    calendar.firstDayOfWeek = QLocale().firstDayOfWeek();
    return calendar;
}

QDate Calendar::date(const QDateTime& t) const { return t.toTimeZone(zone).date(); }

std::optional<DateInterval> Calendar::dateInterval(CalendarComponent component, const QDateTime& t) const {
    if (!t.isValid())
        return std::nullopt;
    const QDate day = date(t);
    QDate first;
    QDate next;
    switch (component) {
    case CalendarComponent::day:
        first = day;
        next = day.addDays(1);
        break;
    case CalendarComponent::weekOfYear: {
        // Days since the week began, with 7 added to keep the remainder positive: a Monday (1) in
        // a week starting on Sunday (7) gives (1 - 7 + 7) % 7 = 1.
        const int back = (day.dayOfWeek() - int(firstDayOfWeek) + 7) % 7;
        first = day.addDays(-back);
        next = first.addDays(7);
        break;
    }
    case CalendarComponent::month:
        first = QDate(day.year(), day.month(), 1);
        next = first.addMonths(1);
        break;
    }
    const QDateTime start = first.startOfDay(zone);
    const QDateTime end = next.startOfDay(zone);
    if (!start.isValid() || !end.isValid())
        return std::nullopt;
    return DateInterval{start, end};
}

std::optional<QDateTime> Calendar::addingDays(int days, const QDateTime& t) const {
    if (!t.isValid())
        return std::nullopt;
    const QDateTime local = t.toTimeZone(zone);
    const QDate target = local.date().addDays(days);
    // A start of day maps to a start of day, even where midnight is skipped on either date.
    if (local == local.date().startOfDay(zone))
        return target.startOfDay(zone);
    QDateTime moved(target, local.time(), zone);
    if (!moved.isValid())
        moved = target.startOfDay(zone);
    if (!moved.isValid())
        return std::nullopt;
    return moved;
}

} // namespace zenspan
