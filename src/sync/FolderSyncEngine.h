#pragma once

#include "support/ConfinedFolder.h"
#include "sync/SyncEngine.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>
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
    // `folder` is the chosen sync folder; `key` the account's sync key, which signs every batch
    // written and must sign every batch read; `now` gives the time of tombstones.
    // `guard`, when given, is the delegate's owner: once it is gone no event is delivered (a
    // pass that was given up may still finish its file work later).
    FolderSyncEngine(QString folder, QString zone, QString deviceID, QByteArray key, std::optional<QByteArray> state,
                     SyncEngineDelegate& delegate, std::function<QDateTime()> now, QObject* guard = nullptr);

    static QString rootOf(const QString& folder) { return folder + QStringLiteral("/Zenspan"); }

    // Limits on what is read from the folder: a batch file (larger ones are refused by their
    // size, unread), one record's payload, Lamport values (far below overflow, and no further
    // ahead of the highest one seen than any real history reaches) and batch numbers.
    static constexpr qint64 batchFileLimit = 64LL * 1024 * 1024;
    static constexpr qint64 recordLimit = 4LL * 1024 * 1024;
    static constexpr qint64 lamportLimit = 1LL << 53;
    static constexpr qint64 lamportLead = 1LL << 32;
    static constexpr qint64 sequenceLimit = 1LL << 40;
    static constexpr qint64 sequenceLead = 1LL << 24;

    QCoro::Task<Result<void, SyncError>> fetchChanges() override;
    QCoro::Task<Result<void, SyncError>> sendChanges() override;
    void addPendingZoneSave() override { m_state.zoneSave = true; }
    bool hasPendingZoneSave() const override { return m_state.zoneSave; }
    void addPendingRecordZoneChanges(const QList<PendingChange>& changes) override;
    QList<PendingChange> pendingRecordZoneChanges() const override { return m_state.pending.list(); }
    int ignoredFileCount() const override { return m_ignoredFiles; }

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
    // The file form of a batch, signed with `key`, and back (strict; none when the signature or
    // anything fails). `foreign`, when given, is set for a whole batch whose signature fails:
    // one that none of the user's computers wrote (a half-copied file is not foreign).
    static QByteArray encodeBatch(const Batch& batch, const QByteArray& key);
    static std::optional<Batch> decodeBatch(const QByteArray& bytes, const QByteArray& key, bool* foreign = nullptr);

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
        Folder(QString folder, QString zone, QString deviceID, QByteArray key);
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
        // Writes `ops` as this device's batches from number `first` on, each under the file
        // limit; the number of the last one, or 0 when one could not be written.
        qint64 writeBatches(const QString& epoch, qint64 first, const QList<Op>& ops) const;
        void removeBatches(const QList<qint64>& numbers) const;
        // The files met since the last call that none of the user's computers wrote.
        int takeForeignCount() const;
        // The newest version of every record in every readable batch of `epoch`.
        QHash<QString, Known> newest(const QString& epoch) const;

    private:
        QString batchPath(const QString& device, qint64 seq) const;
        // Every batch file read, good or not, by the identity of the file: it is read again
        // only once it changed.
        struct Cached {
            ConfinedFolder::Stamp stamp;
            std::optional<Batch> batch;
            bool foreign = false;
        };
        struct Cache {
            QMutex mutex;
            QHash<QString, Cached> batches;
            QSet<QString> foreignSeen;
        };
        QString m_folder;
        ConfinedFolder m_files;
        QByteArray m_key;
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
    int m_ignoredFiles = 0; // files of the folder that the last fetch ignored as not the user's
};

} // namespace zenspan
