#pragma once

#include <QDateTime>
#include <QList>
#include <QtGlobal>
#include <optional>

namespace zenspan {

// The rhythm of Auto Save and the bound on its timeline: whether a pass writes, whether it
// merges into the newest automatic snapshot, how long to hold off after a switch, and which
// automatic snapshots fall beyond the limit. Pure functions of values; the caller passes the
// current time.
class AutoSavePolicy {
public:
    AutoSavePolicy() = delete;

    // Passes that write less than this apart end up in one timeline entry.
    static constexpr double mergeWindowSeconds = 120.0;
    // How long after a window operation ends nothing it moved or launched is recorded.
    static constexpr double graceSeconds = 5.0;

    // The outcome of a pass, in this order.
    enum class Decision { skip, newSnapshot, updateNewest };

    struct Input {
        bool enabled = false;            // the workspace's Auto Save switch
        bool isBusy = false;             // a switch or another window operation runs
        bool missingDisplays = false;    // a display the windows were saved on is not connected
        qint64 liveWindowCount = 0;      // windows the capture found
        bool hasChanges = false;         // at least one change line
        // Creation date of the newest snapshot when that one is automatic; absent otherwise.
        std::optional<QDateTime> lastAutoSave;
        QDateTime now;
    };

    // One snapshot of the workspace, for retention: its creation date and whether it is
    // automatic.
    struct RetentionEntry {
        QDateTime date;
        bool isAutomatic = false;
    };

    static Decision decide(const Input& input);

    // Seconds still to wait before recording anything, or absent when nothing holds Auto Save
    // back: 5 while the busy state is held, else what remains of 5 s after `restoreEndedAt`.
    static std::optional<double> restoreGrace(bool isBusy,
                                              const std::optional<QDateTime>& restoreEndedAt,
                                              const QDateTime& now);

    // Positions in `entries` (the workspace's snapshots in stored order) of the automatic
    // snapshots beyond the newest `keep`, newest of them first. Manual and rule snapshots never
    // appear and do not count. A negative `keep` counts as 0.
    static QList<int> autoSnapshotsToPrune(const QList<RetentionEntry>& entries, qint64 keep);

    // Seconds from `from` to `to`, negative when `to` is earlier (millisecond precision).
    static double secondsBetween(const QDateTime& from, const QDateTime& to);
};

} // namespace zenspan
