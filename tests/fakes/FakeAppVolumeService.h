#pragma once

#include "services/AppVolumeService.h"

#include <QList>
#include <QSet>

namespace zenspan {

// Records every set of volumes it is asked to apply; says what `serverState` and `playing` say.
class FakeAppVolumeService final : public AppVolumeService {
public:
    void apply(const QMap<QString, double>& volumes) override { applied.append(volumes); }
    Server server() const override { return serverState; }
    bool playsSound(const QString& bundleID) const override { return playing.contains(bundleID); }
    void lookAgain() override { ++looks; }

    QList<QMap<QString, double>> applied;
    Server serverState = Server::found;
    QSet<QString> playing;
    int looks = 0;
};

} // namespace zenspan
