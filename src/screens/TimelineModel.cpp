/*
 * Turns a workspace's snapshots into titled, keyed sections for a list. The snapshots are sorted
 * first; groups then hands only their dates to TimelineGroups::make and finds the snapshots of
 * each returned date again through a hash. Which section a date belongs to is therefore decided
 * there, while keys, counts and rows are put together here. The text functions hold no state and
 * convert dates to the given zone before formatting them.
 */
#include "screens/TimelineModel.h"

#include "model/Snapshot.h"
#include "model/Workspace.h"
#include "support/Localization.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace zenspan::TimelineModel {

namespace {

// Fixed in UTC, so a key depends on the instant alone and not on the computer's time zone.
const QDateTime& referenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

// A double in its shortest form, a whole number ending in ".0".
QString doubleText(double value) {
    // Below 1e15 a whole double is exact and fits qint64, so 86400 becomes "86400.0". Fractions,
    // larger values and non-finite ones take the general form with 17 significant digits, enough
    // to tell two doubles apart.
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', 17);
}

} // namespace

QList<Snapshot*> sortedSnapshots(const Workspace& workspace) {
    QList<Snapshot*> sorted;
    for (Snapshot* s : workspace.snapshots()) {
        // Null entries are left out because the comparison below dereferences both sides.
        if (s)
            sorted.append(s);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Snapshot* a, const Snapshot* b) { return a->createdAt() > b->createdAt(); });
    return sorted;
}

// A day starting at 2001-01-02 00:00 UTC lies 86400000 ms after the reference and gives
// "day-86400.0".
QString dayKey(const QDateTime& dayStart) {
    return QStringLiteral("day-") + doubleText(referenceDate().msecsTo(dayStart) / 1000.0);
}

QList<GroupItem> groups(const QList<Snapshot*>& sorted, const QDateTime& now, const QTimeZone& zone) {
    QHash<QDateTime, QList<Snapshot*>> byDate;
    // One date goes in for each snapshot, so snapshots with equal dates appear here more than
    // once.
    QList<QDateTime> dates;
    for (Snapshot* s : sorted) {
        byDate[s->createdAt()].append(s);
        dates.append(s->createdAt());
    }
    QList<GroupItem> result;
    for (const TimelineGroups::Group& group : TimelineGroups::make(dates, now, zone)) {
        GroupItem item;
        item.kind = group.kind;
        item.isExpandedByDefault = group.isExpandedByDefault;
        for (const TimelineGroups::Day& day : group.days) {
            DayItem dayItem{day.day, {}};
            // Guards against rows repeated by equal dates. If A and B share a date and the day
            // lists it twice, each lookup returns both; the set keeps two rows instead of four.
            QSet<QUuid> seen;
            for (const QDateTime& date : day.dates) {
                // value() gives an empty list for a date not in the hash and, unlike operator[],
                // adds no entry.
                for (Snapshot* s : byDate.value(date)) {
                    if (!seen.contains(s->id())) {
                        seen.insert(s->id());
                        dayItem.snapshots.append(s);
                    }
                }
            }
            item.count += int(day.dates.size());
            item.days.append(dayItem);
        }
        // The prefix keeps a month and a day apart even when both carry the same date. Days go
        // through dayKey so that a day section and a day nested in a month agree.
        switch (group.kind.type) {
        case TimelineGroups::Kind::Type::today: item.key = QStringLiteral("today"); break;
        case TimelineGroups::Kind::Type::yesterday: item.key = QStringLiteral("yesterday"); break;
        case TimelineGroups::Kind::Type::day: item.key = dayKey(group.kind.date); break;
        case TimelineGroups::Kind::Type::month:
            item.key = QStringLiteral("month-") + doubleText(referenceDate().msecsTo(group.kind.date) / 1000.0);
            break;
        }
        result.append(item);
    }
    return result;
}

// The zone matters for the date shown: midnight on December 14 at UTC+9 is still December 13 in
// UTC.
QString groupTitle(const TimelineGroups::Kind& kind, const QTimeZone& zone) {
    const QLocale locale;
    switch (kind.type) {
    case TimelineGroups::Kind::Type::today: return localized("Today");
    case TimelineGroups::Kind::Type::yesterday: return localized("Yesterday");
    case TimelineGroups::Kind::Type::day:
        return locale.toString(kind.date.toTimeZone(zone).date(), QStringLiteral("dddd, MMMM d"));
    case TimelineGroups::Kind::Type::month:
        return locale.toString(kind.date.toTimeZone(zone).date(), QStringLiteral("MMMM yyyy"));
    }
    return QString();
}

QString dayTitle(const QDateTime& dayStart, const QTimeZone& zone) {
    return QLocale().toString(dayStart.toTimeZone(zone).date(), QStringLiteral("ddd, MMM d"));
}

QString timeText(const QDateTime& date, const QTimeZone& zone) {
    return QLocale().toString(date.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QString reasonLabel(const QString& reasonRaw) {
    if (reasonRaw == QLatin1String("autoSave"))
        return localized("Auto-saved");
    if (reasonRaw == QLatin1String("rule"))
        return localized("Automation rule");
    return localized("Manual snapshot");
}

QString titleLine(bool isCurrent, const std::optional<QString>& title) {
    if (isCurrent)
        return localized("Current state");
    // Only a missing title falls back; a title that is present but empty is returned as it is.
    return title ? *title : localized("Snapshot");
}

// windowCount is ignored when the current state has a title, so a caller may then pass 0 without
// counting.
QString subtitle(const QString& reasonRaw, bool isCurrent, const std::optional<QString>& title, int windowCount) {
    const QString second = isCurrent && title ? *title : localized("%n window(s)", nullptr, windowCount);
    return reasonLabel(reasonRaw) + QStringLiteral(" · ") + second;
}

QString deleteMessage(const QDateTime& createdAt, const QTimeZone& zone) {
    const QLocale locale;
    const QDateTime local = createdAt.toTimeZone(zone);
    const QString when = locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
                         locale.toString(local.time(), QLocale::ShortFormat);
    return localized("The snapshot from %1 is removed from Snapshots. The workspace's current layout isn't changed.")
        .arg(when);
}

QString blockDeleteMessage(int count) {
    return localized("%n snapshot(s) will be removed from Snapshots. The current state and the workspace's layout aren't changed.",
                     nullptr, count);
}

} // namespace zenspan::TimelineModel
