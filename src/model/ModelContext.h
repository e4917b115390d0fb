#pragma once

#include "model/PersistentModel.h"
#include "model/StoreResult.h"

#include <QList>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <functional>
#include <vector>

namespace zenspan {

class SqliteDatabase;
class StoreCheckpointer;
class Workspace;

// The main (and only) model context: it owns the loaded models, one object per stored row,
// tracks inserts, writes and deletes, and save() stores them in one transaction. There is no
// autosave: callers save after their changes. Main thread only.
//
// Loading: the first fetch of any workspace-related model loads every workspace with its
// windows, launch profiles, rules and snapshot headers; activity records and app usage load
// on their first fetch. Pictures and snapshot layouts load when first read.
//
// Ownership and lifetime: see PersistentModel. The context deletes the models it still owns
// when it is destroyed.
class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override;

    // Every workspace (not deleted), in store order (readers sort).
    StoreResult<QList<Workspace*>> fetchWorkspaces();
    // The workspace with this id; null when there is none or the store cannot be read.
    Workspace* workspace(const QUuid& id);

    // Every model of type T (not deleted) that satisfies `predicate` (all when empty), in
    // store order, pending inserts included. T is any of the seven models.
    template <typename T>
    StoreResult<QList<T*>> fetch(const std::function<bool(const T&)>& predicate = {});
    // The activity records or app usage (T) of one workspace (not deleted), in store order,
    // pending inserts included. While the table has not been read whole, reads only that
    // workspace's rows.
    template <typename T>
    StoreResult<QList<T*>> fetchOfWorkspace(const QUuid& workspaceID);

    // Adds a new model (and, for a workspace, its attached children; for a child, its
    // workspace when that is new too). The context takes ownership.
    void insert(PersistentModel* model);
    // Deletes a model: see PersistentModel for what happens to the object. A workspace takes
    // its windows, launch profiles, snapshots and rules with it.
    void remove(PersistentModel* model);

    // Inserts, writes or deletes that save() has not stored yet.
    bool hasChanges() const;
    // When a save returns: its changes are on the disk (the default), or only handed to the
    // system, safe from a crash of the program but not yet of the computer until
    // flushToDisk() resolves. The second is for many saves in a row on the GUI thread (such as
    // applying what other computers sent), whose waits for the disk would hold it up.
    enum class Durability { onDisk, afterFlush };
    // Stores every pending change in one transaction (only rows that changed). On failure
    // nothing is stored and the changes stay pending.
    StoreResult<void> save(Durability durability = Durability::onDisk);
    // True once everything saved so far is on the disk; the waiting happens on the store's
    // own thread. False when the disk reported a failure.
    QFuture<bool> flushToDisk();

signals:
    // After a save() that stored something.
    void didSave();

private:
    friend class ModelContainer;
    friend class PersistentModel;

    ModelContext(SqliteDatabase& db, StoreCheckpointer* checkpointer);

    using Kind = PersistentModel::Kind;
    static constexpr int kKinds = 7;
    std::vector<PersistentModel*>& objects(Kind kind) { return m_objects[int(kind)]; }

    // Loads the table of `kind` (for a workspace-related kind, all of them) once. Throws
    // SqliteError.
    void ensureLoaded(Kind kind);
    void loadGraph();
    // The rows of an activity or app-usage table not held yet: all, or one workspace's.
    void loadRows(Kind kind, const QUuid* workspaceID);
    // The held models of type T, not deleted, that satisfy `predicate` (all when empty).
    template <typename T>
    QList<T*> heldMatching(const std::function<bool(const T&)>& predicate);
    void adopt(PersistentModel* model, qint64 rowId);
    // Rows already held in memory (saved before their table was first read): not read twice.
    QSet<qint64> heldRows(Kind kind);
    static qint64 parentRow(PersistentModel* child);

    void noteWrite(PersistentModel* model);
    void loadLarge(PersistentModel* model, int slot);

    void insertRow(PersistentModel* model);
    void updateRow(PersistentModel* model);
    void writeLarge(PersistentModel* model, int slot);
    void deleteRow(PersistentModel* model);

    SqliteDatabase& m_db;
    StoreCheckpointer* m_checkpointer;
    std::vector<PersistentModel*> m_objects[kKinds];
    bool m_loaded[kKinds] = {};
    std::vector<PersistentModel*> m_inserted;
    std::vector<PersistentModel*> m_written;
    std::vector<PersistentModel*> m_removed;
    bool m_hasDeletions = false;
};

} // namespace zenspan
