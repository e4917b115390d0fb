#include "capture/AutoSavePolicy.h"

#include <algorithm>

namespace zenspan {

double AutoSavePolicy::secondsBetween(const QDateTime& from, const QDateTime& to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

AutoSavePolicy::Decision AutoSavePolicy::decide(const Input& input) {
    if (!input.enabled || input.isBusy || input.missingDisplays)
        return Decision::skip;
    // Nothing captured (every window of the workspace's apps closed): never empty the layout.
    if (input.liveWindowCount < 1)
        return Decision::skip;
    if (!input.hasChanges)
        return Decision::skip;
    if (!input.lastAutoSave)
        return Decision::newSnapshot;
    // Strict: exactly 120 s starts a new entry. A clock set back (negative age) merges.
    if (secondsBetween(*input.lastAutoSave, input.now) < mergeWindowSeconds)
        return Decision::updateNewest;
    return Decision::newSnapshot;
}

std::optional<double> AutoSavePolicy::restoreGrace(bool isBusy,
                                                   const std::optional<QDateTime>& restoreEndedAt,
                                                   const QDateTime& now) {
    if (isBusy)
        return graceSeconds;
    if (!restoreEndedAt)
        return std::nullopt;
    const double remaining = graceSeconds - secondsBetween(*restoreEndedAt, now);
    if (remaining > 0)
        return remaining;
    return std::nullopt;
}

QList<int> AutoSavePolicy::autoSnapshotsToPrune(const QList<RetentionEntry>& entries, qint64 keep) {
    QList<int> automatic;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].isAutomatic)
            automatic.append(i);
    }
    // Newest first; of equal dates the one earlier in the list counts as newer.
    std::stable_sort(automatic.begin(), automatic.end(), [&](int a, int b) {
        return entries[a].date > entries[b].date;
    });
    const qint64 kept = std::clamp<qint64>(keep, 0, automatic.size());
    return automatic.mid(static_cast<qsizetype>(kept));
}

} // namespace zenspan
