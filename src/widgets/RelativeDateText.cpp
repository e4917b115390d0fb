/*
 * Turns the signed distance between two times into a phrase by testing units from year down to
 * second and returning at the first that fits. A count of one has its own wording from day
 * upwards.
 */
#include "widgets/RelativeDateText.h"

#include "support/Localization.h"

#include <cstdlib>

namespace zenspan {

QString RelativeDateText::named(const QDateTime& date, const QDateTime& now) {
    const qint64 seconds = date.secsTo(now); // positive: in the past
    const bool past = seconds >= 0;
    const qint64 s = std::llabs(seconds);
    if (s < 1)
        return localized("now");
    // Months are a flat 30 days and years 365, not calendar units: 45 days ago gives 45 / 30 = 1,
    // "last month", and 362 days ago gives "12 months ago".
    const qint64 minute = 60, hour = 3600, day = 86400, week = 7 * day, month = 30 * day, year = 365 * day;
    auto pick = [&](const char* agoForm, const char* inForm, qint64 n) {
        return localized(past ? agoForm : inForm, nullptr, int(n));
    };
    if (s >= year) {
        const qint64 n = s / year;
        if (n == 1)
            return past ? localized("last year") : localized("next year");
        return pick("%n year(s) ago", "in %n year(s)", n);
    }
    if (s >= month) {
        const qint64 n = s / month;
        if (n == 1)
            return past ? localized("last month") : localized("next month");
        return pick("%n month(s) ago", "in %n month(s)", n);
    }
    if (s >= week) {
        const qint64 n = s / week;
        if (n == 1)
            return past ? localized("last week") : localized("next week");
        return pick("%n week(s) ago", "in %n week(s)", n);
    }
    if (s >= day) {
        // Elapsed time counts, not the calendar date: 47 hours ago is 1 whole day, "yesterday",
        // while 23 hours ago stays in hours even across midnight.
        const qint64 n = s / day;
        if (n == 1)
            return past ? localized("yesterday") : localized("tomorrow");
        return pick("%n day(s) ago", "in %n day(s)", n);
    }
    if (s >= hour)
        return pick("%n hour(s) ago", "in %n hour(s)", s / hour);
    if (s >= minute)
        return pick("%n minute(s) ago", "in %n minute(s)", s / minute);
    return pick("%n second(s) ago", "in %n second(s)", s);
}

} // namespace zenspan
