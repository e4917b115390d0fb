#include "workspace/SnapshotByHand.h"

#include "capture/CaptureCoordinator.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "support/Clock.h"

#include <QPointer>

namespace zenspan {

QCoro::Task<void> createSnapshot(Workspace* workspace, std::shared_ptr<SnapshotStore> store,
                                 WorkspaceController& controller) {
    // Checked and marked without a suspension in between, so two requests never both pass.
    if (controller.isBusy() || !workspace || !store)
        co_return;
    controller.markBusy(*workspace);

    QPointer<WorkspaceController> owner(&controller);
    QPointer<Workspace> target(workspace);
    try {
        const std::shared_ptr<CaptureCoordinator> coordinator = controller.makeCaptureCoordinator();
        const QDateTime now = controller.clock().now();
        const QUuid workspaceID = workspace->id();
        // A window the last switch still waits for that has shown up goes to its saved frame
        // first, so that it is saved there.
        controller.placeLateWindows(workspaceID);
        const CaptureResult<WindowPairs> result = co_await coordinator->updateSnapshot(workspace, *store, now);
        if (owner) {
            if (result.ok()) {
                // The next switch puts each live window back on the saved window it was saved as.
                owner->carryPairings(workspaceID, *result);
                co_await owner->refreshPictures(target);
            } else {
                owner->setAlertMessage(result.failure().localizedDescription());
            }
        }
    } catch (...) {
        // Nothing here is meant to throw; should something still do so, the lock below is
        // released all the same, so window work does not stay blocked.
    }
    if (owner)
        owner->endBusy();
}

} // namespace zenspan
