#pragma once

#include "restore/RestoreInput.h"
#include "restore/RestoreReport.h"
#include "services/LaunchService.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace zenspan {

class RestoreCoordinator;

// Turns a restore into a switch: runs the restore, then hides every visible application that
// belongs neither to the workspace's applications nor to its saved windows, so that only the
// workspace remains on screen. Zenspan itself is never hidden. Made for one switch and dropped
// with it; GUI thread only.
class SwitchCoordinator {
public:
    struct Result {
        RestoreReport report;
        // The applications asked to hide, in the order they were asked.
        QList<RunningApp> hidden;
    };

    // `restore` is already configured for the workspace; `launch` lists and hides the running
    // applications.
    SwitchCoordinator(std::shared_ptr<RestoreCoordinator> restore, std::shared_ptr<LaunchService> launch);

    const std::shared_ptr<RestoreCoordinator>& restore() const { return m_restore; }
    const std::shared_ptr<LaunchService>& launch() const { return m_launch; }

    // Runs the restore on the workspace's applications and saved windows, then hides the other
    // applications (an application that quit meanwhile is passed over).
    QCoro::Task<Result> run(RestoreInput input);

    // The applications of `running`, in order, that are visible and neither in `keeping` nor
    // Zenspan itself (in neverHidden(), or the process `ownPid`); each with its hidden flag
    // false.
    static QList<RunningApp> appsToHide(const QList<RunningApp>& running, const QSet<QString>& keeping,
                                        qint32 ownPid);

    // Bundle identifiers never hidden by a switch: Zenspan's own.
    static const QSet<QString>& neverHidden();

private:
    std::shared_ptr<RestoreCoordinator> m_restore;
    std::shared_ptr<LaunchService> m_launch;
};

} // namespace zenspan
