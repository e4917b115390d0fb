#include "workspace/AutoSaveService.h"

#include "model/StoredTextLimits.h"

#include "capture/AutoAddApp.h"
#include "capture/AutoSavePolicy.h"
#include "capture/CaptureCoordinator.h"
#include "model/AppState.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "workspace/WorkspaceDisplays.h"
#include "services/AppActivityMonitor.h"
#include "support/Localization.h"

#include <algorithm>
#include <cmath>

namespace zenspan {

namespace {

// Whole seconds are what the policy works in; keep the fraction (4.5 s remain, not 4 or 5).
Duration secondsDuration(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

// Whether `workspace` has `bundleID` among its applications (its launch profiles and saved
// windows), without building the set of them: asked at every title change.
bool hasApp(const Workspace& workspace, const QString& bundleID) {
    for (const LaunchProfile* profile : workspace.launchProfiles())
        if (profile->bundleID() == bundleID)
            return true;
    for (const WindowEntry* window : workspace.windows())
        if (window->bundleID() == bundleID)
            return true;
    return false;
}

} // namespace

AutoSaveService::AutoSaveService(AppState& appState, WorkspaceController& controller, ModelContainer& container,
                                 PlatformWorkspace& workspace, Accessibility& accessibility, Clock& clock,
                                 QObject* parent)
    : QObject(parent), m_appState(appState), m_controller(controller), m_container(container),
      m_workspace(workspace), m_clock(clock),
      m_monitor(std::make_unique<AppActivityMonitor>(workspace, accessibility)) {
    QPointer<AutoSaveService> self(this);
    m_monitor->onChange = [self](const QString& bundleID) {
        if (self)
            self->appChanged(bundleID);
    };
    m_monitor->onLaunch = [self](const RunningApplication& application) {
        if (self)
            self->appLaunched(application);
    };
    m_monitor->onQuit = [self](const QString& bundleID) {
        if (self)
            self->appQuit(bundleID);
    };
    detach(checkLoop(self, m_clock, m_loopToken));
    // The windows open at start that stand for none of the active workspace's saved windows lie
    // outside it. Read now, not at the first pass: a window the user opens meanwhile is a new
    // window of the workspace.
    if (m_appState.isAccessibilityTrusted()) {
        if (Workspace* workspace = activeWorkspace())
            (void)m_controller.outsideWindows(workspace); // reads them at once; nothing in it waits
    }
}

AutoSaveService::~AutoSaveService() {
    // The loop and the pending task hold the service weakly; wake them so they end now.
    m_loopToken.cancel();
    m_pending.cancel();
}

Workspace* AutoSaveService::activeWorkspace() const {
    const std::optional<QUuid>& id = m_appState.activeWorkspaceID();
    if (!id)
        return nullptr;
    ModelContext* context = m_container.mainContext();
    // A failing fetch gives null as well.
    return context ? context->workspace(*id) : nullptr;
}

void AutoSaveService::appChanged(const QString& bundleID) {
    Workspace* workspace = activeWorkspace();
    if (!workspace || !workspace->autoSaveEnabled() || !hasApp(*workspace, bundleID))
        return;
    // Quiet for the settle delay, but no later than one check interval after the first change
    // still waiting for a pass.
    const Clock::Instant now = m_clock.monotonicNow();
    if (!m_firstUnsavedChange)
        m_firstUnsavedChange = now;
    const Duration latest =
        *m_firstUnsavedChange + std::chrono::seconds(m_appState.autoSaveCheckInterval()) - now;
    schedulePass(std::clamp<Duration>(latest, Duration::zero(), settleDelay));
}

void AutoSaveService::appLaunched(const RunningApplication& application) {
    const QString& bundleID = application.bundleIdentifier;
    if (bundleID.isEmpty())
        return;
    m_quitApps.remove(bundleID);
    Workspace* workspace = activeWorkspace();
    if (!workspace)
        return;
    AutoAddApp::Launch launch;
    launch.bundleID = bundleID;
    launch.pid = application.processIdentifier;
    launch.ownPid = m_workspace.currentProcessIdentifier();
    launch.isRegularApp = application.activationPolicy == ActivationPolicy::Regular;
    launch.isRestoring = m_controller.isBusy();
    launch.restoreEndedAt = m_controller.restoreEndedAt();
    launch.now = m_clock.now();
    if (!AutoAddApp::shouldAdd(launch, *workspace))
        return;
    AutoAddApp::add(bundleID, displayName(application), *workspace);
    // On failure the new profile stays in the context for the next save.
    if (ModelContext* context = m_container.mainContext()) {
        const StoreResult<void> saved = makeStore(*context)->save();
        if (saved.ok())
            writeSucceeded();
        else
            writeFailed(workspace->name(), saved.error().description);
    }
}

std::unique_ptr<SnapshotStore> AutoSaveService::makeStore(ModelContext& context) const {
    if (m_storeFactory)
        return m_storeFactory(context);
    return std::make_unique<SqliteSnapshotStore>(context);
}

void AutoSaveService::writeFailed(const QString& workspaceName, const QString& reason) {
    if (m_failing)
        return;
    m_failing = true;
    m_controller.setAlertMessage(
        localized("Auto Save couldn't save the changes to \u201c%1\u201d.\n\n%2\n\nIt keeps trying while you "
                  "work.")
            .arg(workspaceName, reason));
    if (onSaveFailed)
        onSaveFailed();
}

void AutoSaveService::appQuit(const QString& bundleID) {
    if (!bundleID.isEmpty())
        m_quitApps.insert(bundleID);
}

QString AutoSaveService::displayName(const RunningApplication& application) const {
    QString name = application.localizedName;
    if (name.isEmpty()) {
        if (const auto url = m_workspace.urlForApplication(application.bundleIdentifier)) {
            if (const auto info = m_workspace.applicationInfo(*url))
                name = QString(info->localizedName).remove(QStringLiteral(".app"));
        }
    }
    if (name.isEmpty())
        name = application.bundleIdentifier;
    return StoredTextLimits::bounded(name, maxAppNameLength);
}

void AutoSaveService::schedulePass(Duration delay) {
    const Clock::Instant due = m_clock.monotonicNow() + delay;
    // A wait under way that ends no later than the new time is kept: when it ends it waits on
    // until the latest time asked for, so that a run of changes costs no new task each.
    if (m_waitEndsAt && !m_pending.isEmpty() && *m_waitEndsAt <= due) {
        m_passDueAt = due;
        return;
    }
    m_passDueAt = due;
    m_waitEndsAt = due;
    QPointer<AutoSaveService> self(this);
    Clock* clock = &m_clock;
    // The slot empties itself when this task ends, but only while it still holds this task:
    // a retry that the pass below schedules stays in place (and cancellable).
    m_pending.start([self, clock](CancelToken token) -> QCoro::Task<> {
        for (;;) {
            if (!self)
                co_return;
            const Duration left = self->m_passDueAt - clock->monotonicNow();
            if (left <= Duration::zero())
                break;
            self->m_waitEndsAt = self->m_passDueAt;
            const bool passed = co_await clock->sleep(left, token);
            if (!passed || token.isCancelled() || !self)
                co_return;
        }
        self->m_waitEndsAt.reset();
        co_await self->checkAndSave();
    });
}

QCoro::Task<void> AutoSaveService::checkAndSave() {
    if (m_passRunning) {
        // Folded into one pass after the running one: its capture may predate the change.
        m_passRequested = true;
        co_return;
    }
    QPointer<AutoSaveService> self(this);
    m_passRunning = true;
    do {
        m_passRequested = false;
        // This pass looks at every change so far.
        m_firstUnsavedChange.reset();
        try {
            co_await runPass();
        } catch (...) {
            // A pass never fails; whatever escaped it must not leave the gate shut for good.
        }
        if (!self)
            co_return;
    } while (m_passRequested);
    m_passRunning = false;
}

QCoro::Task<void> AutoSaveService::runPass() {
    QPointer<AutoSaveService> self(this);
    QPointer<WorkspaceController> controller(&m_controller);

    if (const auto grace = AutoSavePolicy::restoreGrace(m_controller.isBusy(), m_controller.restoreEndedAt(),
                                                        m_clock.now())) {
        schedulePass(secondsDuration(*grace));
        co_return;
    }
    if (!m_appState.isAccessibilityTrusted())
        co_return;
    QPointer<Workspace> workspace = activeWorkspace();
    if (!workspace)
        co_return;
    const bool missingDisplays = !missingDisplayNames(*workspace, m_appState.connectedDisplays()).isEmpty();

    const WindowIdentitySet outside = co_await m_controller.outsideWindows(workspace.data());
    if (!self || !controller || !workspace)
        co_return;

    const std::shared_ptr<CaptureCoordinator> coordinator = m_controller.makeCaptureCoordinator();
    ModelContext* context = m_container.mainContext();
    if (!context)
        co_return;
    const std::unique_ptr<SnapshotStore> store = makeStore(*context);
    QPointer<ModelContext> contextGuard(context);
    const QString name = workspace->name();
    const QUuid workspaceID = workspace->id();
    // Windows the last switch still waits for: placed when they show before they are saved.
    LateWindowsWait late;
    late.placeShown = [controller, workspaceID]() -> std::optional<WindowPairs> {
        // Not while another operation (one that began during the capture) moves windows.
        if (!controller || controller->isBusy())
            return std::nullopt;
        return controller->placeLateWindows(workspaceID);
    };
    late.waiting = [controller, workspaceID]() {
        return controller ? controller->lateWindowsWaiting(workspaceID) : QList<WindowLayout>();
    };
    late.outside = [controller, workspaceID]() {
        return controller ? controller->outsideWindows().value(workspaceID) : WindowIdentitySet();
    };
    std::shared_ptr<void> looksHeld = m_controller.holdLateWindowLooks();
    const CaptureResult<AutoSaveOutcome> result = co_await coordinator->autoSave(
        workspace.data(), *store, m_controller.isBusy(), missingDisplays, outside, m_quitApps, m_clock.now(),
        m_controller.skippedByLastSwitch(workspaceID), std::move(late));
    looksHeld.reset();
    if (!self || !controller || !contextGuard)
        co_return;
    if (!result.ok()) {
        writeFailed(name, result.failure().localizedDescription());
        co_return;
    }
    if (result->decision == AutoSavePolicy::Decision::skip)
        co_return;
    writeSucceeded();
    // The next switch puts each live window back on the saved window it was just saved as.
    controller->carryPairings(workspaceID, result->written);
    if (!workspace || !workspace->modelContext())
        co_return;
    // Reads the connected displays now and runs the installed picture refresh.
    co_await controller->refreshPictures(workspace);
}

QCoro::Task<void> AutoSaveService::checkLoop(QPointer<AutoSaveService> self, Clock& clock, CancelToken token) {
    while (!token.isCancelled() && self) {
        // Read anew each cycle: a changed setting applies from the next sleep on.
        const Duration interval = std::chrono::seconds(self->m_appState.autoSaveCheckInterval());
        co_await clock.sleep(interval, token);
        if (token.isCancelled() || !self)
            co_return;
        // Quiet while a debounce or retry task is scheduled or a pass runs: passes do not
        // double up.
        if (!self->m_pending.isEmpty() || self->m_passRunning)
            continue;
        Workspace* workspace = self->activeWorkspace();
        if (workspace && workspace->autoSaveEnabled())
            co_await self->checkAndSave();
    }
}

} // namespace zenspan
