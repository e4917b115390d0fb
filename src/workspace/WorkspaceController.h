#pragma once

#include "services/WindowIdentity.h"
#include "model/DisplayInfo.h"
#include "model/Hotkey.h"
#include "model/WindowLayout.h"
#include "workspace/ReportPresentation.h"
#include "restore/RestoreStep.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace zenspan {

class AppDependencies;
class AppState;
class CaptureCoordinator;
class Clock;
class ModelContext;
class RestoreCoordinator;
class WindowEntry;
class Workspace;

// The single front door for every operation that moves, opens, raises or hides other
// applications' windows, and the busy lock that all window work respects (switches, restores,
// the snapshot by hand; capture and Auto Save read it). Also keeps, per workspace, the live
// windows known to lie outside it. One instance for the life of the process; GUI thread only.
//
// Observable: each property's signal fires only when its value really changes.
class WorkspaceController : public QObject {
    Q_OBJECT
public:
    // Refreshes a workspace's window pictures with the connected displays, in `context` (the
    // context the workspace belongs to). Installed by the owner of the window pictures; the
    // controller calls it after recording a capture's left-out windows, and the snapshot by hand
    // after a successful capture.
    using PictureRefresh = std::function<QCoro::Task<void>(QPointer<Workspace> workspace, AppState& appState,
                                                           QList<DisplayInfo> displays, ModelContext& context)>;

    // `clock` gives the times at which operations end.
    WorkspaceController(AppDependencies& dependencies, AppState& appState, Clock& clock,
                        QObject* parent = nullptr);
    ~WorkspaceController() override;

    AppDependencies& dependencies() const { return m_dependencies; }
    AppState& appState() const { return m_appState; }
    Clock& clock() const { return m_clock; }

    // --- the busy lock ---
    // True while busyWorkspaceID is set, whatever workspace it names.
    bool isBusy() const { return m_busyWorkspaceID.has_value(); }
    // The workspace whose window work runs now; none when idle. Setting none releases the lock.
    const std::optional<QUuid>& busyWorkspaceID() const { return m_busyWorkspaceID; }
    void setBusyWorkspaceID(const std::optional<QUuid>& id);
    // Sets busyWorkspaceID to the workspace's id, then progressWorkspaceName to its name.
    // Leaves progress alone.
    void markBusy(const Workspace& workspace);
    // The common ending of every operation that held the lock: busyWorkspaceID, progress and
    // progressWorkspaceName to none, in this order, then restoreEndedAt to the clock's now.
    void endBusy();

    // The latest step of the running restore; none when idle.
    const std::optional<RestoreStep>& progress() const { return m_progress; }
    void setProgress(const std::optional<RestoreStep>& step);
    // The name shown with the busy state.
    const std::optional<QString>& progressWorkspaceName() const { return m_progressWorkspaceName; }
    void setProgressWorkspaceName(const std::optional<QString>& name);
    // When the last operation that held the lock ended; none before the first.
    const std::optional<QDateTime>& restoreEndedAt() const { return m_restoreEndedAt; }
    void setRestoreEndedAt(const std::optional<QDateTime>& date);
    // A message the main window shows in an alert while set; the alert clears it.
    const std::optional<QString>& alertMessage() const { return m_alertMessage; }
    void setAlertMessage(const std::optional<QString>& message);

    // --- capture ---
    // Reads the Accessibility trust anew, then makes a fresh capture coordinator over the
    // current services (reserved shortcuts read on each call).
    std::shared_ptr<CaptureCoordinator> makeCaptureCoordinator();
    // How a proposed hot key is tried against the desktop (the hot-key service's check); none
    // until the hot keys are wired: every key counts as free.
    void setHotkeyAvailable(std::function<bool(const Hotkey& hotkey)> available) {
        m_hotkeyAvailable = std::move(available);
    }

    // --- windows outside each workspace (memory only) ---
    const QHash<QUuid, WindowIdentitySet>& outsideWindows() const { return m_outsideWindows; }
    // The recorded set for the workspace; when none is recorded yet, computes it with a fresh
    // coordinator and records it. A recorded empty set is returned as it is. Empty for a null
    // workspace.
    QCoro::Task<WindowIdentitySet> outsideWindows(Workspace* workspace);
    // The saved windows the last switch to that workspace skipped because no window was found
    // or their application did not run (as saved then). Auto Save keeps them saved.
    QList<WindowLayout> skippedByLastSwitch(const QUuid& workspaceID) const {
        return m_skippedByLastSwitch.value(workspaceID);
    }
    // The saved windows of the last switch to the workspace that are still waited for: their
    // application runs but had not shown them when the switch ended. For up to two minutes after
    // the switch (while the workspace stays active) a window the application shows then is
    // placed on one of them; empty once the wait has ended. Auto Save keeps them saved.
    QList<WindowLayout> lateWindowsWaiting(const QUuid& workspaceID) const;
    // One look for the windows waited for after the last switch to the workspace: each window of
    // their applications that showed up since the last look is placed on a waiting saved window
    // at once. Returns the saved windows placed so, each with the live window that now stands
    // for it; nothing while no wait runs for the workspace. For callers that hold the busy lock
    // or know that no operation runs (the wait itself looks only while the controller is idle).
    QList<std::pair<WindowLayout, WindowIdentity>> placeLateWindows(const QUuid& workspaceID);
    // While the returned hold lives, the wait itself takes no look: a capture that reads the
    // windows and then asks placeLateWindows() sees each late window placed by its own look,
    // never by one that ran while it read (which it would save where it read it).
    std::shared_ptr<void> holdLateWindowLooks();
    // A capture rewrote saved windows of the workspace from the live windows given with them:
    // each of those windows now stands for its rewritten saved window at the next switch.
    // Earlier pairings of other live windows stay.
    void carryPairings(const QUuid& workspaceID, const QList<std::pair<WindowLayout, WindowIdentity>>& written);
    // Records `identities` for the workspace (replacing any earlier set), then starts a task
    // that refreshes the workspace's pictures when it still belongs to a context. The caller
    // does not wait for it.
    void setOutsideWindows(const WindowIdentitySet& identities, Workspace* workspace);
    // Computes the workspace's outside windows anew and records them (after the layout editor
    // removed an application). No busy check.
    QCoro::Task<void> refreshOutsideWindows(Workspace* workspace);

    // The window-picture refresh (see PictureRefresh); none installed means no refresh.
    const PictureRefresh& pictureRefresh() const { return m_pictureRefresh; }
    void setPictureRefresh(PictureRefresh refresh);
    // Refreshes the workspace's pictures through the installed refresh, with the displays the
    // display service lists now, when the workspace still belongs to a context. Returns when
    // the refresh has finished.
    QCoro::Task<void> refreshPictures(QPointer<Workspace> workspace);

    // --- restore operations (the restore pipeline) ---
    // Each one checks the busy lock and marks itself busy without a suspension in between (a
    // request that finds the controller busy is dropped, never queued), runs a fresh restore
    // coordinator and ends with endBusy(). A workspace deleted while the operation waits is
    // no longer touched; a controller destroyed meanwhile is never touched again.

    // The Switch: restores the workspace through a switch coordinator (which also hides the
    // other applications), brings Zenspan back to the front when it was active, applies the
    // workspace's volumes, records its outside windows, makes it the active workspace and
    // presents the report when a window was skipped or failed or an application had a problem.
    QCoro::Task<void> switchTo(Workspace* workspace);
    // The Turn Off: when idle and a workspace is active, returns every application to full
    // volume and clears the active workspace. Moves no window.
    void turnOff();
    // Carries an edited window's content (`edited`) to the live window that stands for its
    // saved form before the edit (`savedBefore`): browser tabs are replaced in place; other
    // content closes that window and opens it again from `edited`. A live window paired with
    // the saved window only by its place in the list (no equal document, equal title or
    // similar title) is left open: it may be an unrelated window holding the user's work.
    QCoro::Task<void> restoreWindow(WindowLayout edited, WindowLayout savedBefore, Workspace* workspace);
    // Puts back the given saved windows (those of a display that came back), raising them.
    // Nothing happens for an empty list.
    QCoro::Task<void> restoreWindows(QList<WindowEntry*> windows, Workspace* workspace);
    // Applies layout edits of the windows at `indices` (positions among the saved windows by
    // order; invalid ones are dropped), without raising.
    QCoro::Task<void> applyLayoutActivating(QList<int> indices, Workspace* workspace);
    // Applies layout edits of the windows at `indices`, raising them, without activating any
    // application. The report is dropped.
    QCoro::Task<void> applyLayout(QList<int> indices, Workspace* workspace);
    // Whether an application of the windows at `indices` is hidden or shows a minimized window
    // (native tabs included), so that applying the layout has to bring it forward.
    bool needsActivation(const QList<int>& indices, const Workspace& workspace);

    // A new window entry (attached to no workspace) from a snapshot's window at `position`:
    // the layout's fields, order = position, the picture at that position when the list
    // reaches it, and the sync identity at that position (none when the list does not reach
    // it).
    static std::unique_ptr<WindowEntry> copySnapshotWindow(const WindowLayout& layout, int position,
                                                           const QList<std::optional<QByteArray>>& pictures,
                                                           const QList<std::optional<QUuid>>& identities);

    // Reads the Accessibility trust anew and makes a restore coordinator over the current
    // services. With a workspace its other-window options apply; without one nothing is
    // closed or minimized. Progress goes to progress() while the controller exists.
    // `workspaceDisplays`: see RestoreCoordinator::Settings.
    std::shared_ptr<RestoreCoordinator> makeRestoreCoordinator(const Workspace* workspace, bool raisesWindows,
                                                               bool activatesFrontApp,
                                                               QHash<int, WindowIdentity> pairedWindows = {},
                                                               WindowIdentitySet takenWindows = {},
                                                               QList<DisplayRef> workspaceDisplays = {});

    // The report the main window shows as a sheet while set; the sheet clears it.
    const std::optional<ReportPresentation>& presentedReport() const { return m_presentedReport; }
    void setPresentedReport(const std::optional<ReportPresentation>& presentation);

    // Whether Zenspan is the active application, and how it brings itself back to the front.
    // By default isAppInFront() and bringAppToFront(); tests replace them.
    using ActiveCheck = std::function<bool()>;
    using FrontAction = std::function<void()>;
    void setAppActivation(ActiveCheck isAppActive, FrontAction bringToFront);
    // Through the installed check and action: whether Zenspan is active now, and bringing it
    // back to the front (after a layout edit that had to activate another application).
    bool appIsActive() const { return m_isAppActive(); }
    void bringBackToFront() const { m_bringToFront(); }

signals:
    void busyWorkspaceIDChanged();
    // isBusy() turned true or false.
    void busyChanged();
    void progressChanged();
    void progressWorkspaceNameChanged();
    void restoreEndedAtChanged();
    void alertMessageChanged();
    void presentedReportChanged();
    // The set recorded for `workspaceID` was replaced.
    void outsideWindowsChanged(const QUuid& workspaceID);

private:
    // The windows a switch left waiting for (see lateWindowsWaiting): the switch's restore, the
    // report it presented (while that is still shown, it follows the late windows) and its
    // saved windows.
    struct LateWatch {
        std::shared_ptr<RestoreCoordinator> restore;
        std::optional<QUuid> presentation;
        QList<WindowLayout> saved;
    };
    // After a switch: looks for the waited-for windows every poll until all are placed or
    // lateWindowLimit of the clock has passed since the switch ended; skips the looks while
    // another operation holds the busy lock, and ends when the workspace is no longer the
    // active one or a later switch to it replaced this wait.
    static QCoro::Task<void> watchLateWindows(QPointer<WorkspaceController> self,
                                              std::shared_ptr<RestoreCoordinator> restore, QUuid workspaceID);
    // Keeps the skipped windows, the pairings and the presented report up to date after a
    // late window was placed (or failed to be).
    void lateWindowPlaced(const QUuid& workspaceID, const LateWatch& watch, int position,
                          const WindowRestoreOutcome& outcome, const WindowIdentity& window);
    // Records the pairings of `restore` over the saved windows `saved` of the workspace.
    void recordPairings(const QUuid& workspaceID, const QList<WindowLayout>& saved, const RestoreCoordinator& restore);

    AppDependencies& m_dependencies;
    AppState& m_appState;
    Clock& m_clock;
    std::optional<QUuid> m_busyWorkspaceID;
    std::optional<QString> m_alertMessage;
    std::function<bool(const Hotkey& hotkey)> m_hotkeyAvailable;
    QHash<QUuid, WindowIdentitySet> m_outsideWindows;
    QHash<QUuid, QList<WindowLayout>> m_skippedByLastSwitch;
    QHash<QUuid, LateWatch> m_lateWatches;
    int m_lateLooksHeld = 0;
    // Per workspace: its saved windows (as they were when placed) and the live window each
    // switch put there, so that the next switch puts the same window there again.
    QHash<QUuid, QList<std::pair<WindowLayout, WindowIdentity>>> m_pairings;
    std::optional<RestoreStep> m_progress;
    std::optional<QString> m_progressWorkspaceName;
    std::optional<QDateTime> m_restoreEndedAt;
    PictureRefresh m_pictureRefresh;
    std::optional<ReportPresentation> m_presentedReport;
    ActiveCheck m_isAppActive;
    FrontAction m_bringToFront;

    // The layouts of the saved windows at `indices` (by order; invalid indices dropped).
    static QList<WindowLayout> layoutsAt(const QList<int>& indices, const Workspace& workspace);
    // For a restore of some of the workspace's saved windows (`chosen`, entries of it): the
    // live window each of them had from the last switch or capture, by its place in the
    // restore's list, and the live windows that stand for its other saved windows (theirs
    // from the last switch or capture, else the one the matcher gives them among the windows of
    // their applications), which the restore leaves alone.
    struct PartialPairs {
        QHash<int, WindowIdentity> paired;
        WindowIdentitySet taken;
    };
    PartialPairs pairsForSome(const QList<const WindowEntry*>& chosen, const Workspace& workspace);
    // A restore coordinator for the saved windows `chosen` of the workspace alone (nothing
    // closed or minimized), with their pairings and the other saved windows' live windows.
    std::shared_ptr<RestoreCoordinator> makePartialRestoreCoordinator(const QList<const WindowEntry*>& chosen,
                                                                      const Workspace& workspace,
                                                                      bool raisesWindows, bool activatesFrontApp);
    QCoro::Task<void> applyLayoutEdits(QList<int> indices, Workspace* workspace, bool activating);
    // Sets the per-application volumes through the volume service, when there is one.
    void applyVolumes(const QMap<QString, double>& volumes);
};

} // namespace zenspan
