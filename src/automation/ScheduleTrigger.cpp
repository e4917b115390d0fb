#include "automation/ScheduleTrigger.h"

#include <algorithm>

namespace zenspan {

QDateTime ScheduleTrigger::minuteStart(const QDateTime& date, const QTimeZone& zone) {
    const QDateTime local = date.toTimeZone(zone);
    const QTime t = local.time();
    // Whole seconds and milliseconds off the local time: correct for every zone whose offset is
    // a whole number of minutes, and for the rest as close as the calendar allows.
    return local.addMSecs(-(qint64(t.second()) * 1000 + t.msec()));
}

AutomationEvent ScheduleTrigger::minuteEvent(const QDateTime& date, const QTimeZone& zone) {
    const QDateTime local = date.toTimeZone(zone);
    if (!local.isValid())
        return AutomationEvent::minute(1, 0);
    const QTime t = local.time();
    return AutomationEvent::minute(ruleWeekday(local.date().dayOfWeek()), t.hour() * 60 + t.minute());
}

QList<AutomationEvent> ScheduleTrigger::dueMinutes(const std::optional<QDateTime>& from, const QDateTime& to,
                                                   const QTimeZone& zone) {
    if (!to.isValid())
        return {};
    const QDateTime current = minuteStart(to, zone);
    if (!from || !from->isValid())
        return {minuteEvent(to, zone)};
    const QDateTime last = minuteStart(*from, zone);
    const double seconds = double(last.msecsTo(current)) / 1000.0;
    const qint64 n = static_cast<qint64>(seconds / 60.0);
    if (n < 1)
        return {};
    const qint64 k = std::min<qint64>(n, maxCatchUp);
    QList<AutomationEvent> events;
    for (qint64 i = 0; i < k; ++i)
        events.append(minuteEvent(current.addSecs(60 * (i - k + 1)), zone));
    return events;
}

} // namespace zenspan
