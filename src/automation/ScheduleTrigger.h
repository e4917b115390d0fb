#pragma once

#include "automation/AutomationDecision.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <optional>

namespace zenspan {

// The calendar minutes that automation's minute clock evaluates. Minutes are those of the
// local time zone (or the one given), so a night with a clock change gives the minutes that
// really happened.
class ScheduleTrigger {
public:
    ScheduleTrigger() = delete;

    // At most five catch-up minutes.
    static constexpr int maxCatchUp = 5;

    // The minute events from the tick at `from` (none: the first tick) to the tick at `to`:
    // the minutes that began since the minute of `from`, at most the five latest (the current
    // one included), oldest first; nothing when `to` lies in the same minute or earlier.
    static QList<AutomationEvent> dueMinutes(const std::optional<QDateTime>& from, const QDateTime& to,
                                             const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The minute event of the minute containing `date`: weekday 1 = Sunday … 7 = Saturday.
    static AutomationEvent minuteEvent(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // The start of the minute containing `date`, in `zone`.
    static QDateTime minuteStart(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // Qt's day of the week (Monday = 1 … Sunday = 7) as rules count it (Sunday = 1 … Saturday = 7).
    static int ruleWeekday(int qtDayOfWeek) { return qtDayOfWeek % 7 + 1; }
};

} // namespace zenspan
