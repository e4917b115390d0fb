/*
 * Carries out launches, window requests and process queries by passing them to the platform
 * workspace. The calls that open something first look up the application's location, then await
 * the workspace with activation turned off, so they do not ask for the focus. They differ in how a
 * failure shows: launch, open and launchInFolder throw a LaunchError, openNewWindow logs a failed
 * result, and openApp swallows it.
 */
#include "services/SystemLaunchService.h"

#include "platform/PlatformWorkspace.h"
#include "support/Logging.h"

#include <QPointer>

namespace zenspan {

namespace {

// The bundle id comes from the caller, so launch reports the id it was asked for. It also stands
// in for an empty name.
RunningApp runningAppFrom(const RunningApplication& app, const QString& bundleID) {
    return RunningApp{app.processIdentifier, bundleID,
                      app.localizedName.isEmpty() ? bundleID : app.localizedName, app.isHidden};
}

OpenConfiguration withoutActivation() {
    OpenConfiguration configuration;
    configuration.activates = false;
    return configuration;
}

} // namespace

SystemLaunchService::SystemLaunchService(PlatformWorkspace& workspace) : m_workspace(&workspace) {}

QList<RunningApp> SystemLaunchService::runningApps() {
    const qint32 own = m_workspace->currentProcessIdentifier();
    QList<RunningApp> result;
    for (const RunningApplication& app : m_workspace->runningApplications()) {
        // Keeps regular applications that are still running, without this process itself; one
        // without a bundle id is dropped because the calls here look applications up by that id.
        if (app.activationPolicy != ActivationPolicy::Regular || app.processIdentifier == own
            || app.isTerminated || app.bundleIdentifier.isEmpty())
            continue;
        result.append(runningAppFrom(app, app.bundleIdentifier));
    }
    return result;
}

QString SystemLaunchService::applicationOf(qint32 pid) {
    // The own process and ids of 0 or below give the same empty string as a process that belongs
    // to no known application.
    if (pid <= 0 || pid == m_workspace->currentProcessIdentifier())
        return {};
    return m_workspace->applicationOfProcess(pid).value_or(QString());
}

bool SystemLaunchService::isInstalled(const QString& bundleID) {
    return m_workspace->urlForApplication(bundleID).has_value();
}

QCoro::Task<RunningApp> SystemLaunchService::launch(QString bundleID) {
    // The workspace may be destroyed while the launch is awaited; the guarded pointer then turns
    // null, which is checked before the fallback below uses it. The bundle id is taken by value so
    // that it lives in the coroutine across the wait.
    QPointer<PlatformWorkspace> workspace = m_workspace;
    const auto location = workspace->urlForApplication(bundleID);
    // Thrown inside a coroutine, the error reaches the caller when it awaits the task, not at the
    // call itself.
    if (!location)
        throw LaunchError::notInstalled(bundleID);
    const OpenResult result = co_await workspace->openApplication(*location, withoutActivation());
    if (!result.succeeded)
        throw LaunchError::launchFailed(bundleID, result.errorText);
    if (result.application)
        co_return runningAppFrom(*result.application, bundleID);
    // The desktop started it but could not name the process: report the application as the
    // desktop lists it now, or without a process id (which every process-id call ignores).
    if (workspace) {
        // The first match is taken, so with several instances running it may be a different one
        // from the one just started.
        for (const RunningApplication& app : workspace->runningApplications())
            if (app.bundleIdentifier == bundleID && !app.isTerminated)
                co_return runningAppFrom(app, bundleID);
    }
    co_return RunningApp{0, bundleID, bundleID, false};
}

QCoro::Task<> SystemLaunchService::open(QList<QUrl> items, QString bundleID) {
    const auto location = m_workspace->urlForApplication(bundleID);
    if (!location)
        throw LaunchError::notInstalled(bundleID);
    const OpenResult result = co_await m_workspace->openURLs(items, *location, withoutActivation());
    if (!result.succeeded)
        throw LaunchError::launchFailed(bundleID);
}

QCoro::Task<> SystemLaunchService::launchInFolder(QString bundleID, QString folder, QStringList arguments) {
    const auto location = m_workspace->urlForApplication(bundleID);
    if (!location)
        throw LaunchError::notInstalled(bundleID);
    // A relative or empty folder is refused before anything is started.
    if (!folder.startsWith(u'/'))
        throw LaunchError::launchFailed(bundleID);
    OpenConfiguration configuration = withoutActivation();
    configuration.workingDirectory = folder;
    configuration.arguments = arguments;
    const OpenResult result = co_await m_workspace->openApplication(*location, configuration);
    if (!result.succeeded)
        throw LaunchError::launchFailed(bundleID);
}

QCoro::Task<> SystemLaunchService::openApp(QString bundleID) {
    const auto location = m_workspace->urlForApplication(bundleID);
    if (!location)
        co_return;
    // A failure is of no consequence to the caller, which looks for the windows itself.
    try {
        // The catch covers errors thrown by the call, and the returned result is not looked at, so
        // neither kind of failure reaches the caller.
        co_await m_workspace->openApplication(*location, withoutActivation());
    } catch (...) {
    }
}

QCoro::Task<> SystemLaunchService::openNewWindow(QString bundleID) {
    const auto location = m_workspace->urlForApplication(bundleID);
    if (!location)
        co_return;
    OpenConfiguration configuration = withoutActivation();
    configuration.newWindow = true;
    const OpenResult result = co_await m_workspace->openApplication(*location, configuration);
    // The task still ends normally after a failed result, so a caller cannot tell from it that no
    // window was opened.
    if (!result.succeeded)
        qCWarning(lcServices) << "Could not open a new window of" << bundleID;
}

std::optional<int> SystemLaunchService::exitStatus(qint32 pid) {
    // Ids of 0 or below, such as the 0 launch reports for an unnamed process, get no status
    // without asking the workspace.
    return pid > 0 ? m_workspace->exitStatus(pid) : std::nullopt;
}

void SystemLaunchService::activate(qint32 pid) {
    // The activation itself does nothing for a process that does not run. (Asking first whether
    // it runs reads the windows anew, and right after raises, that waits for the window manager
    // to carry them out.)
    m_workspace->activate(pid);
}

void SystemLaunchService::unhide(qint32 pid) {
    // A process the workspace does not know as a running application is left alone; hide keeps to
    // the same rule.
    if (m_workspace->runningApplication(pid))
        m_workspace->unhide(pid);
}

void SystemLaunchService::hide(qint32 pid) {
    if (m_workspace->runningApplication(pid))
        m_workspace->hide(pid);
}

} // namespace zenspan
