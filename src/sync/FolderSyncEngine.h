#pragma once

#include "sync/SyncEngine.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QUuid>
#include <functional>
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
    FolderSyncEngine(QString folder, QString zone, QString deviceID, std::optional<QByteArray> state,
                     SyncEngineDelegate& delegate, std::function<QDateTime()> now);

    // Present and writable: available, after writing account.json when there is none.
    static AccountStatus accountStatus(const QString& folder);
    static QString rootOf(const QString& folder) { return folder + QStringLiteral("/Zenspan"); }

    QCoro::Task<Result<void, SyncError>> fetchChanges() override;
    QCoro::Task<Result<void, SyncError>> sendChanges() override;
    void addPendingZoneSave() override { m_state.zoneSave = true; }
    bool hasPendingZoneSave() const override { return m_state.zoneSave; }
    void addPendingRecordZoneChanges(const QList<PendingChange>& changes) override;
    QList<PendingChange> pendingRecordZoneChanges() const override { return m_state.pending; }

    // Deletes the zone for every computer: writes a new epoch.
    Result<void, SyncError> deleteZone();
    // Replaces this device's batches by one snapshot batch of its newest operations;
    // tombstones older than 90 days are left out.
    Result<void, SyncError> compact();

    QByteArray stateSerialization() const;

    // Compacts once this device has written this many batches.
    static constexpr int compactionThreshold = 32;
    void maintain() override;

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

private:
    struct Known {
        SyncTag tag;
        bool tombstone = false;
        QString type;
    };
    struct State {
        QString account;
        QString epoch;
        qint64 lamport = 0;
        QMap<QString, qint64> tokens;
        QList<PendingChange> pending;
        bool zoneSave = false;
        QHash<QString, Known> known;
    };
    static std::optional<State> decodeState(const QByteArray& bytes);

    QString root() const { return rootOf(m_folder); }
    QString zoneDir() const;
    QString devicesDir() const;
    std::optional<QString> readAccount() const;
    std::optional<QString> readEpoch() const;
    bool writeEpoch(const QString& epoch, QString* error);
    // Batch numbers present in a device folder, ascending.
    QList<qint64> batchNumbers(const QString& device) const;
    std::optional<Batch> readBatch(const QString& device, qint64 seq) const;
    void emitState();
    void adoptEpoch(const QString& epoch);
    // The newest version of every record in every readable batch of the current epoch.
    QHash<QString, Known> newestInFolder() const;
    bool writeBatch(const Batch& batch, QString* error);

    QString m_folder;
    QString m_zone;
    QString m_deviceID;
    SyncEngineDelegate& m_delegate;
    std::function<QDateTime()> m_now;
    State m_state;
    // Parsed batches by path, with the size and time they had.
    struct Cached {
        qint64 size = 0;
        QDateTime modified;
        std::optional<Batch> batch;
    };
    mutable QHash<QString, Cached> m_cache;
};

} // namespace zenspan
