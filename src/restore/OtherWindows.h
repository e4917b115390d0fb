#pragma once

#include "model/WindowLayout.h"
#include "restore/NativeTabs.h"
#include "restore/RestoreCoordinator.h"
#include "restore/RestoreReport.h"
#include "services/LiveWindow.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace zenspan {

// The last step of a switch: closes or minimizes the restored applications' windows that match
// no saved window, and closes the windows of the applications outside the workspace, as the
// coordinator's closeOtherWindows, minimizeOtherWindows, keepingOtherWindowsOf and
// closeOtherApps say. Works for one restore over its coordinator's services; a coordinator
// built without a workspace has every option off, so nothing happens.
class OtherWindows {
public:
    // `applicationElement` finds an application's menu bar for moving tabs out (see
    // TabSplitter); without it tabs stay in their groups.
    explicit OtherWindows(const RestoreCoordinator& coordinator,
                          TabSplitter::ApplicationElement applicationElement = {});

    // Applications whose windows are never closed as windows of other applications: Zenspan
    // itself and the file manager.
    static const QSet<QString>& alwaysSpared();
    // Zenspan itself, or any file manager of this desktop (the default handler of folders and
    // the common ones).
    static bool isSpared(const QString& bundleID);

    // Closes (closeOtherWindows, which wins) or minimizes (minimizeOtherWindows; windows
    // already minimized or in full screen are left) the restored applications' unmatched
    // windows, then, with closeOtherApps, the other applications' windows. Sets the report's
    // closedWindowCount (both kinds added up) and minimizedWindowCount (the windows that did go
    // out of view); an application with a window still in view after it was minimized gets a
    // notMinimized entry in the report's apps.
    QCoro::Task<void> handleOtherWindows(const QList<WindowLayout>& windows, const LiveByApp& liveByApp,
                                         const WindowMatches& matches, const QList<RestoreApp>& plan,
                                         RestoreReport& report) const;

    // The restored applications' live windows that match no saved window (applications in
    // keepingOtherWindowsOf, and those of the plan without saved windows, are not restored
    // here). Unmatched tabs that share a group with a matched window are first moved into
    // windows of their own (the matched windows of those applications are then put back on
    // their frames) and returned as those new windows, found by title.
    QCoro::Task<QList<LiveWindow>> closeOtherWindowsOfRestoredApps(const QList<WindowLayout>& windows,
                                                                   const LiveByApp& liveByApp,
                                                                   const WindowMatches& matches) const;

    // Closes the windows of every application outside `planBundleIDs`, `keeping` and
    // alwaysSpared(), process by process, in passes (at most 50 per process) while windows
    // remain and a pass makes progress. Full-screen windows are never pressed. Returns how many
    // of the windows found at the start went away.
    QCoro::Task<int> closeOtherAppsWindows(QSet<QString> planBundleIDs, QSet<QString> keeping) const;

    // The windows of one application to press close on in one pass, in list order: every
    // window that is not a tab, and one tab per tab group (its selected tab, else its first).
    static QList<LiveWindow> windowsToClose(const QList<LiveWindow>& windows);

    // The process's windows now (tabs included), without those of `keeping` and of the spared
    // applications; empty when the process no longer shows windows. `bundleID` and `appName`
    // name the application the process was listed as.
    QList<LiveWindow> remainingWindows(qint32 pid, const QString& bundleID, const QString& appName,
                                       const QSet<QString>& keeping) const;

    // Puts the matched windows of `pids` back on their saved frames (when more than 2 points
    // away), finding each again by identity, else by its saved title among windows whose
    // title is not one of `splitTitles`. Full-screen windows are left alone.
    void placeMatchedWindowsAgain(const QList<WindowLayout>& windows, const WindowMatches& matches,
                                  const QSet<qint32>& pids, const QStringList& splitTitles) const;

    // The most passes over one process's windows.
    static constexpr int maxPasses = 50;

private:
    // Closes one window through its close button; false when it has no element or the press
    // failed.
    bool close(const LiveWindow& window) const;
    // Minimizes one window; false when it has no element or the write failed.
    bool minimize(const LiveWindow& window) const;
    // The windows of `minimized` that still show, unminimized, after a few looks a short time
    // apart (a window manager may ignore the request).
    QCoro::Task<QList<LiveWindow>> stillInView(QList<LiveWindow> minimized) const;
    // The windows of one process, tabs included (empty when it shows none).
    QList<LiveWindow> windowsOfProcess(qint32 pid, const QString& bundleID, const QString& appName) const;

    const RestoreCoordinator& m_coordinator;
    TabSplitter m_splitter;
};

} // namespace zenspan
