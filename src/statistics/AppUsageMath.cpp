/*
 * Cuts a span of time into calendar-day pieces and adds per-day entries up into one total per
 * application. Neither function keeps state; day boundaries come from the calendar passed in.
 */
#include "statistics/AppUsageMath.h"

#include <QHash>
#include <algorithm>

namespace zenspan::AppUsageMath {

QList<DayPiece> split(const QDateTime& start, const QDateTime& end, const Calendar& calendar) {
    QList<DayPiece> pieces;
    QDateTime cursor = start;
    while (cursor < end) {
        const auto day = calendar.dateInterval(CalendarComponent::day, cursor);
        // Each pass must move the cursor forward, so a day that is missing or does not end after
        // it stops the loop.
        if (!day || day->end <= cursor)
            break;
        const QDateTime pieceEnd = day->end < end ? day->end : end;
        pieces.append({day->start, cursor.msecsTo(pieceEnd) / 1000.0});
        cursor = pieceEnd;
    }
    return pieces;
}

QList<Total> totals(const QList<Entry>& entries, const std::optional<DateInterval>& interval) {
    QList<Total> list;
    QHash<QString, qsizetype> index;
    for (const Entry& entry : entries) {
        if (interval && !interval->contains(entry.day))
            continue;
        auto found = index.constFind(entry.bundleID);
        if (found == index.constEnd()) {
            // The hash holds positions in the list, so the list may be sorted only after the loop.
            found = index.insert(entry.bundleID, list.size());
            list.append({entry.bundleID, entry.appName, 0});
        }
        list[*found].seconds += entry.seconds;
    }
    std::stable_sort(list.begin(), list.end(), [](const Total& a, const Total& b) { return a.seconds > b.seconds; });
    return list;
}

} // namespace zenspan::AppUsageMath
