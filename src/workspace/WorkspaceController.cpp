/*
 * Carries out switches, partial restores and layout edits of workspaces, one at a time, by feeding
 * saved window layouts into a freshly built restore coordinator and keeping what comes back. An
 * operation takes the busy lock before its first suspension, reads what it needs from the
 * workspace, awaits the work, checks through a weak pointer that the controller still exists, and
 * only then touches members and releases the lock. Three per-workspace maps link one operation to
 * the next: the pairings of saved layouts with live windows, the windows known to lie outside, and
 * the waits for late windows. After a switch, a detached task polls for windows that applications
 * show late and updates those maps and the shown report.
 */
#include "workspace/WorkspaceController.h"

#include "capture/CaptureCoordinator.h"
#include "capture/SystemShortcut.h"
#include "model/AppState.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "restore/RestoreCoordinator.h"
#include "restore/RestoreInput.h"
#include "workspace/SwitchCoordinator.h"
#include "services/WindowMatcher.h"
#include "services/AppDependencies.h"
#include "services/AppVolumeService.h"
#include "services/BringAppToFront.h"
#include "services/BrowserStateProvider.h"
#include "services/DisplayService.h"
#include "services/LaunchService.h"
#include "services/WindowService.h"
#include "support/AssignChanged.h"
#include "support/Clock.h"
#include "support/Coroutines.h"

#include <algorithm>

namespace zenspan {

namespace {

// The limits every restore runs with.
constexpr Duration kLaunchTimeout = std::chrono::seconds(10);
constexpr Duration kPollInterval = std::chrono::milliseconds(250);
// Only a floor: makeRestoreCoordinator takes the larger of this and the launch timeout, so with 30
// s against 10 s the 30 s applies.
constexpr Duration kStateOpenTimeout = std::chrono::seconds(30);
// The pause between closing an edited window and opening it again.
constexpr Duration kCloseSettle = std::chrono::milliseconds(400);
// The restores outside a switch name no applications: the restore plans one per saved window.
const QList<RestoreApp> kNoApps;

// The workspace while it still exists and is not deleted from its context.
Workspace* alive(const QPointer<Workspace>& workspace) {
    // Both tests are needed: the pointer turns null only when the object is destroyed, while a
    // workspace deleted from its context can still exist as an object for some time.
    return workspace && !workspace->isDeleted() ? workspace.data() : nullptr;
}

// The workspace's current name, or the one it had when the operation started.
QString nameOf(const QPointer<Workspace>& workspace, const QString& fallback) {
    // Tests only that the object exists, not that it is undeleted, so a report about a workspace
    // deleted meanwhile still carries its latest name as long as the object can be read.
    return workspace ? workspace->name() : fallback;
}

std::shared_ptr<BrowserStateProvider> browserProvider(const QList<std::shared_ptr<AppStateProvider>>& providers) {
    // The first provider that casts wins, so the order of the list decides if several would fit.
    // The result is null when none does, and callers must test it.
    for (const auto& provider : providers) {
        if (auto browser = std::dynamic_pointer_cast<BrowserStateProvider>(provider))
            return browser;
    }
    return nullptr;
}

} // namespace

WorkspaceController::WorkspaceController(AppDependencies& dependencies, AppState& appState, Clock& clock,
                                         QObject* parent)
    : QObject(parent), m_dependencies(dependencies), m_appState(appState), m_clock(clock),
      m_isAppActive(isAppInFront), m_bringToFront(bringAppToFront) {}

WorkspaceController::~WorkspaceController() = default;

// ---------------------------------------------------------------------------------------------
// Observable state

void WorkspaceController::setBusyWorkspaceID(const std::optional<QUuid>& id) {
    if (m_busyWorkspaceID == id)
        return;
    // Read before the assignment, because isBusy() is derived from the id. Going from none to A
    // emits both signals; going from A straight to B emits only busyWorkspaceIDChanged, as the
    // lock stays held throughout.
    const bool wasBusy = isBusy();
    m_busyWorkspaceID = id;
    emit busyWorkspaceIDChanged();
    if (wasBusy != isBusy())
        emit busyChanged();
}

void WorkspaceController::markBusy(const Workspace& workspace) {
    setBusyWorkspaceID(workspace.id());
    setProgressWorkspaceName(workspace.name());
}

void WorkspaceController::endBusy() {
    // The lock goes first and the end time last, so whoever reacts to restoreEndedAtChanged finds
    // the controller idle with its progress already cleared. Code that returns early after
    // markBusy() while the controller lives must come through here, or every later operation is
    // dropped.
    setBusyWorkspaceID(std::nullopt);
    setProgress(std::nullopt);
    setProgressWorkspaceName(std::nullopt);
    setRestoreEndedAt(m_clock.now());
}

void WorkspaceController::setProgress(const std::optional<RestoreStep>& step) {
    if (assignChanged(m_progress, step))
        emit progressChanged();
}

void WorkspaceController::setProgressWorkspaceName(const std::optional<QString>& name) {
    if (assignChanged(m_progressWorkspaceName, name))
        emit progressWorkspaceNameChanged();
}

void WorkspaceController::setRestoreEndedAt(const std::optional<QDateTime>& date) {
    if (assignChanged(m_restoreEndedAt, date))
        emit restoreEndedAtChanged();
}

void WorkspaceController::setAlertMessage(const std::optional<QString>& message) {
    if (assignChanged(m_alertMessage, message))
        emit alertMessageChanged();
}

// ---------------------------------------------------------------------------------------------
// Capture

std::shared_ptr<CaptureCoordinator> WorkspaceController::makeCaptureCoordinator() {
    // The trust is handed to the coordinator as a plain value at construction, so it has to be
    // refreshed before that; a coordinator kept for later would go on with the old answer.
    m_appState.refreshAccessibilityTrust();
    const AppDependencies::Services& services = m_dependencies.services();
    auto coordinator = std::make_shared<CaptureCoordinator>(
        services.windows, services.displays, services.launch, m_appState.isAccessibilityTrusted(),
        services.stateProviders, [] { return SystemShortcut::enabledSystemShortcuts(); }, m_hotkeyAvailable);
    coordinator->setClock(m_clock);
    return coordinator;
}

// Nothing in the body suspends, so no other operation can slip in between the lookup and the
// insert, and the workspace pointer stays usable throughout. refreshOutsideWindows() is the
// variant that ignores the recorded set.
QCoro::Task<WindowIdentitySet> WorkspaceController::outsideWindows(Workspace* workspace) {
    if (!workspace)
        co_return {};
    const QUuid id = workspace->id();
    if (auto found = m_outsideWindows.constFind(id); found != m_outsideWindows.constEnd())
        co_return *found;
    const WindowIdentitySet outside = makeCaptureCoordinator()->outsideWindows(*workspace);
    m_outsideWindows.insert(id, outside);
    emit outsideWindowsChanged(id);
    co_return outside;
}

void WorkspaceController::setOutsideWindows(const WindowIdentitySet& identities, Workspace* workspace) {
    if (!workspace)
        return;
    const QUuid id = workspace->id();
    auto found = m_outsideWindows.constFind(id);
    // A first record is announced even when the set is empty, since having no record and having an
    // empty one mean different things to outsideWindows(). Recording an equal set again emits
    // nothing, but the picture refresh below starts all the same.
    if (found == m_outsideWindows.constEnd() || *found != identities) {
        m_outsideWindows.insert(id, identities);
        emit outsideWindowsChanged(id);
    }

    // Not awaited by the caller; the task holds the workspace weakly and starts only while the
    // controller exists.
    QPointer<Workspace> target(workspace);
    startMainActorTask(this, [this, target]() -> QCoro::Task<void> { co_await refreshPictures(target); });
}

QCoro::Task<void> WorkspaceController::refreshOutsideWindows(Workspace* workspace) {
    if (!workspace)
        co_return;
    const QUuid id = workspace->id();
    const WindowIdentitySet outside = makeCaptureCoordinator()->outsideWindows(*workspace);
    auto found = m_outsideWindows.constFind(id);
    // Compares before storing, so a recomputation that finds the same windows causes no signal and
    // no needless work in the listeners.
    if (found == m_outsideWindows.constEnd() || *found != outside) {
        m_outsideWindows.insert(id, outside);
        emit outsideWindowsChanged(id);
    }
    co_return;
}

void WorkspaceController::setPictureRefresh(PictureRefresh refresh) {
    m_pictureRefresh = std::move(refresh);
}

QCoro::Task<void> WorkspaceController::refreshPictures(QPointer<Workspace> workspace) {
    // The workspace and its context are tested and then dereferenced with no suspension in
    // between. After the await below neither is touched again, so the installed refresh has to
    // watch the weak pointer itself.
    if (!m_pictureRefresh || !workspace || !workspace->modelContext())
        co_return;
    const QList<DisplayInfo> displays = m_dependencies.displays().currentDisplays();
    // A copy: the installed refresh may be replaced while this one runs.
    const PictureRefresh refresh = m_pictureRefresh;
    co_await refresh(workspace, m_appState, displays, *workspace->modelContext());
}

// ---------------------------------------------------------------------------------------------
// Restore operations

void WorkspaceController::setPresentedReport(const std::optional<ReportPresentation>& presentation) {
    if (assignChanged(m_presentedReport, presentation))
        emit presentedReportChanged();
}

void WorkspaceController::setAppActivation(ActiveCheck isAppActive, FrontAction bringToFront) {
    // An empty function stands for the default. This keeps both members callable at all times: the
    // operations call them without a test, and calling an empty std::function throws.
    m_isAppActive = isAppActive ? std::move(isAppActive) : ActiveCheck(isAppInFront);
    m_bringToFront = bringToFront ? std::move(bringToFront) : FrontAction(bringAppToFront);
}

std::shared_ptr<RestoreCoordinator> WorkspaceController::makeRestoreCoordinator(const Workspace* workspace,
                                                                                bool raisesWindows,
                                                                                bool activatesFrontApp,
                                                                                QHash<int, WindowIdentity> pairedWindows,
                                                                                WindowIdentitySet takenWindows,
                                                                                QList<DisplayRef> workspaceDisplays) {
    m_appState.refreshAccessibilityTrust();
    const AppDependencies::Services& services = m_dependencies.services();
    RestoreCoordinator::Settings settings;
    settings.launch = services.launch;
    settings.windows = services.windows;
    settings.displays = services.displays;
    settings.isAccessibilityTrusted = m_appState.isAccessibilityTrusted();
    // Without a workspace these options keep the defaults of Settings. The partial restores and
    // restoreWindow() rely on that by passing null, so that putting back a few windows does not
    // close or minimize the others.
    if (workspace) {
        settings.closeOtherWindows = workspace->closeOtherWindows();
        settings.minimizeOtherWindows = workspace->minimizeOtherWindows();
        const QStringList kept = workspace->keepOtherWindowsBundleIDs();
        settings.keepingOtherWindowsOf = QSet<QString>(kept.begin(), kept.end());
        settings.closeOtherApps = workspace->closeOtherApps();
    }
    settings.raisesWindows = raisesWindows;
    settings.activatesFrontApp = activatesFrontApp;
    settings.launchTimeout = kLaunchTimeout;
    settings.pollInterval = kPollInterval;
    // Keeps the wait for opening saved state at least as long as the launch wait, even if someone
    // raises the launch limit above 30 s.
    settings.stateOpenTimeout = std::max<Duration>(kStateOpenTimeout, kLaunchTimeout);
    settings.stateProviders = services.stateProviders;
    // The coordinator keeps a bare pointer to the clock, and a late-window wait can hold the
    // coordinator after the operation has ended, so the clock has to outlive every coordinator
    // made here.
    settings.clock = &m_clock;
    settings.sleep = RestoreCoordinator::defaultSleep(m_clock);
    settings.pairedWindows = std::move(pairedWindows);
    settings.takenWindows = std::move(takenWindows);
    settings.workspaceDisplays = std::move(workspaceDisplays);
    // Holds the controller weakly: a step reported after it is gone changes nothing.
    settings.progress = [self = QPointer<WorkspaceController>(this)](const RestoreStep& step) {
        if (self)
            self->setProgress(step);
    };
    return std::make_shared<RestoreCoordinator>(std::move(settings));
}

void WorkspaceController::applyVolumes(const QMap<QString, double>& volumes) {
    // The volume service is optional; without one, volumes are silently left as they are. An empty
    // map is what turnOff() passes to undo a workspace's volumes.
    if (AppVolumeService* volume = m_dependencies.volume())
        volume->apply(volumes);
}

QCoro::Task<void> WorkspaceController::switchTo(Workspace* workspace) {
    // The check and the mark happen in one go, before any suspension.
    if (!workspace || isBusy())
        co_return;
    markBusy(*workspace);

    const QPointer<WorkspaceController> self(this);
    const QPointer<Workspace> target(workspace);
    // The id and the name are copied now because the workspace may be gone when the restore
    // returns; the id is still needed as the key of the maps, and the name as the report's
    // fallback title.
    const QUuid id = workspace->id();
    const QString nameAtStart = workspace->name();
    // Has to be read before the restore, which can itself change which application is in front.
    // The answer is used twice: to keep the restore from activating another application, and to
    // bring this one back afterwards.
    const bool wasActive = m_isAppActive();

    // When Zenspan was in front the restore activates no other application; otherwise the
    // application of the front restored window becomes the active one.
    // The restore input has one window per saved entry, in saved order.
    const QList<WindowLayout> saved = switchedLayouts(*workspace);
    // Each saved window still as it was when an earlier switch placed a window there gets that
    // window again.
    QHash<int, WindowIdentity> paired;
    // A working copy that the loop uses up; the recorded pairings stay untouched until
    // recordPairings() replaces them after the restore.
    QList<std::pair<WindowLayout, WindowIdentity>> earlier = m_pairings.value(id);
    for (int i = 0; i < saved.size(); ++i) {
        const auto found = std::find_if(earlier.begin(), earlier.end(),
                                        [&](const auto& pairing) { return pairing.first == saved[i]; });
        if (found == earlier.end())
            continue;
        paired.insert(i, found->second);
        // Each pairing is used once, which matters for equal layouts. With saved windows 0 and 1
        // identical and pairings to live windows A and B, window 0 takes A, A is removed, and
        // window 1 then finds B; without the removal both would claim A. A saved window edited
        // since no longer compares equal and gets no pairing.
        earlier.erase(found);
    }
    const std::shared_ptr<RestoreCoordinator> restore =
        makeRestoreCoordinator(workspace, true, !wasActive, std::move(paired));
    SwitchCoordinator switcher(restore, m_dependencies.sharedLaunch());
    const SwitchCoordinator::Result result = co_await switcher.run(restoreInput(*workspace));
    // Everything below uses members, so this test must directly follow the await. The switcher and
    // the restore live in the coroutine's frame and do not depend on the controller at this point.
    if (!self)
        co_return;

    QList<WindowLayout> skipped;
    // Outcome i belongs to saved window i, because the input was built in saved order; the second
    // bound guards the lookup in case the two lists differ in length. Skips for other reasons are
    // left out.
    for (int i = 0; i < result.report.windows.size() && i < saved.size(); ++i) {
        const WindowRestoreOutcome& outcome = result.report.windows[i].outcome;
        if (outcome.kind() == WindowRestoreOutcome::Kind::skipped
            && (outcome.reason() == WindowRestoreReason::windowNotFound
                || outcome.reason() == WindowRestoreReason::appNotRunning))
            skipped.append(saved[i]);
    }
    // Stored even when empty, so that a switch that placed everything clears the list left by the
    // one before.
    m_skippedByLastSwitch.insert(id, skipped);
    recordPairings(id, saved, *restore);

    // Done before the test for a deleted workspace, so the front application is put right in
    // either case.
    if (wasActive)
        m_bringToFront();
    // The workspace may have been deleted while the restore waited: then it is neither
    // recorded nor made active, but the report still reaches the user.
    if (Workspace* current = alive(target)) {
        applyVolumes(current->appVolumes());
        const WindowIdentitySet outside = makeCaptureCoordinator()->outsideWindows(*current);
        auto found = m_outsideWindows.constFind(id);
        if (found == m_outsideWindows.constEnd() || *found != outside) {
            m_outsideWindows.insert(id, outside);
            emit outsideWindowsChanged(id);
        }
        // Comes after the outside windows are recorded, so listeners to the new active workspace
        // find a current set. It must also come before the late watch starts, because
        // watchLateWindows() gives up as soon as another workspace is active.
        m_appState.setActiveWorkspaceID(id);
    }

    const RestoreReport& report = result.report;
    std::optional<QUuid> presentation;
    if (report.skippedWindowCount() > 0 || report.failedWindowCount() > 0 || report.problemAppCount() > 0) {
        setPresentedReport(ReportPresentation::make(nameOf(target, nameAtStart), report));
        // Remembered in the late watch so that lateWindowPlaced() can tell whether the report on
        // screen is still this switch's, and not one presented by a later operation.
        presentation = m_presentedReport->id;
    }
    // The lock is released before the watch begins, since the watch looks for windows only while
    // the controller is idle.
    endBusy();
    // This switch's wait replaces any earlier one for the workspace.
    m_lateWatches.remove(id);
    if (alive(target) && !restore->lateWindows().isEmpty()) {
        m_lateWatches.insert(id, LateWatch{restore, presentation, saved});
        // Detached, so nobody awaits it. The function is static and takes its arguments by value,
        // which lets the coroutine's frame own the restore and hold the controller only weakly.
        detach(watchLateWindows(self, restore, id));
    }
}

void WorkspaceController::recordPairings(const QUuid& workspaceID, const QList<WindowLayout>& saved,
                                        const RestoreCoordinator& restore) {
    QList<std::pair<WindowLayout, WindowIdentity>> pairs;
    // The keys are positions in the restore's window list, which match those in `saved`;
    // out-of-range ones are dropped. QHash has no fixed order, so the recorded list has none
    // either, and readers search it by layout instead of by position.
    const QHash<int, WindowIdentity>& placed = restore.pairings();
    for (auto it = placed.cbegin(); it != placed.cend(); ++it) {
        if (it.key() >= 0 && it.key() < saved.size())
            pairs.append({saved.at(it.key()), it.value()});
    }
    // Replaces the earlier list, even with an empty one: a pairing that this switch did not
    // confirm is forgotten. Late windows are appended to it afterwards.
    m_pairings.insert(workspaceID, pairs);
}

void WorkspaceController::carryPairings(const QUuid& workspaceID,
                                        const QList<std::pair<WindowLayout, WindowIdentity>>& written) {
    if (written.isEmpty())
        return;
    QList<std::pair<WindowLayout, WindowIdentity>> pairs = written;
    for (const auto& earlier : m_pairings.value(workspaceID)) {
        // Matches by live window, not by layout, because the capture may have changed the layout.
        // With L1 on A and L2 on B recorded, and L1' on A written, the result is L1' on A and L2
        // on B; the stale L1 goes, so A never stands for two saved windows.
        const bool rewritten = std::any_of(written.begin(), written.end(),
                                           [&](const auto& pair) { return pair.second == earlier.second; });
        if (!rewritten)
            pairs.append(earlier);
    }
    m_pairings.insert(workspaceID, pairs);
}

QCoro::Task<void> WorkspaceController::watchLateWindows(QPointer<WorkspaceController> self,
                                                        std::shared_ptr<RestoreCoordinator> restore, QUuid workspaceID) {
    if (!self)
        co_return;
    // Taken out once so that the sleep and the deadline do not go through the controller, which
    // may vanish during any pause.
    Clock* clock = &self->m_clock;
    // Clock time: a loaded machine that stretches each pause does not stretch the wait.
    const Clock::Instant deadline = clock->monotonicNow() + restore->settings().lateWindowLimit;
    for (;;) {
        // Sleeps before looking, so the first look comes one poll after the switch. Each wake-up
        // must test the controller, then whether this wait is still current, before anything is
        // placed.
        co_await clock->sleep(RestoreCoordinator::lateWindowPoll);
        if (!self)
            co_return;
        const auto watch = self->m_lateWatches.constFind(workspaceID);
        // The restore's address identifies the wait. A later switch to the same workspace stores a
        // different restore under the same id, so the older task ends here without removing the
        // entry that now belongs to the newer one.
        if (watch == self->m_lateWatches.constEnd() || watch->restore != restore)
            co_return;
        if (self->m_appState.activeWorkspaceID() != workspaceID) {
            self->m_lateWatches.remove(workspaceID);
            co_return;
        }
        // While another operation moves windows (or a capture reads them), the looks wait; the
        // wait goes on after it.
        if (!self->isBusy() && self->m_lateLooksHeld == 0)
            self->placeLateWindows(workspaceID);
        // The deadline runs on while looks are held back, so a long operation uses up part of the
        // wait instead of extending it.
        if (restore->lateWindows().isEmpty() || clock->monotonicNow() >= deadline) {
            self->m_lateWatches.remove(workspaceID);
            co_return;
        }
    }
}

std::shared_ptr<void> WorkspaceController::holdLateWindowLooks() {
    ++m_lateLooksHeld;
    QPointer<WorkspaceController> self(this);
    // The pointer is null, yet the shared_ptr still owns a control block and runs the deleter when
    // its last copy goes. Callers therefore keep the object alive and must not test it for truth.
    // Holds are counted: with two alive the looks resume only after both are released.
    return std::shared_ptr<void>(nullptr, [self](void*) {
        if (self)
            --self->m_lateLooksHeld;
    });
}

QList<WindowLayout> WorkspaceController::lateWindowsWaiting(const QUuid& workspaceID) const {
    QList<WindowLayout> waiting;
    const auto watch = m_lateWatches.constFind(workspaceID);
    if (watch == m_lateWatches.constEnd())
        return waiting;
    // As stored: the restore's own windows lack the content the workspace does not restore.
    for (const int position : watch->restore->lateWindows().positions) {
        if (position >= 0 && position < watch->saved.size())
            waiting.append(watch->saved.at(position));
    }
    return waiting;
}

QList<std::pair<WindowLayout, WindowIdentity>> WorkspaceController::placeLateWindows(const QUuid& workspaceID) {
    QList<std::pair<WindowLayout, WindowIdentity>> placed;
    const auto found = m_lateWatches.constFind(workspaceID);
    if (found == m_lateWatches.constEnd())
        return placed;
    // A copy: the bookkeeping below may replace the presented report, not the wait.
    const LateWatch watch = *found;
    // The coordinator reports each late window with its position in the switch's window list, or
    // with none when no waiting saved window takes it. The loop turns positions back into the
    // layouts as they were saved at the switch.
    for (const RestoreCoordinator::LatePlacement& late : watch.restore->placeLateWindows()) {
        const WindowIdentity window = WindowIdentity::of(late.window);
        if (!late.position) {
            // A second window for a saved window that has one lies outside the workspace.
            WindowIdentitySet& outside = m_outsideWindows[workspaceID];
            // The index operator above creates an empty set when none is recorded. The signal
            // fires only if the window is new to the set.
            if (!outside.contains(window)) {
                outside.insert(window);
                emit outsideWindowsChanged(workspaceID);
            }
            continue;
        }
        const int position = *late.position;
        if (position < 0 || position >= watch.saved.size())
            continue;
        // Called for failures as well, because the shown report has to follow them; only windows
        // really placed are handed back to the caller below.
        lateWindowPlaced(workspaceID, watch, position, late.outcome, window);
        if (late.outcome.kind() == WindowRestoreOutcome::Kind::placed)
            placed.append({watch.saved.at(position), window});
    }
    return placed;
}

void WorkspaceController::lateWindowPlaced(const QUuid& workspaceID, const LateWatch& watch, int position,
                                           const WindowRestoreOutcome& outcome, const WindowIdentity& window) {
    const QList<WindowLayout>& saved = watch.saved;
    if (outcome.kind() == WindowRestoreOutcome::Kind::placed) {
        // Removes a single equal layout. If two identical saved windows were skipped and one turns
        // up, the other stays listed.
        if (auto skipped = m_skippedByLastSwitch.find(workspaceID); skipped != m_skippedByLastSwitch.end())
            skipped->removeOne(saved.at(position));
        m_pairings[workspaceID].append({saved.at(position), window});
    }
    const std::optional<QUuid>& presentation = watch.presentation;
    // Leaves the report alone when the switch presented none, when the user has closed it, or when
    // another report has taken its place. The bookkeeping above has been done by then, as it does
    // not depend on what is on screen.
    if (!presentation || !m_presentedReport || m_presentedReport->id != *presentation)
        return;
    // Changes a copy and passes it through the setter, which compares old and new values; editing
    // the member in place would leave nothing to compare and no signal would fire.
    ReportPresentation updated = *m_presentedReport;
    if (position >= updated.report.windows.size())
        return;
    updated.report.windows[position].outcome = outcome;
    const RestoreReport& report = updated.report;
    // The same three counts decide in switchTo() whether a report is shown at all. If one skipped
    // window was the only problem, placing it brings all three to zero and the report is
    // withdrawn.
    if (report.skippedWindowCount() == 0 && report.failedWindowCount() == 0 && report.problemAppCount() == 0)
        setPresentedReport(std::nullopt);
    else
        setPresentedReport(updated);
}

void WorkspaceController::turnOff() {
    // Checks the lock but does not take it: nothing below suspends, so no other operation can
    // start in the middle.
    if (isBusy() || !m_appState.activeWorkspaceID())
        return;
    applyVolumes({});
    m_appState.setActiveWorkspaceID(std::nullopt);
}

QCoro::Task<void> WorkspaceController::restoreWindow(WindowLayout edited, WindowLayout savedBefore,
                                                     Workspace* workspace) {
    if (!workspace || isBusy())
        co_return;
    markBusy(*workspace);

    const QPointer<WorkspaceController> self(this);
    const QPointer<Workspace> target(workspace);
    const QString nameAtStart = workspace->name();
    const bool wasActive = m_isAppActive();
    // Kept in the frame: the services outlive any suspension below.
    const std::shared_ptr<WindowService> windows = m_dependencies.services().windows;

    QList<LiveWindow> live;
    for (const LiveWindow& window : windows->allWindows(false)) {
        if (window.bundleID == savedBefore.bundleID)
            live.append(window);
    }
    // Only windows of the saved window's own application compete, and the form before the edit is
    // used for matching, because the live window still shows the old content.
    const WindowMatcher::Result paired = WindowMatcher::match({savedBefore}, live);
    // A window paired by its place in the list alone may be another one of the user's windows:
    // its tabs are not replaced and it is not closed; the edited window opens beside it.
    const std::optional<LiveWindow> matched = paired.matches.isEmpty() || paired.matches.first().byOrder
                                                  ? std::nullopt
                                                  : std::optional<LiveWindow>(paired.matches.first().window);

    bool updatedInPlace = false;
    if (matched) {
        // Points into `edited`, which is held by value in the coroutine's frame, so it stays valid
        // across the awaited update.
        const BrowserWindowState* browserState = edited.state ? edited.state->browser() : nullptr;
        std::shared_ptr<BrowserStateProvider> browser;
        if (browserState)
            browser = browserProvider(m_dependencies.services().stateProviders);
        if (browser) {
            try {
                // Only the addresses: the saved active tab and the private flag are not handed on.
                co_await browser->updateTabs(edited.bundleID, browserState->urls, matched->frame);
                // Set only once the update has finished without throwing. The fallback hangs on
                // this flag because a coroutine may not await inside a catch handler, and closing
                // and reopening the window needs to.
                updatedInPlace = true;
            } catch (...) {
                // Falls back to closing the window and opening it again.
            }
            if (!self)
                co_return;
        }
        if (!updatedInPlace) {
            // Reached both for content that is not a browser's and after a failed tab update.
            // Without a matched window nothing is closed, but the restore below still opens the
            // edited one.
            windows->close(*matched);
            // Gives the application time to let the window go; a cut-short pause is fine.
            co_await m_clock.sleep(kCloseSettle);
            if (!self)
                co_return;
        }
    }

    std::optional<RestoreReport> report;
    if (!updatedInPlace) {
        // Made without a workspace, so its options to close or minimize other windows do not
        // apply, and without pairings, since the window is to be opened anew.
        const std::shared_ptr<RestoreCoordinator> coordinator = makeRestoreCoordinator(nullptr, false, true);
        const QList<WindowLayout> layouts{edited};
        report = co_await coordinator->restore(kNoApps, layouts);
        if (!self)
            co_return;
    }

    if (wasActive)
        m_bringToFront();
    // Only failures are shown here, unlike after a switch, where skipped windows count too. After
    // an update in place there is no report at all.
    if (report && report->failedWindowCount() > 0)
        setPresentedReport(ReportPresentation::make(nameOf(target, nameAtStart), *report));
    endBusy();
}

QCoro::Task<void> WorkspaceController::restoreWindows(QList<WindowEntry*> windows, Workspace* workspace) {
    if (!workspace || isBusy() || windows.isEmpty())
        co_return;
    markBusy(*workspace);

    const QPointer<WorkspaceController> self(this);
    const QPointer<Workspace> target(workspace);
    const QString nameAtStart = workspace->name();
    // Read now: the entries are not touched after the first suspension.
    QList<WindowLayout> layouts;
    // Filled in step with `layouts`: pairsForSome() gives its pairings by position in this list,
    // and the restore reads them as positions in its own. Skipping a null entry in one list but
    // not the other would give windows the wrong partners.
    QList<const WindowEntry*> chosen;
    for (const WindowEntry* entry : windows) {
        if (entry) {
            layouts.append(entry->layout());
            chosen.append(entry);
        }
    }

    // Also runs before the first suspension, since it reads the chosen entries and the whole
    // workspace.
    const std::shared_ptr<RestoreCoordinator> coordinator = makePartialRestoreCoordinator(chosen, *workspace, true, true);
    const RestoreReport report = co_await coordinator->restore(kNoApps, layouts);
    if (!self)
        co_return;

    if (report.failedWindowCount() > 0)
        setPresentedReport(ReportPresentation::make(nameOf(target, nameAtStart), report));
    endBusy();
}

WorkspaceController::PartialPairs WorkspaceController::pairsForSome(const QList<const WindowEntry*>& chosen,
                                                                    const Workspace& workspace) {
    // Example: A, B and C are saved, only C is chosen, and earlier pairings put A on w1 and C on
    // w3, with w2 also open. A's w1 is taken, w2 is free and the matcher gives it to B, so w2 is
    // taken too. The result pairs position 0 with w3; it is 0 and not 2 because positions count
    // among the chosen windows.
    PartialPairs out;
    const QList<WindowEntry*> entries = workspace.windowsInOrder();
    QSet<QString> apps;
    for (const WindowEntry* entry : entries)
        apps.insert(entry->bundleID());
    QList<LiveWindow> live;
    WindowIdentitySet present;
    for (const LiveWindow& window : m_dependencies.windows().allWindows(false)) {
        if (apps.contains(window.bundleID)) {
            live.append(window);
            present.insert(WindowIdentity::of(window));
        }
    }

    // The pairings of the last switch or capture that still hold, each used once.
    QList<std::pair<WindowLayout, WindowIdentity>> earlier = m_pairings.value(workspace.id());
    QHash<const WindowEntry*, WindowIdentity> pairOf;
    for (const WindowEntry* entry : entries) {
        const WindowLayout layout = entry->layout();
        const auto found = std::find_if(earlier.begin(), earlier.end(), [&](const auto& pairing) {
            // An earlier pairing holds only if the saved window is unchanged and its live window
            // is still open. Since it is erased once used, two equal saved windows cannot both
            // receive the same live one.
            return pairing.first == layout && present.contains(pairing.second);
        });
        if (found == earlier.end())
            continue;
        pairOf.insert(entry, found->second);
        earlier.erase(found);
    }
    WindowIdentitySet used;
    for (const WindowIdentity& identity : pairOf)
        used.insert(identity);

    // The saved windows without one, the chosen ones among them, get theirs from the matcher,
    // among the rest, all together: a window that shows a chosen window's document or title is
    // that window's, never a similar title's or the first in order of another saved window.
    QList<const WindowEntry*> unpaired;
    QList<WindowLayout> unpairedLayouts;
    for (const WindowEntry* entry : entries) {
        if (const auto found = pairOf.constFind(entry); found != pairOf.constEnd()) {
            // A window that stands for a saved window outside the selection is marked as taken, so
            // the restore does not move it onto a chosen one.
            if (!chosen.contains(entry))
                out.taken.insert(*found);
            continue;
        }
        unpaired.append(entry);
        unpairedLayouts.append(entry->layout());
    }
    QList<LiveWindow> free;
    for (const LiveWindow& window : live) {
        // Windows with a valid pairing are withheld from the matcher, or it could give the same
        // live window to a second saved one.
        if (!used.contains(WindowIdentity::of(window)))
            free.append(window);
    }
    for (const WindowMatcher::Match& match : WindowMatcher::match(unpairedLayouts, free).matches) {
        const WindowEntry* entry = unpaired.at(match.savedIndex);
        // The index refers to the unpaired list, which runs parallel to the layouts passed in. For
        // windows that are not chosen even a match by order alone counts, as it only protects the
        // live window. For a chosen one such a match is too weak to fix a partner and is dropped.
        if (!chosen.contains(entry))
            out.taken.insert(WindowIdentity::of(match.window));
        else if (!match.byOrder)
            pairOf.insert(entry, WindowIdentity::of(match.window));
    }

    for (int position = 0; position < chosen.size(); ++position) {
        if (const auto found = pairOf.constFind(chosen[position]); found != pairOf.constEnd())
            out.paired.insert(position, *found);
    }
    return out;
}

std::shared_ptr<RestoreCoordinator> WorkspaceController::makePartialRestoreCoordinator(
    const QList<const WindowEntry*>& chosen, const Workspace& workspace, bool raisesWindows, bool activatesFrontApp) {
    PartialPairs pairs = pairsForSome(chosen, workspace);
    QList<DisplayRef> displays;
    // Covers all saved windows, not just the chosen ones, so the restore knows the displays of the
    // whole workspace even when it places a single window.
    for (const WindowEntry* entry : workspace.windowsInOrder())
        displays.append(entry->display());
    return makeRestoreCoordinator(nullptr, raisesWindows, activatesFrontApp, std::move(pairs.paired),
                                  std::move(pairs.taken), std::move(displays));
}

QList<WindowLayout> WorkspaceController::layoutsAt(const QList<int>& indices, const Workspace& workspace) {
    const QList<WindowEntry*> entries = workspace.windowsInOrder();
    QList<WindowLayout> layouts;
    for (int index : indices) {
        // Dropping an index moves the later ones up: with three saved windows, the indices 7 and 1
        // give one layout, at position 0.
        if (index >= 0 && index < entries.size())
            layouts.append(entries[index]->layout());
    }
    return layouts;
}

QCoro::Task<void> WorkspaceController::applyLayoutActivating(QList<int> indices, Workspace* workspace) {
    return applyLayoutEdits(std::move(indices), workspace, true);
}

QCoro::Task<void> WorkspaceController::applyLayout(QList<int> indices, Workspace* workspace) {
    // Forwards the task without being a coroutine itself. The indices move into the frame of the
    // called coroutine, so the caller's list need not outlive the call.
    return applyLayoutEdits(std::move(indices), workspace, false);
}

QCoro::Task<void> WorkspaceController::applyLayoutEdits(QList<int> indices, Workspace* workspace, bool activating) {
    if (!workspace || isBusy())
        co_return;
    markBusy(*workspace);

    const QPointer<WorkspaceController> self(this);
    const QPointer<Workspace> target(workspace);
    const QString nameAtStart = workspace->name();
    // An empty selection still runs the restore (with no windows).
    const QList<WindowLayout> layouts = layoutsAt(indices, *workspace);
    const QList<WindowEntry*> entries = workspace->windowsInOrder();
    QList<const WindowEntry*> chosen;
    for (int index : indices) {
        // The same filter as in layoutsAt(), so that `chosen` and `layouts` keep matching
        // positions; a change to one has to be made in the other.
        if (index >= 0 && index < entries.size())
            chosen.append(entries[index]);
    }

    if (activating) {
        // The two branches swap the coordinator's switches: this one activates the front
        // application without raising windows, the other raises windows without activating. Only
        // this one can present a report.
        const bool wasActive = m_isAppActive();
        const std::shared_ptr<RestoreCoordinator> coordinator =
            makePartialRestoreCoordinator(chosen, *workspace, false, true);
        const RestoreReport report = co_await coordinator->restore(kNoApps, layouts);
        if (!self)
            co_return;
        // Focus is taken back only if the restore had to launch something. When the applications
        // were already running, the activated one stays in front.
        if (wasActive && report.launchedAppCount() > 0)
            m_bringToFront();
        if (report.failedWindowCount() > 0)
            setPresentedReport(ReportPresentation::make(nameOf(target, nameAtStart), report));
    } else {
        const std::shared_ptr<RestoreCoordinator> coordinator =
            makePartialRestoreCoordinator(chosen, *workspace, true, false);
        co_await coordinator->restore(kNoApps, layouts);
        if (!self)
            co_return;
    }
    endBusy();
}

bool WorkspaceController::needsActivation(const QList<int>& indices, const Workspace& workspace) {
    QSet<QString> ids;
    for (const WindowLayout& layout : layoutsAt(indices, workspace))
        ids.insert(layout.bundleID);
    if (ids.isEmpty())
        return false;
    WindowService& windows = m_dependencies.windows();
    for (const RunningApp& app : m_dependencies.launch().runningApps()) {
        if (!ids.contains(app.bundleID))
            continue;
        // Tested before the windows are listed, because a hidden application settles the question
        // by itself and the costlier listing is spared.
        if (app.isHidden)
            return true;
        RunningApplication application;
        application.processIdentifier = app.pid;
        application.bundleIdentifier = app.bundleID;
        application.localizedName = app.name;
        application.isHidden = app.isHidden;
        const QList<LiveWindow> shown = windows.windows(application, true);
        // One minimized window of a concerned application is enough, even if it is not among the
        // windows at the given indices, because the test is made per application.
        if (std::any_of(shown.begin(), shown.end(), [](const LiveWindow& w) { return w.isMinimized; }))
            return true;
    }
    return false;
}

std::unique_ptr<WindowEntry> WorkspaceController::copySnapshotWindow(const WindowLayout& layout, int position,
                                                                     const QList<std::optional<QByteArray>>& pictures,
                                                                     const QList<std::optional<QUuid>>& identities) {
    // The layout's fields (content encoded, tab spread over its three fields), order = position.
    auto entry = std::make_unique<WindowEntry>(layout, position);
    // The picture can be missing in two ways: the list is too short, or its element is empty.
    // Either way the entry is left without one.
    if (position >= 0 && position < pictures.size() && pictures[position])
        entry->setThumbnailData(pictures[position]);
    // The caller means to pass one identity per window; a shorter list (or a position that
    // is no position) gives the entry no identity rather than reading past the list's end.
    if (position >= 0 && position < identities.size())
        entry->setSyncID(identities[position]);
    return entry;
}

} // namespace zenspan
