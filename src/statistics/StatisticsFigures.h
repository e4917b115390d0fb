#pragma once

#include "statistics/AppUsageMath.h"
#include "statistics/Calendar.h"
#include "statistics/TimeStats.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QUuid>
#include <array>
#include <optional>

namespace zenspan {

// What the statistics window and a workspace's Statistics tab show, worked out from the store's
// rows, the moment and the calendar. Pure: the views only draw these figures.
namespace StatisticsFigures {

// A duration in hours and minutes only, abbreviated, units of zero left out ("2h 5m", "3h",
// "45m"; "0m" under a minute), with the locale's digits. Seconds below a minute are dropped.
QString durationText(double seconds, const QLocale& locale = QLocale());

// --- the statistics window ---

enum class WindowPeriod { today, week };

struct WindowRow {
    QUuid workspaceID;
    double seconds = 0;
    friend bool operator==(const WindowRow&, const WindowRow&) = default;
};

struct WindowFigures {
    // Seconds per workspace in the period, deleted workspaces included.
    QHash<QUuid, double> totals;
    double total = 0;
    double maximum = 1;
    // The listed workspaces (at least 60 s), most time first, ties in sidebar order.
    QList<WindowRow> rows;
    // The week chart (week period only): the seven days, and per day the seconds of each listed
    // workspace of `workspaceOrder` with time that day.
    QList<QDateTime> chartDays;
    QList<QHash<QUuid, double>> chartSeconds;

    // Below a minute in all: "No Time Yet".
    bool isEmpty() const { return total < 60; }
    // The width of a row's bar in an area `width` wide.
    double barWidth(double seconds, double width) const;
};

// A row's bar in an area `width` wide, against the period's largest time: at least 2.
double windowBarWidth(double seconds, double maximum, double width);

// `workspaceOrder`: the existing workspaces' ids in sidebar order.
WindowFigures windowFigures(const QList<TimeStats::Interval>& intervals, const QList<QUuid>& workspaceOrder,
                            WindowPeriod period, const QDateTime& now, const Calendar& calendar);

// --- a workspace's Statistics tab ---

enum class TabPeriod { week, month };
enum class AppsPeriod { today, week, month, all };

// The day, week or month containing now; none for all time.
std::optional<DateInterval> appsInterval(AppsPeriod period, const QDateTime& now, const Calendar& calendar);

struct AppRow {
    AppUsageMath::Total total;
    // Whole per cent of the listed rows' sum, halves away from zero.
    int share = 0;
    // The bar's length as a fraction of the area (the largest application fills it).
    double barFraction = 0;
    friend bool operator==(const AppRow&, const AppRow&) = default;
};

struct TabFigures {
    // No session at all: "No Time Yet" (application time alone does not count).
    bool isEmpty = true;
    // Today, this week, this month, all time.
    std::array<double, 4> cards{};
    QList<QDateTime> chartDays;
    QList<double> chartSeconds;
    double average = 0;
    QList<AppRow> apps;
    // At most ten, newest first.
    QList<TimeStats::Session> recentSessions;
};

// A bar of the Apps section: at least 2 points of an area `width` wide.
double appBarWidth(const AppRow& row, double width);

TabFigures tabFigures(const QUuid& workspaceID, const QList<TimeStats::Interval>& intervals,
                      const QList<TimeStats::Session>& sessions, const QList<AppUsageMath::Entry>& usage,
                      TabPeriod period, AppsPeriod appsPeriod, const QDateTime& now, const Calendar& calendar);

constexpr double sessionMergeGap = 300;
constexpr int recentSessionLimit = 10;

} // namespace StatisticsFigures

} // namespace zenspan
