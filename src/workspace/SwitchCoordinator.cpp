#include "workspace/SwitchCoordinator.h"

#include "capture/AutoAddApp.h"
#include "restore/RestoreCoordinator.h"
#include "services/OwnApplication.h"
#include "support/Logging.h"

#include <QCoreApplication>
#include <QHash>

namespace zenspan {

namespace {

// The applications of `asked` that still run and show a window once the window manager has had
// a few moments to hide them (a tiling window manager keeps every window in view).
QCoro::Task<QList<RunningApp>> stillInView(const RestoreCoordinator& restore, LaunchService& launch,
                                           QList<RunningApp> asked) {
    for (int look = 0; look < RestoreCoordinator::kOutcomeLooks && !asked.isEmpty(); ++look) {
        if (look > 0)
            co_await restore.sleep(RestoreCoordinator::kBetweenOutcomeLooks);
        QHash<qint32, bool> hiddenByPid;
        for (const RunningApp& app : launch.runningApps())
            hiddenByPid.insert(app.pid, app.isHidden);
        QList<RunningApp> visible;
        for (const RunningApp& app : asked) {
            const auto now = hiddenByPid.constFind(app.pid);
            if (now != hiddenByPid.cend() && !now.value())
                visible.append(app);
        }
        asked = visible;
    }
    co_return asked;
}

} // namespace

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
    for (const RunningApp& app : co_await stillInView(*restore, *launch, result.hidden)) {
        qCWarning(lcRestore) << app.bundleID << "is still in view after it was asked to hide";
        result.report.apps.append({app.bundleID, app.name, AppLaunchOutcome::notHidden, {}});
    }
    co_return result;
}

} // namespace zenspan
