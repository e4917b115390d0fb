#pragma once

#include "sync/SyncRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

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
    void clear();

private:
    void forget(PersistentModel* object);
    struct Entry {
        QList<SyncRecord> records;
        QMetaObject::Connection changed;
        QMetaObject::Connection destroyed;
    };
    QHash<PersistentModel*, Entry> m_entries;
};

// Every record this computer offers, fresh from the store: per workspace its record, its
// applications, rules, and per window its content and (when placed here) its placement; then
// this computer's own activity and usage records. At most one record per key: where two
// objects give the same record name, the record with the greatest payload bytes is kept, so
// every build chooses the same one. May give window entries a sync identity; does not save.
QList<SyncRecord> current(ModelContext& context, const QString& deviceID, RecordCache* cache = nullptr);
QList<SyncRecord> workspaceRecords(Workspace& workspace, const QString& deviceID);

// What apply() could not place yet: records of a workspace (or a window) that is not in the
// store. They are not applied, and the caller keeps them to try again with a later batch.
struct ApplyOutcome {
    QList<SyncRecord> applied;
    QList<SyncRecord> deferred;
};

// Writes incoming records (kind by kind, in the order of SyncRecord::allKinds) and then the
// deletions (in their order) into the context. Records that do not decode are dropped. Does
// not save.
ApplyOutcome apply(const QList<SyncRecord>& records, const QList<SyncRecord::Key>& deletions,
                   ModelContext& context, const QString& deviceID);

} // namespace SyncRecords
} // namespace zenspan
