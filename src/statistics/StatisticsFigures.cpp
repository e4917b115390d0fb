/*
 * Works out what the two statistics views show from plain lists, the current moment and a
 * calendar. windowFigures() sums time per workspace for a day or a week, and tabFigures() collects
 * the cards, chart, applications and recent sessions of one workspace. Both leave the cutting of
 * time to TimeStats and AppUsageMath, then filter, order and scale the results for drawing.
 */
#include "statistics/StatisticsFigures.h"

#include "support/Localization.h"

#include <algorithm>
#include <cmath>

namespace zenspan::StatisticsFigures {

QString durationText(double seconds, const QLocale& locale) {
    // Not-a-number, infinite and negative input becomes 0, since converting such a value to an
    // integer could be undefined or give a negative text.
    const qint64 minutes = std::isfinite(seconds) && seconds > 0 ? qint64(seconds / 60) : 0;
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    QStringList parts;
    if (hours > 0)
        parts.append(localized("%1h", "hours, abbreviated").arg(locale.toString(hours)));
    // The minutes also appear when there are no hours, so the text is never empty: 7500 s is 125
    // minutes and gives 2h 5m, while 59 s gives 0m.
    if (rest > 0 || hours == 0)
        parts.append(localized("%1m", "minutes, abbreviated").arg(locale.toString(rest)));
    return parts.join(QLatin1Char(' '));
}

double windowBarWidth(double seconds, double maximum, double width) {
    // With a maximum of 1 or less the division is left out, which also avoids dividing by zero.
    const double w = maximum > 1 ? width * seconds / maximum : width * seconds;
    return std::max(2.0, w);
}

double WindowFigures::barWidth(double seconds, double width) const { return windowBarWidth(seconds, maximum, width); }

WindowFigures windowFigures(const QList<TimeStats::Interval>& intervals, const QList<QUuid>& workspaceOrder,
                            WindowPeriod period, const QDateTime& now, const Calendar& calendar) {
    WindowFigures f;
    if (period == WindowPeriod::today) {
        f.totals = TimeStats::secondsByWorkspace(intervals, now, calendar);
    } else {
        f.chartDays = TimeStats::weekDays(now, calendar);
        // Each day looks only at the sessions that reach into the week.
        QList<TimeStats::Interval> inWeek;
        if (const auto week = calendar.dateInterval(CalendarComponent::weekOfYear, now)) {
            for (const TimeStats::Interval& interval : intervals) {
                // Strict comparisons, because a session that only touches the week's edge has no
                // time in it.
                if (interval.end > week->start && interval.start < week->end)
                    inWeek.append(interval);
            }
        }
        for (const QDateTime& day : f.chartDays) {
            const QHash<QUuid, double> seconds = TimeStats::secondsByWorkspace(inWeek, day, calendar);
            // Adding before the filter below keeps workspaces missing from the order in the
            // totals, though not in the chart.
            for (auto it = seconds.cbegin(); it != seconds.cend(); ++it)
                f.totals[it.key()] += it.value();
            QHash<QUuid, double> shown;
            for (const QUuid& id : workspaceOrder) {
                const double s = seconds.value(id);
                if (s > 0)
                    shown.insert(id, s);
            }
            // Appended even when empty, so that each entry stays at the same index as its day in
            // chartDays.
            f.chartSeconds.append(shown);
        }
    }
    double maximum = 0;
    bool any = false;
    for (double s : std::as_const(f.totals)) {
        f.total += s;
        maximum = any ? std::max(maximum, s) : s;
        any = true;
    }
    f.maximum = any ? maximum : 1;
    // Walking the sidebar order fills the rows in that order, which the stable sort below then
    // keeps for equal times.
    for (const QUuid& id : workspaceOrder) {
        const auto found = f.totals.constFind(id);
        if (found != f.totals.constEnd() && *found >= 60)
            f.rows.append({id, *found});
    }
    std::stable_sort(f.rows.begin(), f.rows.end(),
                     [](const WindowRow& a, const WindowRow& b) { return a.seconds > b.seconds; });
    return f;
}

std::optional<DateInterval> appsInterval(AppsPeriod period, const QDateTime& now, const Calendar& calendar) {
    switch (period) {
    case AppsPeriod::today: return calendar.dateInterval(CalendarComponent::day, now);
    case AppsPeriod::week: return calendar.dateInterval(CalendarComponent::weekOfYear, now);
    case AppsPeriod::month: return calendar.dateInterval(CalendarComponent::month, now);
    case AppsPeriod::all: break;
    }
    return std::nullopt;
}

double appBarWidth(const AppRow& row, double width) { return std::max(2.0, width * row.barFraction); }

TabFigures tabFigures(const QUuid& workspaceID, const QList<TimeStats::Interval>& intervals,
                      const QList<TimeStats::Session>& sessions, const QList<AppUsageMath::Entry>& usage,
                      TabPeriod period, AppsPeriod appsPeriod, const QDateTime& now, const Calendar& calendar) {
    TabFigures f;
    f.isEmpty = intervals.isEmpty();
    if (f.isEmpty)
        return f;
    // The order matches the cards field; the last entry has no interval because it stands for all
    // time.
    const std::array<std::optional<DateInterval>, 4> cards = {
        calendar.dateInterval(CalendarComponent::day, now), calendar.dateInterval(CalendarComponent::weekOfYear, now),
        calendar.dateInterval(CalendarComponent::month, now), std::nullopt};
    for (size_t i = 0; i < cards.size(); ++i) {
        // A period the calendar cannot tell counts nothing (never all time by mistake).
        if (i < 3 && !cards[i])
            continue;
        f.cards[i] = TimeStats::totalSeconds(intervals, workspaceID, cards[i]);
    }

    const CalendarComponent component =
        period == TabPeriod::month ? CalendarComponent::month : CalendarComponent::weekOfYear;
    f.chartDays = TimeStats::days(component, now, calendar);
    // One value per day, zero included, so chartSeconds lines up with chartDays.
    for (const QDateTime& day : f.chartDays)
        f.chartSeconds.append(TimeStats::secondsByWorkspace(intervals, day, calendar).value(workspaceID));
    f.average = TimeStats::averagePerActiveDay(f.chartSeconds);

    const std::optional<DateInterval> appsSpan = appsInterval(appsPeriod, now, calendar);
    QList<AppUsageMath::Total> totals;
    // totals() takes a missing interval as all time, so a period that could not be worked out must
    // not reach it and leaves the list empty instead.
    if (appsSpan || appsPeriod == AppsPeriod::all)
        totals = AppUsageMath::totals(usage, appsSpan);
    double sum = 0;
    for (const AppUsageMath::Total& t : totals) {
        // Applications under a minute are left out of the sum too, so the shares refer to the
        // listed rows only.
        if (t.seconds >= 60) {
            f.apps.append({t, 0, 0});
            sum += t.seconds;
        }
    }
    sum = std::max(sum, 1.0);
    // totals() returns the largest first, so the first row sets the scale of the bars.
    const double top = std::max(f.apps.isEmpty() ? 1.0 : f.apps.first().total.seconds, 1.0);
    for (AppRow& row : f.apps) {
        // Rows of 5400 s and 1800 s sum to 7200 s: shares 75 and 25, bar fractions 1 and about
        // 0.33. Rounded separately, shares need not add up to 100; three equal rows show 33 each.
        row.share = int(std::round(row.total.seconds / sum * 100));
        row.barFraction = row.total.seconds / top;
    }

    f.recentSessions = TimeStats::sessions(sessions, sessionMergeGap);
    // The list is newest first, so cutting its end drops the oldest sessions.
    if (f.recentSessions.size() > recentSessionLimit)
        f.recentSessions.resize(recentSessionLimit);
    return f;
}

} // namespace zenspan::StatisticsFigures
