/*
 * Measures how much of each recorded interval falls into a period, lists the days of a period, and
 * joins sessions for display. Intervals are clipped to the calendar's spans and only positive
 * overlaps count, so intervals outside a period add nothing. The functions hold no state and take
 * all input as arguments.
 */
#include "statistics/TimeStats.h"

#include <algorithm>

namespace zenspan::TimeStats {

namespace {

double secondsBetween(const QDateTime& a, const QDateTime& b) { return a.msecsTo(b) / 1000.0; }

} // namespace

double addSeconds(double total, const Interval& interval, const std::optional<DateInterval>& within) {
    QDateTime s = interval.start;
    QDateTime e = interval.end;
    if (within) {
        // Clips to the later start and the earlier end: 23:00 to 01:00 within the second day
        // leaves 00:00 to 01:00, 3600 s. Without an overlap the end falls before the start and the
        // difference is negative.
        if (within->start >= s)
            s = within->start;
        if (within->end < e)
            e = within->end;
    }
    const double overlap = secondsBetween(s, e);
    return overlap > 0 ? total + overlap : total;
}

double totalSeconds(const QList<Interval>& intervals, const QUuid& workspaceID,
                    const std::optional<DateInterval>& within) {
    double total = 0;
    for (const Interval& interval : intervals) {
        if (interval.workspaceID == workspaceID)
            total = addSeconds(total, interval, within);
    }
    return total;
}

QHash<QUuid, double> secondsByWorkspace(const QList<Interval>& intervals, const QDateTime& day,
                                        const Calendar& calendar) {
    QHash<QUuid, double> map;
    const auto span = calendar.dateInterval(CalendarComponent::day, day);
    if (!span)
        return map;
    for (const Interval& interval : intervals) {
        const QDateTime& s = span->start >= interval.start ? span->start : interval.start;
        const QDateTime& e = span->end < interval.end ? span->end : interval.end;
        if (e > s)
            map[interval.workspaceID] += secondsBetween(s, e);
    }
    return map;
}

QList<QDateTime> weekDays(const QDateTime& t, const Calendar& calendar) {
    QList<QDateTime> list;
    const auto week = calendar.dateInterval(CalendarComponent::weekOfYear, t);
    if (!week)
        return list;
    for (int i = 0; i < 7; ++i) {
        // Steps by calendar days, as adding 24 hours would miss a day's start after a clock
        // change.
        if (const auto day = calendar.addingDays(i, week->start))
            list.append(*day);
    }
    return list;
}

QList<QDateTime> days(CalendarComponent component, const QDateTime& t, const Calendar& calendar) {
    QList<QDateTime> list;
    const auto period = calendar.dateInterval(component, t);
    if (!period)
        return list;
    QDateTime d = period->start;
    while (d < period->end) {
        list.append(d);
        const auto next = calendar.addingDays(1, d);
        // Stops when the next day cannot be found or does not advance, which would otherwise loop
        // forever.
        if (!next || *next <= d)
            break;
        d = *next;
    }
    return list;
}

double averagePerActiveDay(const QList<double>& perDay) {
    double sum = 0;
    int count = 0;
    for (double value : perDay) {
        if (value >= 60) {
            sum += value;
            ++count;
        }
    }
    return count == 0 ? 0 : sum / count;
}

QList<Session> sessions(QList<Session> list, double mergeGap) {
    // Merging compares a session only with the last merged one, so the list must be ordered by
    // start first.
    std::stable_sort(list.begin(), list.end(), [](const Session& a, const Session& b) { return a.start < b.start; });
    QList<Session> merged;
    for (const Session& s : list) {
        if (!merged.isEmpty()) {
            Session& m = merged.last();
            // The gap is negative for overlapping sessions, which therefore merge too. With a gap
            // of 300, a start 240 s after the end merges and one exactly 300 s after does not. A
            // session of another device in between prevents merging.
            if (m.deviceID == s.deviceID && secondsBetween(m.end, s.start) < mergeGap) {
                // A session lying wholly inside the merged one must not pull its end back.
                if (s.end >= m.end)
                    m.end = s.end;
                continue;
            }
        }
        merged.append(s);
    }
    // Filtering comes after merging, so short sessions close together can count: two of 40 s, 10 s
    // apart, form one of 90 s.
    merged.removeIf([](const Session& s) { return secondsBetween(s.start, s.end) < 60; });
    std::reverse(merged.begin(), merged.end());
    return merged;
}

} // namespace zenspan::TimeStats
