#pragma once

#include <QMap>
#include <QString>

namespace zenspan {

// Plays chosen applications below full volume while their workspace is active.
class AppVolumeService {
public:
    virtual ~AppVolumeService() = default;

    // Bundle identifier -> volume between 0 and 1. Entries at full volume (0.999 and above)
    // are not wanted; every application no longer wanted returns to full volume; an empty map
    // returns every application to full volume. Never fails.
    virtual void apply(const QMap<QString, double>& volumes) = 0;
};

} // namespace zenspan
