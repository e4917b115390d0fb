#include "workspace/SwitchCoordinator.h"

#include "capture/AutoAddApp.h"
#include "restore/RestoreCoordinator.h"
#include "services/OwnApplication.h"
#include "support/Logging.h"

#include <QCoreApplication>

namespace zenspan {

SwitchCoordinator::SwitchCoordinator(std::shared_ptr<RestoreCoordinator> restore,
                                     std::shared_ptr<LaunchService> launch)
    : m_restore(std::move(restore)), m_launch(std::move(launch)) {
    Q_ASSERT(m_restore && m_launch);
}

const QSet<QString>& SwitchCoordinator::neverHidden() {
    static const QSet<QString> ids{AutoAddApp::ownBundleID};
    return ids;
}

QList<RunningApp> SwitchCoordinator::appsToHide(const QList<RunningApp>& running, const QSet<QString>& keeping,
                                                qint32 ownPid) {
    QList<RunningApp> chosen;
    for (const RunningApp& app : running) {
        if (app.isHidden || keeping.contains(app.bundleID) || neverHidden().contains(app.bundleID)
            || isOwnApplication(app.bundleID, app.pid, ownPid))
            continue;
        RunningApp hide = app;
        hide.isHidden = false;
        chosen.append(hide);
    }
    return chosen;
}

QCoro::Task<SwitchCoordinator::Result> SwitchCoordinator::run(RestoreInput input) {
    // The members are copied into the frame: the coordinator object may be dropped by its
    // owner while the restore waits, the services must not.
    const std::shared_ptr<RestoreCoordinator> restore = m_restore;
    const std::shared_ptr<LaunchService> launch = m_launch;

    Result result;
    result.report = co_await restore->restore(input.apps, input.windows);

    // Listed only now, so that an application the restore launched is running and, belonging
    // to the input, stays visible.
    QSet<QString> keeping;
    for (const RestoreApp& app : input.apps)
        keeping.insert(app.bundleID);
    for (const WindowLayout& window : input.windows)
        keeping.insert(window.bundleID);

    result.hidden = appsToHide(launch->runningApps(), keeping, qint32(QCoreApplication::applicationPid()));
    for (const RunningApp& app : result.hidden) {
        qCDebug(lcRestore) << "Hiding" << app.bundleID << "process" << app.pid;
        // Does nothing when the process has gone since it was listed.
        launch->hide(app.pid);
    }
    co_return result;
}

} // namespace zenspan
