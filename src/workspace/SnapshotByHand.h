#pragma once

#include <memory>
#include <qcoro/qcorotask.h>

namespace zenspan {

class SnapshotStore;
class Workspace;
class WorkspaceController;

// Makes the windows the workspace's applications have open now its saved layout, recorded as a
// manual snapshot, under the controller's busy lock. Does nothing while the controller is busy.
// Refreshes the window pictures after a successful capture (when the workspace still belongs to
// a context); on failure sets the controller's alertMessage to the error's description. Always
// ends by releasing the lock and setting restoreEndedAt to the time it ended. Never throws.
// The store is made by the caller for this one call and kept until the task ends.
QCoro::Task<void> createSnapshot(Workspace* workspace, std::shared_ptr<SnapshotStore> store,
                                 WorkspaceController& controller);

} // namespace zenspan
