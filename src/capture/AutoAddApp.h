#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

namespace zenspan {

class Workspace;

// Lets an application the user launches join the active workspace (as one more launch
// profile, without content), so that the next switch launches it too. The workspace opts in
// with addsLaunchedApps, which counts only while its Auto Save is on. Main thread only.
class AutoAddApp {
public:
    AutoAddApp() = delete;

    // One launch as Auto Save heard of it.
    struct Launch {
        QString bundleID;
        // The launched process, and Zenspan's own process (0 when unknown).
        qint32 pid = 0;
        qint32 ownPid = 0;
        // An ordinary application (not a tray agent or a background process).
        bool isRegularApp = false;
        // The controller's busy state is held (a switch or another window operation runs).
        bool isRestoring = false;
        // When the last operation that held the busy state ended.
        std::optional<QDateTime> restoreEndedAt;
        QDateTime now;
    };

    // Zenspan's own identifier (its desktop-entry id); it never joins a workspace.
    static const QString ownBundleID;
    // System tools that never join a workspace, compared as exact text.
    static const QSet<QString>& excludedBundleIDs();

    // Whether the launch joins `workspace`: Auto Save and adding on, a regular application
    // that is neither Zenspan (by identifier or process) nor an excluded tool, no switch running or ended less than 5 s
    // ago, and not yet one of the workspace's applications. Reads only.
    static bool shouldAdd(const Launch& launch, const Workspace& workspace);

    // Appends a launch profile for `bundleID` named `name` after the workspace's others,
    // unless one for it exists. Does not save and does not touch updatedAt.
    static void add(const QString& bundleID, const QString& name, Workspace& workspace);
};

} // namespace zenspan
