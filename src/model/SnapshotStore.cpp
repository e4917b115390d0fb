/*
 * Passes each store operation on to the model context and keeps no state of its own. Removals of
 * every kind go through the same context call, and save() hands back the context's own result.
 */
#include "model/SnapshotStore.h"

#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <algorithm>

namespace zenspan {

StoreResult<QList<Workspace*>> SqliteSnapshotStore::workspacesBySortIndex()
{
    auto result = context.fetchWorkspaces();
    if (!result.ok())
        return result;
    // Moved out of the result, which is not used again after this.
    QList<Workspace*> list = std::move(result.value());
    // Equal indexes keep their fetched order: 2, 1, 1 becomes the two 1s as fetched, then the 2.
    std::stable_sort(list.begin(), list.end(), [](const Workspace* a, const Workspace* b) {
        return a->sortIndex() < b->sortIndex();
    });
    return list;
}

void SqliteSnapshotStore::insertWorkspace(Workspace* workspace) { context.insert(workspace); }
void SqliteSnapshotStore::deleteWorkspace(Workspace* workspace) { context.remove(workspace); }
void SqliteSnapshotStore::deleteSnapshot(Snapshot* snapshot) { context.remove(snapshot); }
void SqliteSnapshotStore::deleteWindowEntry(WindowEntry* entry) { context.remove(entry); }
void SqliteSnapshotStore::deleteLaunchProfile(LaunchProfile* profile) { context.remove(profile); }
StoreResult<void> SqliteSnapshotStore::save() { return context.save(); }

} // namespace zenspan
