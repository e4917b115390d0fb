/*
 * Decides whether an application that was just launched joins a workspace, and appends it when
 * told to. The decision only reads and stops at the first test that fails; the change is a
 * separate step, so the caller connects the two.
 */
#include "capture/AutoAddApp.h"

#include "capture/AutoSavePolicy.h"
#include "services/OwnApplication.h"
#include "model/Workspace.h"
#include "platform/linux/KnownApplications.h"


namespace zenspan {

// The desktop-entry id the application object gives itself (setDesktopFileName).
const QString AutoAddApp::ownBundleID = zenspan::ownBundleID();

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QSet<QString>& AutoAddApp::excludedBundleIDs() {
    static const QSet<QString> ids{
        QStringLiteral("com.apple.systempreferences"),
        QStringLiteral("com.apple.finder"),
        QStringLiteral("com.apple.ActivityMonitor"),
        QStringLiteral("com.apple.Console"),
        QStringLiteral("com.apple.DiskUtility"),
        QStringLiteral("com.apple.keychainaccess"),
        QStringLiteral("com.apple.SystemProfiler"),
        QStringLiteral("com.apple.installer"),
        QStringLiteral("com.apple.archiveutility"),
        QStringLiteral("com.apple.screenshot.launcher"),
        QStringLiteral("com.apple.AppStore"),
        QStringLiteral("com.apple.Passwords"),
        QStringLiteral("com.apple.BluetoothFileExchange"),
        QStringLiteral("com.apple.print.PrintCenter"),
        QStringLiteral("com.apple.ScriptEditor2"),
        QStringLiteral("com.apple.Automator"),
        QStringLiteral("com.apple.AirPortBaseStationAgent"),
    };
    return ids;
}

// The grace test looks at whether a value is present, not at its size: a restore that ended 3 s
// ago leaves 2 s and turns the launch down, while one that ended exactly 5 s ago leaves nothing
// and lets it through.
bool AutoAddApp::shouldAdd(const Launch& launch, const Workspace& workspace) {
    if (!workspace.autoSaveEnabled() || !workspace.addsLaunchedApps() || !launch.isRegularApp)
        return false;
    if (isOwnApplication(launch.bundleID, launch.pid, launch.ownPid) || excludedBundleIDs().contains(launch.bundleID)
        || KnownApplications::isSystemTool(launch.bundleID))
        return false;
    // Whatever a switch launches (or launched moments ago) is not the user's doing.
    if (AutoSavePolicy::restoreGrace(launch.isRestoring, launch.restoreEndedAt, launch.now))
        return false;
    return !workspace.appBundleIDs().contains(launch.bundleID);
}

// Repeats none of the tests in shouldAdd(), so ask that first.
void AutoAddApp::add(const QString& bundleID, const QString& name, Workspace& workspace) {
    workspace.appendLaunchProfile(bundleID, name);
}

} // namespace zenspan
