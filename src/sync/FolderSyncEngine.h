#pragma once

#include "support/ConfinedFolder.h"
#include "sync/SyncAccount.h"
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
//   account.json                          the account (SyncAccount), signed with its key
//   <zone>/epoch.json                     {"epoch": UUID, "generation": n, "signature": …}
//   <zone>/devices/<deviceID>/<seq>.batch one send each, immutable, append-only
// Each computer writes only its own devices/<deviceID> folder, so no file has two writers.
// A batch is written under a temporary name that readers ignore and then renamed; it starts
// with the HMAC of its body under the account's key, and a batch whose whole body fails it
// was written by none of the user's computers and is ignored.
// A record's value is its operation with the greatest tag (Lamport clock, device); the change
// token per device is the highest sequence number read without a gap. Everything read from
// the folder is outside input: decoded strictly, names never used as paths.
//
// The epoch names the zone. A computer takes a new one only when it is signed with the key and
// its generation is above the one it holds (or equal, with the greater UUID: two computers
// that replaced the zone at once); anything else in the file is ignored and counted, and at
// the next send the computer writes its own epoch back. Replacing the zone loses nothing: a
// computer keeps what it knows of every record, sends its records again with the tags they
// had (EngineRecord::carried) and the deletions it knows with theirs, so that what came after
// a version still wins over it in the new zone. Batches of an older epoch are never read once
// a newer one was taken. Batches name their epoch's generation too: a computer that has no
// epoch yet takes the newest one that the file or any batch names, so an earlier epoch file put
// back cannot lead it into a zone the others have left.
class FolderSyncEngine final : public SyncEngine {
public:
    // `folder` is the chosen sync folder; `key` the account's sync key, which signs every batch
    // and control file written and must sign every one read; `now` gives the time of tombstones.
    // `guard`, when given, is the delegate's owner: once it is gone no event is delivered (a
    // pass that was given up may still finish its file work later). A `state` that does not
    // decode, or holds values outside the engine's ranges, counts as none.
    FolderSyncEngine(QString folder, QString zone, QString deviceID, QByteArray key, std::optional<QByteArray> state,
                     SyncEngineDelegate& delegate, std::function<QDateTime()> now, QObject* guard = nullptr);

    static QString rootOf(const QString& folder) { return folder + QStringLiteral("/Zenspan"); }

    // Limits on what is read from the folder: a batch file (larger ones are refused by their
    // size, unread), one record's payload, Lamport values (far below overflow, and no further
    // ahead of the highest one seen than any real history reaches), batch numbers and epoch
    // generations.
    static constexpr qint64 batchFileLimit = 64LL * 1024 * 1024;
    static constexpr qint64 recordLimit = 4LL * 1024 * 1024;
    static constexpr qint64 lamportLimit = 1LL << 53;
    static constexpr qint64 lamportLead = 1LL << 32;
    static constexpr qint64 sequenceLimit = 1LL << 40;
    static constexpr qint64 sequenceLead = 1LL << 24;
    static constexpr qint64 generationLimit = 1LL << 40;

    QCoro::Task<Result<void, SyncError>> fetchChanges() override;
    QCoro::Task<Result<void, SyncError>> sendChanges() override;
    void addPendingZoneSave() override { m_state.zoneSave = true; }
    bool hasPendingZoneSave() const override { return m_state.zoneSave; }
    void addPendingRecordZoneChanges(const QList<PendingChange>& changes) override;
    QList<PendingChange> pendingRecordZoneChanges() const override { return m_state.pending.list(); }
    int ignoredFileCount() const override { return m_ignoredFiles; }
    bool sawOtherDevices() const override { return m_sawOthers; }
    // The engine was built from a saved state (one that decoded).
    bool startedFromState() const { return m_fromState; }

    // Replaces the zone for every computer: writes a new epoch, one generation on.
    Result<void, SyncError> deleteZone();
    // Replaces this device's batches by a snapshot of its newest operations (in as many
    // batches as the file limit asks, the first one marked as the snapshot); tombstones older
    // than 90 days are left out.
    QCoro::Task<Result<void, SyncError>> compact();

    QByteArray stateSerialization() const;
    const QString& epoch() const { return m_state.epoch; }
    qint64 epochGeneration() const { return m_state.generation; }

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
        // The epoch's generation as its writer held it; 0 in a batch from before batches named
        // it. Signed with the rest, so an older epoch file put back cannot hide a newer epoch
        // from a computer that joins.
        qint64 generation = 0;
    };
    // The file form of a batch, signed with `key`, and back (strict; none when the signature or
    // anything fails). `foreign`, when given, is set for a whole batch whose signature fails:
    // one that none of the user's computers wrote (a half-copied file is not foreign).
    static QByteArray encodeBatch(const Batch& batch, const QByteArray& key);
    static std::optional<Batch> decodeBatch(const QByteArray& bytes, const QByteArray& key, bool* foreign = nullptr);

    // What the zone's epoch file says, as a computer holding the key reads it.
    struct EpochFile {
        enum class Kind {
            missing,
            unreadable, // a read error: nothing is decided on it
            foreign,    // not one the user's computers wrote: damaged, a link, or no valid signature
            legacy,     // {"epoch": UUID} as written before the file was signed
            valid,
        };
        Kind kind = Kind::missing;
        QString epoch;
        qint64 generation = 0;
    };
    // What a computer at `epoch` of `generation` (empty and 0 before it has one) makes of it.
    enum class EpochVerdict {
        none,    // no file to go by
        current, // this computer's epoch (a legacy file of it is signed)
        newer,   // a newer epoch: taken
        refused, // an older epoch, or an equal generation that loses: a roll-back
        ignored, // not written by the user's computers
    };
    static EpochVerdict judgeEpoch(const EpochFile& file, const QString& epoch, qint64 generation);

    // Whether a computer other than `deviceID` has written into the zone (its folder under
    // devices/ is there): a replaced account file that names another account is then likely
    // the account of a computer that switched sync on at the same time.
    static bool otherComputerWrote(const QString& folder, const QString& zone, const QString& deviceID);
    // Removes this device's batches that are signed with `key` (an account it left for another
    // one): no computer of the account it takes part in now can read them. The number removed.
    static int removeOwnBatchesUnder(const QString& folder, const QString& zone, const QString& deviceID,
                                     const QByteArray& key);

public:
    struct Known {
        SyncTag tag;
        bool tombstone = false;
        QString type;
    };
    // Whether `candidate` stands over `current` as a record's version: the greater tag does,
    // except that a deleted workspace or rule stays deleted. Its deletion stands over every
    // version written meanwhile, whatever their tags: an edit made on a computer the deletion
    // had not reached yet must not bring the workspace back without the windows, applications
    // and rules deleted with it (or bring back a rule the user deleted). Every computer orders
    // versions alike, so they all end with the same one.
    static bool supersedes(const Known& candidate, const Known& current);
    // A deletion that no later version undoes: a workspace's or a rule's (their names are ids
    // that are never given again).
    static bool isFinalDeletion(const Known& version);
    static Known knownOf(const Op& op) { return Known{op.tag, op.tombstone, op.type}; }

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
        SyncAccount::Verified readAccount() const;
        EpochFile readEpoch() const;
        // A folder in the file's place is moved aside (renamed beside it, nothing in it lost).
        bool writeEpoch(const QString& epoch, qint64 generation) const;
        // The newest epoch that a batch of the user's computers names (a valid EpochFile), or
        // none (missing).
        EpochFile newestInBatches() const;
        QStringList devices() const;
        // This device's folder under devices/, made when missing.
        bool makeDeviceFolder() const;
        // The batch numbers of a device's regular batch files. Anything else under a batch's
        // name (a link, a pipe, a device) counts as a file none of the user's computers wrote.
        QList<qint64> batchNumbers(const QString& device) const;
        std::optional<Batch> readBatch(const QString& device, qint64 seq) const;
        bool writeBatch(const Batch& batch) const;
        // Writes `ops` as this device's batches from number `first` on, each under the file
        // limit, the first one marked as a snapshot when `snapshot`; the number of the last
        // one, or 0 when one could not be written.
        qint64 writeBatches(const QString& epoch, qint64 generation, qint64 first, const QList<Op>& ops,
                            bool snapshot = false) const;
        void removeBatches(const QList<qint64>& numbers) const;
        // Counts a file met that none of the user's computers wrote.
        void countForeign(const QString& path) const;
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
        bool isEmpty() const { return m_inOrder.empty(); }

    private:
        std::map<quint64, PendingChange> m_inOrder;
        QHash<QString, quint64> m_position;
        quint64 m_next = 0;
    };

    // What the engine knows, without its pending changes: what the file work needs (its maps
    // are shared by copies, not copied).
    struct Standing {
        QString account;
        QString epoch;
        qint64 generation = 0; // of the epoch; 0 for one taken before epochs were signed
        qint64 lamport = 0;
        QMap<QString, qint64> tokens;
        bool zoneSave = false;
        QHash<QString, Known> known;
        // Deletions known from a zone that was replaced, still to be written into this one.
        QSet<QString> carry;
    };
    struct State : Standing {
        PendingQueue pending;
    };
    // The state as saved, and back: strict, and every value within the engine's ranges.
    static QByteArray encodeState(const State& state);
    static std::optional<State> decodeState(const QByteArray& bytes);

private:
    // Events go to the delegate while its owner (when one was given) lives.
    bool delegateAlive() const { return !m_guarded || m_guard; }
    void deliver(const SyncEvent& event);
    void emitState();
    // Takes `epoch` as the zone: a replaced zone's deletions are carried into it.
    void adoptEpoch(const QString& epoch, qint64 generation);
    void replaceKnown(QHash<QString, Known> known);
    // Leaving an epoch for a newer one: the deletions this computer knows are carried into the
    // new zone, written there again at the next send.
    static void carryDeletions(const QHash<QString, Known>& known, QSet<QString>& carry);
    Standing standing() const { return m_state; }

    Folder m_files;
    QString m_deviceID;
    SyncEngineDelegate& m_delegate;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
    std::function<QDateTime()> m_now;
    State m_state;
    bool m_fromState = false;
    int m_ownBatches = 0;   // this device's batches in the folder, as the last send counted them
    int m_ignoredFiles = 0; // files of the folder that the last fetch ignored as not the user's
    bool m_sawOthers = false;
};

} // namespace zenspan
