#pragma once

#include "model/StoreResult.h"

#include <QList>

namespace zenspan {

class LaunchProfile;
class ModelContext;
class Snapshot;
class WindowEntry;
class Workspace;

// The few store operations that capture, snapshot deletion and the workspace screens need,
// without holding the context themselves. Main thread only. Inserts and deletes take effect
// in the context at once and reach the disk with save().
class SnapshotStore {
public:
    virtual ~SnapshotStore() = default;

    // Every workspace, sorted by sortIndex ascending (ties in store order).
    virtual StoreResult<QList<Workspace*>> workspacesBySortIndex() = 0;
    // Adds a new workspace with the windows, profiles and snapshots attached to it.
    virtual void insertWorkspace(Workspace* workspace) = 0;
    // Deletes a workspace with its windows, launch profiles, snapshots and rules.
    virtual void deleteWorkspace(Workspace* workspace) = 0;
    virtual void deleteSnapshot(Snapshot* snapshot) = 0;
    virtual void deleteWindowEntry(WindowEntry* entry) = 0;
    virtual void deleteLaunchProfile(LaunchProfile* profile) = 0;
    virtual StoreResult<void> save() = 0;
};

// The store over a model context (the main one). Holds nothing but the context: make one on
// the spot where needed.
class SqliteSnapshotStore final : public SnapshotStore {
public:
    explicit SqliteSnapshotStore(ModelContext& context) : context(context) {}

    StoreResult<QList<Workspace*>> workspacesBySortIndex() override;
    void insertWorkspace(Workspace* workspace) override;
    void deleteWorkspace(Workspace* workspace) override;
    void deleteSnapshot(Snapshot* snapshot) override;
    void deleteWindowEntry(WindowEntry* entry) override;
    void deleteLaunchProfile(LaunchProfile* profile) override;
    StoreResult<void> save() override;

    ModelContext& context;
};

} // namespace zenspan
