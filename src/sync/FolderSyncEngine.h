#pragma once

#include "sync/SyncEngine.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <memory>
#include <QMap>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <optional>

namespace zenspan {

// The sync engine over a folder that a file-sync program replicates between the user's
// computers. Layout under <folder>/Zenspan:
//   account.json                          {"account": UUID}, written by the first computer
//   <zone>/epoch.json                     {"epoch": UUID}; a new epoch deletes the zone
//   <zone>/devices/<deviceID>/<seq>.batch one send each, immutable, append-only
// Each computer writes only its own devices/<deviceID> folder, so no file has two writers.
// A batch is written under a temporary name that readers ignore and then renamed; it starts
// with the SHA-256 of its body, and a batch whose checksum fails counts as not there yet.
// A record's value is its operation with the greatest tag (Lamport clock, device); the change
// token per device is the highest sequence number read without a gap. Everything read from
// the folder is outside input: decoded strictly, names never used as paths.
class FolderSyncEngine final : public SyncEngine {
public:
    enum class AccountStatus { available, notSignedIn };

    // `folder` is the chosen sync folder; `now` gives the time of tombstones.
    // `guard`, when given, is the delegate's owner: once it is gone no event is delivered (a
    // pass that was given up may still finish its file work later).
    FolderSyncEngine(QString folder, QString zone, QString deviceID, std::optional<QByteArray> state,
                     SyncEngineDelegate& delegate, std::function<QDateTime()> now, QObject* guard = nullptr);

    // Present and writable: available, after writing account.json when there is none.
    static AccountStatus accountStatus(const QString& folder);
    // The same on a worker thread.
    static QCoro::Task<AccountStatus> accountStatusAsync(const QString& folder);
    static QString rootOf(const QString& folder) { return folder + QStringLiteral("/Zenspan"); }

    QCoro::Task<Result<void, SyncError>> fetchChanges() override;
    QCoro::Task<Result<void, SyncError>> sendChanges() override;
    void addPendingZoneSave() override { m_state.zoneSave = true; }
    bool hasPendingZoneSave() const override { return m_state.zoneSave; }
    void addPendingRecordZoneChanges(const QList<PendingChange>& changes) override;
    QList<PendingChange> pendingRecordZoneChanges() const override { return m_state.pending.list(); }

    // Deletes the zone for every computer: writes a new epoch.
    Result<void, SyncError> deleteZone();
    // Replaces this device's batches by one snapshot batch of its newest operations;
    // tombstones older than 90 days are left out.
    QCoro::Task<Result<void, SyncError>> compact();

    QByteArray stateSerialization() const;

    // Compacts once this device has written this many batches.
    static constexpr int compactionThreshold = 32;
    QCoro::Task<> maintain() override;

    // Tombstones live this long in a snapshot.
    static constexpr qint64 tombstoneDays = 90;

    struct Op {
        QString type;
        QString name;
        QByteArray payload;
        bool tombstone = false;
        SyncTag tag;
        std::optional<SyncTag> base;
        double at = 0; // seconds since 1970 when written (tombstones expire by it)
    };
    struct Batch {
        QString epoch;
        QString device;
        qint64 seq = 0;
        bool snapshot = false;
        QList<Op> ops;
    };
    // The file form of a batch and back (strict; none when the checksum or anything fails).
    static QByteArray encodeBatch(const Batch& batch);
    static std::optional<Batch> decodeBatch(const QByteArray& bytes);

public:
    struct Known {
        SyncTag tag;
        bool tombstone = false;
        QString type;
    };

    // The files of one zone in the sync folder, read and written from any one thread at a
    // time (the engine's file work runs on worker threads, so a slow or hung network share
    // never stops the user interface). Copies share one cache of parsed batches.
    class Folder {
    public:
        Folder(QString folder, QString zone, QString deviceID);
        QString root() const;
        QString zoneDir() const;
        QString devicesDir() const;
        const QString& deviceID() const { return m_deviceID; }
        const QString& zone() const { return m_zone; }
        std::optional<QString> readAccount() const;
        std::optional<QString> readEpoch() const;
        bool writeEpoch(const QString& epoch) const;
        QStringList devices() const;
        QList<qint64> batchNumbers(const QString& device) const;
        std::optional<Batch> readBatch(const QString& device, qint64 seq) const;
        bool writeBatch(const Batch& batch) const;
        void removeBatches(const QList<qint64>& numbers) const;
        // The newest version of every record in every readable batch of `epoch`.
        QHash<QString, Known> newest(const QString& epoch) const;

    private:
        struct Cached {
            qint64 size = 0;
            QDateTime modified;
            Batch batch;
        };
        struct Cache {
            QMutex mutex;
            QHash<QString, Cached> batches;
        };
        QString m_folder;
        QString m_zone;
        QString m_deviceID;
        std::shared_ptr<Cache> m_cache;
    };

    // The pending record changes in the order they were added, at most one per record: adding
    // a change replaces the record's earlier one. Found by record name, so adding and taking
    // out one change costs the same however long the queue is.
    class PendingQueue {
    public:
        void add(const PendingChange& change);
        // Takes out the record's change when it is this one.
        void removeOne(const PendingChange& change);
        QList<PendingChange> list() const;

    private:
        std::map<quint64, PendingChange> m_inOrder;
        QHash<QString, quint64> m_position;
        quint64 m_next = 0;
    };

private:
    struct State {
        QString account;
        QString epoch;
        qint64 lamport = 0;
        QMap<QString, qint64> tokens;
        PendingQueue pending;
        bool zoneSave = false;
        QHash<QString, Known> known;
    };
    static std::optional<State> decodeState(const QByteArray& bytes);

    // Events go to the delegate while its owner (when one was given) lives.
    bool delegateAlive() const { return !m_guarded || m_guard; }
    void deliver(const SyncEvent& event);
    void emitState();
    void adoptEpoch(const QString& epoch);

    Folder m_files;
    QString m_deviceID;
    SyncEngineDelegate& m_delegate;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
    std::function<QDateTime()> m_now;
    State m_state;
    int m_ownBatches = 0; // this device's batches in the folder, as the last send counted them
};

} // namespace zenspan
