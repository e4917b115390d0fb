#pragma once

#include "services/AppVolumeService.h"

#include <QList>

namespace zenspan {

// Records every set of volumes it is asked to apply.
class FakeAppVolumeService final : public AppVolumeService {
public:
    void apply(const QMap<QString, double>& volumes) override { applied.append(volumes); }

    QList<QMap<QString, double>> applied;
};

} // namespace zenspan
