#pragma once

#include "model/TimeStatsInterval.h"
#include "statistics/Calendar.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace zenspan::TimeStats {

// One session as the recent-sessions list shows it; no device id means this computer.
struct Session {
    QDateTime start;
    QDateTime end;
    std::optional<QString> deviceID;

    friend bool operator==(const Session&, const Session&) = default;
};

// The sum of the positive overlaps of the workspace's intervals with `within` (their whole
// positive lengths when none).
double totalSeconds(const QList<Interval>& intervals, const QUuid& workspaceID,
                    const std::optional<DateInterval>& within);
// `total` plus the interval's overlap with `within`, when that is positive.
double addSeconds(double total, const Interval& interval, const std::optional<DateInterval>& within);
// Seconds per workspace inside the calendar day containing `day`; a workspace without time
// that day has no entry.
QHash<QUuid, double> secondsByWorkspace(const QList<Interval>& intervals, const QDateTime& day,
                                        const Calendar& calendar);
// The starts of the seven days of the week containing `t`, from the calendar's first weekday.
QList<QDateTime> weekDays(const QDateTime& t, const Calendar& calendar);
// The starts of the days of the week or month containing `t`.
QList<QDateTime> days(CalendarComponent component, const QDateTime& t, const Calendar& calendar);
// The mean of the days with at least 60 s; 0 when there is none.
double averagePerActiveDay(const QList<double>& perDay);
// The sessions, earliest first, with a session of the same device that starts less than
// `mergeGap` seconds after the previous one ended merged into it; merged sessions shorter than
// 60 s dropped; returned newest first.
QList<Session> sessions(QList<Session> sessions, double mergeGap);

} // namespace zenspan::TimeStats
