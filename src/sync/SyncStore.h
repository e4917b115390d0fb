#pragma once

#include "model/StoreResult.h"
#include "sync/SyncRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <qcoro/qcorotask.h>

namespace zenspan {

class ModelContext;
class PersistentModel;
class Workspace;

namespace SyncRecords {

// The records last built from each model object, kept until the object reports a change or
// goes away, so that a build over an unchanged store encodes nothing again.
class RecordCache : public QObject {
public:
    using QObject::QObject;
    // The cached records of `object`, or none.
    const QList<SyncRecord>* find(PersistentModel* object) const;
    void insert(PersistentModel* object, QList<SyncRecord> records);
    // Watches `object` from the moment it is read; fill() then keeps its records, unless the
    // object changed (or went away) in between.
    void track(PersistentModel* object);
    void fill(PersistentModel* object, QList<SyncRecord> records);
    // Room for the records of `objects` objects in all.
    void reserve(qsizetype objects);
    void clear();

private:
    void forget(PersistentModel* object);
    struct Entry {
        QList<SyncRecord> records;
        bool pending = false; // tracked, its records not filled in yet
        QMetaObject::Connection changed;
        QMetaObject::Connection destroyed;
    };
    QHash<PersistentModel*, Entry> m_entries;
};

// The objects, held weakly: work done in slices must not touch one that the user deleted (and
// the store destroyed) in between. None when the fetch failed.
template <typename T>
QList<QPointer<T>> heldWeakly(const QList<T*>& objects) {
    QList<QPointer<T>> out;
    out.reserve(objects.size());
    for (T* object : objects)
        out.append(object);
    return out;
}
template <typename T>
QList<QPointer<T>> heldWeakly(const StoreResult<QList<T*>>& fetched) {
    return fetched.ok() ? heldWeakly(*fetched) : QList<QPointer<T>>{};
}

// Every record this computer offers, fresh from the store: per workspace its record, its
// applications, rules, and per window its content and (when placed here) its placement; then
// this computer's own activity and usage records. At most one record per key: where two
// objects give the same record name, the record with the greatest payload bytes is kept, so
// every build chooses the same one. May give window entries a sync identity; does not save.
QList<SyncRecord> current(ModelContext& context, const QString& deviceID, RecordCache* cache = nullptr);
QList<SyncRecord> workspaceRecords(Workspace& workspace, const QString& deviceID);
// The same, read from the model on this (the GUI) thread in slices of about `slice` between
// which the event loop runs, and encoded on a worker thread; objects deleted meanwhile are left
// out.
QCoro::Task<QList<SyncRecord>> currentInSlices(ModelContext& context, QString deviceID, RecordCache* cache,
                                               std::chrono::milliseconds slice = std::chrono::milliseconds(8));

// What apply() could not place yet: records of a workspace (or a window) that is not in the
// store. They are not applied, and the caller keeps them to try again with a later batch.
struct ApplyOutcome {
    QList<SyncRecord> applied;
    QList<SyncRecord> deferred;
};

// Writes incoming records (kind by kind, in the order of SyncRecord::allKinds) and then the
// deletions (in their order) into the context. Records that do not decode are dropped. Does
// not save.
// Texts are cut to the limits of texts read from the store. Every record finds its object
// through an index of the store made once per call.
ApplyOutcome apply(const QList<SyncRecord>& records, const QList<SyncRecord::Key>& deletions,
                   ModelContext& context, const QString& deviceID);

// The same for large batches: decoding and matching run on a worker thread, and only the
// writes run here (the GUI thread), in slices of about `slice` between which the event loop
// runs; the context is saved at the end of each slice, within the slice's time (a failed save
// leaves the changes pending for the caller's save). An object that the user deletes meanwhile is left alone;
// records for it count as not applied. Nothing is applied once the context is gone.
QCoro::Task<ApplyOutcome> applyInSlices(QList<SyncRecord> records, QList<SyncRecord::Key> deletions,
                                        ModelContext& context, QString deviceID,
                                        std::chrono::milliseconds slice = std::chrono::milliseconds(8));

} // namespace SyncRecords
} // namespace zenspan
