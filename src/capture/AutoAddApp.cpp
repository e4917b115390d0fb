#include "capture/AutoAddApp.h"

#include "capture/AutoSavePolicy.h"
#include "services/OwnApplication.h"
#include "model/LaunchProfile.h"
#include "model/Workspace.h"
#include "platform/linux/KnownApplications.h"

#include <algorithm>
#include <limits>

namespace zenspan {

// The desktop-entry id the application object gives itself (setDesktopFileName).
const QString AutoAddApp::ownBundleID = zenspan::ownBundleID();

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

bool AutoAddApp::shouldAdd(const Launch& launch, const Workspace& workspace) {
    if (!workspace.autoSaveEnabled() || !workspace.addsLaunchedApps() || !launch.isRegularApp)
        return false;
    if (launch.bundleID == ownBundleID || excludedBundleIDs().contains(launch.bundleID)
        || KnownApplications::isSystemTool(launch.bundleID))
        return false;
    // Whatever a switch launches (or launched moments ago) is not the user's doing.
    if (AutoSavePolicy::restoreGrace(launch.isRestoring, launch.restoreEndedAt, launch.now))
        return false;
    return !workspace.appBundleIDs().contains(launch.bundleID);
}

void AutoAddApp::add(const QString& bundleID, const QString& name, Workspace& workspace) {
    const QList<LaunchProfile*>& profiles = workspace.launchProfiles();
    if (std::any_of(profiles.begin(), profiles.end(),
                    [&](const LaunchProfile* p) { return p->bundleID() == bundleID; }))
        return;
    qint64 order = 0;
    if (!profiles.isEmpty()) {
        const auto last = std::max_element(profiles.begin(), profiles.end(), [](const LaunchProfile* a, const LaunchProfile* b) {
            return a->order() < b->order();
        });
        // A stored order at the very top of the range must not wrap round to the front.
        order = (*last)->order() == std::numeric_limits<qint64>::max() ? (*last)->order() : (*last)->order() + 1;
    }
    workspace.addLaunchProfile(new LaunchProfile(bundleID, name, order));
}

} // namespace zenspan
