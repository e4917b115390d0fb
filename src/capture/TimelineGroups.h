#pragma once

#include "model/StoreResult.h"

#include <QDateTime>
#include <QList>
#include <QTimeZone>

namespace zenspan {

class Snapshot;
class SnapshotStore;
class Workspace;

// How the timeline of a workspace is grouped (today, yesterday, the single days of the last
// week, then calendar months) and which of its snapshots may be deleted: never the newest.
class TimelineGroups {
public:
    TimelineGroups() = delete;

    // What a group stands for. `date` is the start of the day (day) or of the month (month),
    // in UTC; it is unset for today and yesterday.
    struct Kind {
        enum class Type { today, yesterday, day, month };
        Type type = Type::today;
        QDateTime date;

        static Kind today() { return {Type::today, {}}; }
        static Kind yesterday() { return {Type::yesterday, {}}; }
        static Kind day(const QDateTime& start) { return {Type::day, start}; }
        static Kind month(const QDateTime& start) { return {Type::month, start}; }

        friend bool operator==(const Kind&, const Kind&) = default;
    };

    // The snapshot dates of one calendar day, newest first.
    struct Day {
        QDateTime day;   // the day's start (UTC)
        QList<QDateTime> dates;

        friend bool operator==(const Day&, const Day&) = default;
    };

    struct Group {
        Kind kind;
        QList<Day> days;   // newest day first
        // Whether the timeline shows the group open at first; only the first group is.
        bool isExpandedByDefault = false;

        friend bool operator==(const Group&, const Group&) = default;
    };

    // The groups of `dates`, newest first, with days and months taken in `zone` (the user's own
    // time zone unless a test passes another). Dates that are not valid are left out.
    static QList<Group> make(const QList<QDateTime>& dates, const QDateTime& now,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

    // Whether `snapshot` is the workspace's newest: the greatest createdAt among its snapshots
    // in stored order, the earlier of equal dates. False for a workspace without snapshots.
    static bool isNewestSnapshot(const Snapshot& snapshot, const Workspace& workspace);

    // `snapshots` without the workspace's newest snapshot, in the same order.
    static QList<Snapshot*> deletableSnapshots(const QList<Snapshot*>& snapshots,
                                               const Workspace& workspace);

    // Deletes every given snapshot except the workspace's newest, then saves. The store's
    // error is returned; the removals then stay pending in the context.
    static StoreResult<void> deleteSnapshots(const QList<Snapshot*>& snapshots, Workspace& workspace,
                                             SnapshotStore& store);

    // Deletes one snapshot and saves, unless it is the workspace's newest: then nothing
    // happens and nothing is saved.
    static StoreResult<void> deleteSnapshot(Snapshot* snapshot, Workspace& workspace,
                                            SnapshotStore& store);
};

size_t qHash(const TimelineGroups::Kind& kind, size_t seed = 0) noexcept;

} // namespace zenspan
