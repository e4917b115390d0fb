#pragma once

#include "statistics/Calendar.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zenspan {

// Per-application time: cutting a span of time in front into calendar-day pieces, and adding
// per-day entries up into one total per application. Pure.
namespace AppUsageMath {

// One application's seconds on one day.
struct Entry {
    QString bundleID;
    QString appName;
    QDateTime day;   // start of a calendar day
    double seconds = 0;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// One application's total.
struct Total {
    QString bundleID;
    QString appName;
    double seconds = 0;

    friend bool operator==(const Total&, const Total&) = default;
};

// The seconds of a span that lie in one calendar day.
struct DayPiece {
    QDateTime day;   // start of the day
    double seconds = 0;

    friend bool operator==(const DayPiece&, const DayPiece&) = default;
};

// The span from `start` to `end` cut at the calendar's day boundaries, in order; empty when
// `end` is not after `start`. The pieces add up to the span's length.
QList<DayPiece> split(const QDateTime& start, const QDateTime& end, const Calendar& calendar);

// One total per application over the entries whose day lies in `interval` (all entries when
// none), largest first; equal totals keep the order in which their applications were first
// met. An application's name is that of its first counted entry.
QList<Total> totals(const QList<Entry>& entries, const std::optional<DateInterval>& interval);

} // namespace AppUsageMath

} // namespace zenspan
