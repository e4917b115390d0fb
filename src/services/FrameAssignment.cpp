#include "services/FrameAssignment.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace zenspan {

namespace {

// Frames this far apart (points, on any edge or side) still describe the same window.
constexpr double kMaxDistance = 4;
// Added when the titles disagree: more than any frame distance a candidate can have.
constexpr double kTitlePenalty = 1000;

} // namespace

QHash<int, int> FrameAssignment::assign(const QList<QRectF>& script,
                                        const std::optional<QList<std::optional<QString>>>& titles,
                                        const QList<LiveWindow>& live) {
    QList<Pair> candidates;
    for (int i = 0; i < script.size(); ++i) {
        const QRectF s = script[i].normalized();
        for (int j = 0; j < live.size(); ++j) {
            const QRectF l = live[j].frame.normalized();
            const double diffs[] = {std::abs(s.x() - l.x()), std::abs(s.y() - l.y()),
                                    std::abs(s.width() - l.width()), std::abs(s.height() - l.height())};
            // Bounds come from another application's script: a value that is not a number
            // must not hide behind the others.
            if (!std::all_of(std::begin(diffs), std::end(diffs), [](double d) { return std::isfinite(d); }))
                continue;
            const double d = *std::max_element(std::begin(diffs), std::end(diffs));
            if (d > kMaxDistance)
                continue;
            double distance = d;
            if (titles && i < titles->size() && titles->at(i) && *titles->at(i) != live[j].title)
                distance += kTitlePenalty;
            candidates.append(Pair{i, j, distance});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Pair& a, const Pair& b) { return a.distance < b.distance; });

    QHash<int, int> assigned;
    QSet<int> used;
    for (const Pair& p : candidates) {
        if (assigned.contains(p.script) || used.contains(p.live))
            continue;
        assigned.insert(p.script, p.live);
        used.insert(p.live);
    }
    return assigned;
}

} // namespace zenspan
