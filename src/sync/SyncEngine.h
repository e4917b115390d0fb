#pragma once

#include "support/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcorotask.h>
#include <functional>
#include <optional>
#include <utility>

namespace zenspan {

// The version of a record: a Lamport clock and the device that wrote it. Greater wins.
struct SyncTag {
    qint64 lamport = 0;
    QString device;
    friend bool operator==(const SyncTag&, const SyncTag&) = default;
    friend bool operator<(const SyncTag& a, const SyncTag& b) {
        return a.lamport != b.lamport ? a.lamport < b.lamport : a.device < b.device;
    }
};

// A record as the engine carries it: type, name, payload, and the version it is (fetched or
// saved) or is based on (to be sent). The system fields of a record are its type, name and tag.
struct EngineRecord {
    QString type;
    QString name;
    QByteArray payload;
    std::optional<SyncTag> tag;
    // To be sent: the version `tag` itself, unchanged, sent again into a zone that replaced
    // the one it was written in (it keeps its tag, so what came after it still wins).
    bool carried = false;

    // The kept form of type, name and tag ("system fields"), and back. None for bytes that do
    // not decode.
    QByteArray archivedSystemFields() const;
    static std::optional<EngineRecord> fromSystemFields(const QByteArray& bytes);
};

struct SyncError {
    // 11: no such record (serverRecord, when given, is the deletion that removed it after the
    // version the save was based on); 14: the record changed (serverRecord holds the newer
    // version); 26: the zone is gone; anything else fails for good.
    int code = 0;
    QString message;
    std::optional<EngineRecord> serverRecord;

    static constexpr int unknownItem = 11;
    static constexpr int serverRecordChanged = 14;
    static constexpr int zoneNotFound = 26;
    static constexpr int failure = 1;
    // A whole pass: the shared place's account is not the one this computer's key opens.
    static constexpr int accountChanged = 2;
};

struct PendingChange {
    enum class Op { save, remove };
    Op op = Op::save;
    QString name;
    friend bool operator==(const PendingChange&, const PendingChange&) = default;
};

struct SyncEvent {
    enum class Type { stateUpdate, accountChange, fetchedDatabaseChanges, fetchedRecordZoneChanges,
                      sentRecordZoneChanges };
    enum class AccountChange { signIn, signOut, switchAccounts };
    Type type = Type::stateUpdate;
    // stateUpdate: the state, serialized when called (on any thread: it holds a copy)
    std::function<QByteArray()> stateSerialization;
    // accountChange
    AccountChange accountChange = AccountChange::signIn;
    // fetchedDatabaseChanges: the zones replaced by a newer one, into which every record is
    // to be sent again
    QStringList deletedZones;
    // fetchedRecordZoneChanges
    QList<EngineRecord> modifications;
    QList<std::pair<QString, QString>> deletions; // (record type, record name)
    // sentRecordZoneChanges
    QList<EngineRecord> savedRecords;
    QStringList deletedNames;
    QList<std::pair<EngineRecord, SyncError>> failedSaves;
    QList<std::pair<QString, SyncError>> failedDeletes;
};

class SyncEngine;

// What the engine sends: the pending changes in it and where their records come from.
struct RecordBatch {
    QList<PendingChange> changes;
    std::function<std::optional<EngineRecord>(const QString& name)> recordProvider;
};

class SyncEngineDelegate {
public:
    virtual ~SyncEngineDelegate() = default;
    // Called during fetchChanges()/sendChanges(), on the calling thread.
    virtual void handleEvent(const SyncEvent& event, SyncEngine& engine) = 0;
    virtual std::optional<RecordBatch> nextBatch(SyncEngine& engine) = 0;
};

// Fetches and sends record changes of one zone; keeps its pending changes in an opaque state
// that survives restarts (handed out in state-update events, given back when built).
class SyncEngine {
public:
    virtual ~SyncEngine() = default;
    virtual QCoro::Task<Result<void, SyncError>> fetchChanges() = 0;
    virtual QCoro::Task<Result<void, SyncError>> sendChanges() = 0;
    virtual void addPendingZoneSave() = 0;
    virtual bool hasPendingZoneSave() const = 0;
    virtual void addPendingRecordZoneChanges(const QList<PendingChange>& changes) = 0;
    virtual QList<PendingChange> pendingRecordZoneChanges() const = 0;
    // Files in the shared place that the last fetch ignored because none of the user's
    // computers wrote them.
    virtual int ignoredFileCount() const { return 0; }
    // The last fetch read something another computer of the account wrote.
    virtual bool sawOtherDevices() const { return false; }
    // Housekeeping after a successful pass (the folder engine folds its older batches).
    virtual QCoro::Task<> maintain() { co_return; }
};

} // namespace zenspan
