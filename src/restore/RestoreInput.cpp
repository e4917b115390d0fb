#include "restore/RestoreInput.h"

#include "model/LaunchProfile.h"
#include "model/SavedContentCounts.h"
#include "model/SavedStateOption.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "services/OwnApplication.h"

#include <QHashFunctions>
#include <QSet>

namespace zenspan {

size_t qHash(const RestoreApp& app, size_t seed) noexcept {
    return qHashMulti(seed, app.bundleID, app.name, app.profile);
}

QList<WindowLayout> switchedLayouts(const Workspace& workspace) {
    // Zenspan is running already: its own entries are neither launched nor placed.
    const QString ownProgram = ownProgramName();
    const QList<WindowEntry*> entries = workspace.windowsInOrder();
    QList<WindowLayout> layouts;
    layouts.reserve(entries.size());
    for (const WindowEntry* entry : entries) {
        WindowLayout layout = entry->layout();
        if (!isOwnSavedApplication(layout.bundleID, ownProgram))
            layouts.append(std::move(layout));
    }
    return layouts;
}

RestoreInput restoreInput(const Workspace& workspace) {
    const QSet<SavedStateOption> disabled = workspace.disabledStateOptions();
    const QStringList contentOffList = workspace.contentOffBundleIDs();
    const QSet<QString> contentOff(contentOffList.cbegin(), contentOffList.cend());

    // Saved windows by order (stable), without the content the workspace does not restore.
    QList<WindowLayout> windows = SavedStateOption::filterState(switchedLayouts(workspace), disabled, contentOff);

    // Terminal commands go onto the saved terminal window that starts in the profile's folder.
    const QList<LaunchProfile*> profiles = workspace.launchProfilesInOrder();
    for (const LaunchProfile* profile : profiles)
        windows = LaunchProfileContent(*profile).applyingCommand(windows, profile->bundleID()).first;

    QList<RestoreApp> apps;
    QSet<QString> listed;
    for (const LaunchProfile* profile : profiles) {
        if (listed.contains(profile->bundleID()) || isOwnSavedApplication(profile->bundleID()))
            continue;
        listed.insert(profile->bundleID());
        // A profile only runs when the application's saved windows bring back nothing of their
        // own: otherwise it would open a second window of the same content.
        const SavedContentCounts counts(windows, profile->bundleID());
        const bool layoutOnly = counts.windows == 0 || counts.windows == counts.layoutOnly;
        apps.append(RestoreApp{profile->bundleID(), profile->appName(),
                               layoutOnly ? LaunchProfileContent(*profile) : LaunchProfileContent()});
    }
    for (const WindowLayout& window : windows) {
        if (listed.contains(window.bundleID))
            continue;
        listed.insert(window.bundleID);
        apps.append(RestoreApp{window.bundleID, window.appName, LaunchProfileContent()});
    }
    return RestoreInput{apps, windows};
}

} // namespace zenspan
