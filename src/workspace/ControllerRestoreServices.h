#pragma once

#include "services/RestoreServices.h"

#include <QPointer>

namespace zenspan {

class WorkspaceController;

// What the display watcher needs of the restore layer, answered by the workspace controller
// (its busy lock and its restore of saved windows) and the display rules of a workspace.
// Holds the controller weakly: once it is gone nothing is busy and nothing is restored.
class ControllerRestoreServices final : public RestoreServices {
public:
    explicit ControllerRestoreServices(WorkspaceController& controller);

    bool isBusy() const override;
    QCoro::Task<void> restoreWindows(QList<WindowEntry*> windows, Workspace* workspace) override;
    QList<DisplayInfo> unmatchedDisplays(const QList<DisplayInfo>& reference,
                                         const QList<DisplayInfo>& displays) const override;
    bool shouldKeepDisplaysAwake(const Workspace* workspace, const QList<DisplayInfo>& displays,
                                 bool enabled) const override;
    QList<WindowEntry*> windowsResolvingTo(const Workspace& workspace, const DisplayInfo& display,
                                           const QList<DisplayInfo>& among) const override;

private:
    QPointer<WorkspaceController> m_controller;
};

} // namespace zenspan
