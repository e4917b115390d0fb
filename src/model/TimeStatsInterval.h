#pragma once

#include <QDateTime>
#include <QUuid>

namespace zenspan::TimeStats {

// One session of a workspace, as the time statistics take it.
struct Interval {
    QUuid workspaceID;
    QDateTime start;
    QDateTime end;

    friend bool operator==(const Interval&, const Interval&) = default;
};

} // namespace zenspan::TimeStats
