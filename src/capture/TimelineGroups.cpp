/*
 * Sorts snapshot dates into the timeline's groups and deletes snapshots while sparing the
 * workspace's newest one. Grouping first collects the dates by calendar day in the given zone,
 * then walks the days from newest to oldest and gives recent ones a group of their own, older ones
 * a place in their month. The delete functions find the newest snapshot by its id, take the others
 * out of the workspace's list, hand them to the store and save at the end.
 */
#include "capture/TimelineGroups.h"

#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"

#include <QHashFunctions>
#include <QMap>
#include <QSet>
#include <QUuid>
#include <algorithm>

namespace zenspan {

namespace {

// The first moment of the day in that zone, which is not 00:00 where a clock change skips
// midnight.
QDateTime startOf(const QDate& date, const QTimeZone& zone) {
    return date.startOfDay(zone).toUTC();
}

// The id of the workspace's newest snapshot; none without snapshots.
std::optional<QUuid> newestSnapshotID(const Workspace& workspace) {
    const Snapshot* newest = nullptr;
    for (const Snapshot* s : workspace.snapshots()) {
        // The strict comparison keeps the first of several snapshots with equal dates; null
        // entries are passed over.
        if (s && (!newest || s->createdAt() > newest->createdAt()))
            newest = s;
    }
    return newest ? std::optional<QUuid>(newest->id()) : std::nullopt;
}

// Takes the snapshots with these ids out of the workspace's list; the others keep their order.
void detachFrom(Workspace& workspace, const QSet<QUuid>& ids) {
    // The loop runs over its own copy, because setWorkspace(nullptr) takes snapshots out of the
    // list being read.
    const QList<Snapshot*> listed = workspace.snapshots();
    for (Snapshot* s : listed) {
        if (s && ids.contains(s->id()))
            s->setWorkspace(nullptr);
    }
}

} // namespace

QList<TimelineGroups::Group> TimelineGroups::make(const QList<QDateTime>& dates,
                                                  const QDateTime& now, const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    // Day arithmetic on calendar dates, so that a daylight-saving change (a 23 or 25 hour day)
    // does not shift a boundary. Out of the calendar's range, fall back to today.
    QDate yesterday = today.addDays(-1);
    if (!yesterday.isValid())
        yesterday = today;
    QDate weekLimit = today.addDays(-7);
    if (!weekLimit.isValid())
        weekLimit = today;

    QMap<QDate, QList<QDateTime>> byDay;
    for (const QDateTime& date : dates) {
        if (!date.isValid())
            continue;
        byDay[date.toTimeZone(zone).date()].append(date);
    }

    QList<Group> result;
    QMap<QDate, QList<Day>> byMonth;
    // QMap sorts its keys in ascending order, so walking back from the end gives the newest day
    // first, and fills the lists in byMonth in that order too.
    for (auto it = byDay.constEnd(); it != byDay.constBegin();) {
        --it;
        const QDate date = it.key();
        Day day{startOf(date, zone), it.value()};
        std::stable_sort(day.dates.begin(), day.dates.end(),
                         [](const QDateTime& a, const QDateTime& b) { return a > b; });
        if (date == today) {
            result.append(Group{Kind::today(), {day}});
        } else if (date == yesterday) {
            result.append(Group{Kind::yesterday(), {day}});
        } else if (date > weekLimit) {
            // With today the 15th, the limit is the 8th: the 9th to the 13th get single groups,
            // the 8th and older go to their month. A date after today also lands here.
            result.append(Group{Kind::day(day.day), {day}});
        } else {
            const QDate month(date.year(), date.month(), 1);
            byMonth[month.isValid() ? month : date].append(day);
        }
    }
    for (auto it = byMonth.constEnd(); it != byMonth.constBegin();) {
        --it;
        result.append(Group{Kind::month(startOf(it.key(), zone)), it.value()});
    }
    if (!result.isEmpty())
        result.first().isExpandedByDefault = true;
    return result;
}

bool TimelineGroups::isNewestSnapshot(const Snapshot& snapshot, const Workspace& workspace) {
    const auto newest = newestSnapshotID(workspace);
    return newest && *newest == snapshot.id();
}

QList<Snapshot*> TimelineGroups::deletableSnapshots(const QList<Snapshot*>& snapshots,
                                                    const Workspace& workspace) {
    const auto newest = newestSnapshotID(workspace);
    QList<Snapshot*> result;
    for (Snapshot* s : snapshots) {
        if (s && !(newest && *newest == s->id()))
            result.append(s);
    }
    return result;
}

StoreResult<void> TimelineGroups::deleteSnapshots(const QList<Snapshot*>& snapshots,
                                                  Workspace& workspace, SnapshotStore& store) {
    const QList<Snapshot*> deletable = deletableSnapshots(snapshots, workspace);
    // The ids are gathered before the first deletion, so no snapshot is read after the store has
    // been given it.
    QSet<QUuid> ids;
    for (const Snapshot* s : deletable)
        ids.insert(s->id());
    detachFrom(workspace, ids);
    QSet<Snapshot*> deleted;
    for (Snapshot* s : deletable) {
        if (!deleted.contains(s)) {   // a snapshot listed twice is deleted once
            deleted.insert(s);
            store.deleteSnapshot(s);
        }
    }
    return store.save();
}

StoreResult<void> TimelineGroups::deleteSnapshot(Snapshot* snapshot, Workspace& workspace,
                                                 SnapshotStore& store) {
    // A null snapshot or the newest one counts as success, without a save.
    if (!snapshot || isNewestSnapshot(*snapshot, workspace))
        return {};
    detachFrom(workspace, {snapshot->id()});
    store.deleteSnapshot(snapshot);
    return store.save();
}

size_t qHash(const TimelineGroups::Kind& kind, size_t seed) noexcept {
    return qHashMulti(seed, static_cast<int>(kind.type), kind.date);
}

} // namespace zenspan
