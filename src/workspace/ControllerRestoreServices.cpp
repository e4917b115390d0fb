/*
 * Forwards restore questions to two places: busy state and window restores go through the weakly
 * held controller, while the display questions go to free functions that receive only the
 * arguments and so do not depend on the controller.
 */
#include "workspace/ControllerRestoreServices.h"

#include "workspace/WorkspaceController.h"
#include "workspace/WorkspaceDisplays.h"

namespace zenspan {

ControllerRestoreServices::ControllerRestoreServices(WorkspaceController& controller) : m_controller(&controller) {}

bool ControllerRestoreServices::isBusy() const {
    return m_controller && m_controller->isBusy();
}

QCoro::Task<void> ControllerRestoreServices::restoreWindows(QList<WindowEntry*> windows, Workspace* workspace) {
    // The empty coroutine gives the caller a task it can still await; it captures nothing, so the
    // temporary lambda may die first.
    if (!m_controller)
        return []() -> QCoro::Task<void> { co_return; }();
    return m_controller->restoreWindows(std::move(windows), workspace);
}

QList<DisplayInfo> ControllerRestoreServices::unmatchedDisplays(const QList<DisplayInfo>& reference,
                                                                const QList<DisplayInfo>& displays) const {
    // The namespace qualifier is required: unqualified, the name would find this member and
    // recurse without end. The two display methods below rely on the same.
    return zenspan::unmatchedDisplays(reference, displays);
}

bool ControllerRestoreServices::shouldKeepDisplaysAwake(const Workspace* workspace,
                                                        const QList<DisplayInfo>& displays, bool enabled) const {
    return zenspan::shouldKeepDisplaysAwake(workspace, displays, enabled);
}

QList<WindowEntry*> ControllerRestoreServices::windowsResolvingTo(const Workspace& workspace,
                                                                  const DisplayInfo& display,
                                                                  const QList<DisplayInfo>& among) const {
    return zenspan::windowsResolvingTo(workspace, display, among);
}

} // namespace zenspan
