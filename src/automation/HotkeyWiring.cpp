/*
 * Connects stored data to the hot keys and hot keys to what the app does. Each save, and each
 * change of the capture hot key, runs refresh(), which builds a new plan and hands it to the
 * center. In the other direction the center's onAction leads to handle(), which requests a capture
 * or starts a task that switches workspace.
 */
#include "automation/HotkeyWiring.h"

#include "automation/HotkeyCenter.h"
#include "model/AppState.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "support/Coroutines.h"
#include "workspace/WorkspaceController.h"

namespace zenspan {

HotkeyWiring::HotkeyWiring(HotkeyCenter& center, ModelContainer& container, AppState& appState,
                           WorkspaceController& controller, SystemShortcuts systemShortcuts, QObject* parent)
    : QObject(parent), m_center(center), m_container(container), m_appState(appState), m_controller(&controller),
      m_systemShortcuts(std::move(systemShortcuts)) {
    if (!m_systemShortcuts)
        m_systemShortcuts = [] { return SystemShortcut::enabledSystemShortcuts(); };
    QPointer<HotkeyWiring> self = this;
    m_center.onAction = [self](const HotkeyAction& action) {
        if (self)
            self->handle(action);
    };
    connect(m_container.mainContext(), &ModelContext::didSave, this, &HotkeyWiring::refresh);
    // Queued: the plan follows a new capture hot key from the event loop, as its own task.
    connect(&m_appState, &AppState::captureHotkeyChanged, this, &HotkeyWiring::refresh, Qt::QueuedConnection);
    // Puts the first plan in force without waiting for a save.
    refresh();
}

// The center is held by reference and must still exist here.
HotkeyWiring::~HotkeyWiring() { m_center.onAction = nullptr; }

void HotkeyWiring::refresh() {
    QList<Workspace*> workspaces;
    // If the fetch fails the list stays empty, so the plan holds at most the capture hot key.
    if (auto fetched = m_container.mainContext()->fetchWorkspaces())
        workspaces = *fetched;
    const HotkeyPlan plan = HotkeyPlan::make(workspaces, m_appState.captureHotkey(), m_systemShortcuts());
    m_center.setPlan(plan);
    // During a suspension apply() would register the hot keys again under the recorder. Only the
    // plan's own conflicts are published then, and the last resume() registers the stored plan.
    if (m_center.suspendCount() != 0)
        m_center.setConflicts(plan.conflicts);
    else
        m_center.apply();
}

void HotkeyWiring::handle(const HotkeyAction& action) {
    if (action.isCapture()) {
        m_appState.setCaptureRequested(true);
        if (openMainWindow)
            openMainWindow();
        return;
    }
    // The task holds the workspace by id and fetches it again when it starts: a workspace
    // deleted in between is never touched.
    const QUuid id = action.workspaceID();
    ModelContext* context = m_container.mainContext();
    // An id that no longer has a workspace starts no task.
    if (!context->workspace(id))
        return;
    QPointer<WorkspaceController> controller = m_controller;
    QPointer<ModelContext> heldContext = context;
    // The task captures guarded pointers and the id, not `this`, and checks them when it runs, so
    // it does nothing if the controller or the context has gone by then.
    startMainActorTask([controller, heldContext, id]() -> QCoro::Task<> {
        if (!controller || !heldContext)
            co_return;
        Workspace* workspace = heldContext->workspace(id);
        if (!workspace)
            co_return;
        co_await controller->switchTo(workspace);
    });
}

} // namespace zenspan
