#pragma once

#include <QDateTime>
#include <QPointer>
#include <qcoro/qcorotask.h>

namespace zenspan {

class ModelContext;
class Snapshot;
class SnapshotStore;
class Workspace;
class WorkspaceController;

// Going back to a snapshot: the workspace's saved windows are replaced by the snapshot's (sync
// identities carried over to the windows that continue earlier ones, pictures kept where the
// snapshot has one), saved, and the workspace is switched to.
namespace TimelineRestore {

enum class Outcome {
    replaced,
    // The controller is busy: nothing changed.
    busy,
    // The snapshot's window data does not decode: nothing changed (restoring it would throw
    // every saved window away).
    undecodable,
    // The snapshot or the workspace is gone, or the snapshot is not the workspace's.
    gone,
};

// Replaces the workspace's window entries with the snapshot's windows, numbered 0, 1, 2, … in
// snapshot order, sets updatedAt to `now` and saves (a save error is dropped). Runs without a
// suspension, so nothing comes between the busy check and the save. The launch profiles follow
// the windows: an application of the snapshot without a profile gets one (after the others,
// in snapshot order), and the profile of an application that had saved windows and has none
// in the snapshot goes; profiles of applications that never had a window (launched only) stay.
// The snapshots are left alone.
Outcome replaceWindows(Snapshot& snapshot, Workspace& workspace, WorkspaceController& controller,
                       SnapshotStore& store, const QDateTime& now);

// replaceWindows, then the switch to the workspace when the windows were replaced. Holds
// everything weakly; a context, workspace or snapshot gone by the time it runs is not touched.
QCoro::Task<void> restore(QPointer<Snapshot> snapshot, QPointer<Workspace> workspace,
                          QPointer<WorkspaceController> controller, QPointer<ModelContext> context);

} // namespace TimelineRestore

} // namespace zenspan
