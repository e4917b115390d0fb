#pragma once

#include "capture/TimelineGroups.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace zenspan {

class Snapshot;
class Workspace;

// What the Snapshots tab lists, apart from drawing it: the snapshots newest first, grouped in
// sections (today, yesterday, the days of the last week, then months), with their titles,
// keys and texts.
namespace TimelineModel {

struct DayItem {
    QDateTime day;                // the day's start
    QList<Snapshot*> snapshots;   // newest first, each snapshot once
};

struct GroupItem {
    QString key;                  // unique among the sections; a day has the same key in either place
    TimelineGroups::Kind kind;
    QList<DayItem> days;          // newest day first
    int count = 0;                // snapshots in the section
    bool isExpandedByDefault = false;
};

// The workspace's snapshots by createdAt, newest first; equal dates keep the stored order.
QList<Snapshot*> sortedSnapshots(const Workspace& workspace);

// The sections of `sorted` (from sortedSnapshots) at `now`, days taken in `zone`.
QList<GroupItem> groups(const QList<Snapshot*>& sorted, const QDateTime& now,
                        const QTimeZone& zone = QTimeZone::systemTimeZone());

// "day-<seconds since 2001-01-01 UTC>" for a day's start, the key of its section and of its
// nested group inside a month section.
QString dayKey(const QDateTime& dayStart);

// "Today", "Yesterday", "Monday, December 14", "December 2026".
QString groupTitle(const TimelineGroups::Kind& kind, const QTimeZone& zone = QTimeZone::systemTimeZone());
// A day inside a month section: "Mon, Dec 14".
QString dayTitle(const QDateTime& dayStart, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The row's time ("3:07 PM").
QString timeText(const QDateTime& date, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "Manual snapshot", "Auto-saved", "Automation rule"; an unknown reason reads as manual.
QString reasonLabel(const QString& reasonRaw);
// "Current state", or the title, or "Snapshot".
QString titleLine(bool isCurrent, const std::optional<QString>& title);
// "<reason> · <N window(s)>"; the current row shows its title in place of the count when it
// has one.
QString subtitle(const QString& reasonRaw, bool isCurrent, const std::optional<QString>& title, int windowCount);
// "The snapshot from <date> is removed from Snapshots. …"
QString deleteMessage(const QDateTime& createdAt, const QTimeZone& zone = QTimeZone::systemTimeZone());
// "N snapshot(s) will be removed from Snapshots. …"
QString blockDeleteMessage(int count);

} // namespace TimelineModel

} // namespace zenspan
