#pragma once

#include "support/Coroutines.h"
#include "sync/SyncEngine.h"
#include "sync/SyncLedger.h"
#include "sync/SyncRecord.h"
#include "sync/SyncStore.h"
#include "sync/SyncAccount.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace zenspan {

class Clock;
class ModelContext;
class UserDefaults;

namespace SyncSchedule {
enum class Interval { hourly, fourHours, daily, manual };
QString rawValue(Interval interval);
std::optional<Interval> intervalFromRaw(const QString& raw);
// Manual: never. No last sync, or one in the future (a clock set back): due. Else due once
// the interval has passed.
bool isDue(const std::optional<QDateTime>& lastSync, Interval interval, const QDateTime& now);
} // namespace SyncSchedule

struct SyncSendPass {
    bool requeued = false;
    bool failedForGood = false;
    bool resent = false;
};

// Sync between the user's computers through a folder that a file-sync program replicates:
// settings, status, schedule, the passes, and the handling of the engine's events. Main
// thread only.
class SyncService : public QObject, private SyncEngineDelegate {
    Q_OBJECT
public:
    struct Status {
        // notJoined: the folder's account is another computer's, and its code was not typed here.
        enum class Kind { failed, off, unavailable, notSignedIn, notJoined, idle, syncing };
        Kind kind = Kind::off;
        QString message; // failed; notJoined when this computer's own account was replaced
        friend bool operator==(const Status&, const Status&) = default;
    };

    // Stored settings.
    static const QString enabledKey;   // "iCloudSyncEnabled"
    static const QString intervalKey;  // "iCloudSyncInterval"
    static const QString deviceIDKey;  // "iCloudDeviceID"
    static const QString lastSyncKey;  // "iCloudLastSync"
    static const QString folderKey;    // "syncFolder"
    // This computer's part in the sync folder's account (SyncAccount::Membership):
    // {"account": UUID, "madeHere": Bool, "shared": Bool}.
    static const QString accountKey; // "syncAccount"
    // Files in the local sync folder.
    static const QString ledgerFile;        // "ledger.json"
    static const QString systemFieldsFile;  // "system-fields.json"
    static const QString engineStateFile;   // "engine-state.json"
    static const QString pendingIncomingFile; // "pending-incoming.json"
    static const QString resendFile;          // "resend.json": every record is to be sent again

    // The schedule's timer period.
    static constexpr std::chrono::seconds tickPeriod{600};
    // syncBeforeQuit() waits at most this long.
    static constexpr std::chrono::seconds quitLimit{5};

    SyncService(ModelContext& context, UserDefaults& defaults, SyncFiles files, QString deviceName, Clock& clock,
                QObject* parent = nullptr);
    ~SyncService() override;

    // The host's name, or "This Computer".
    static QString hostDeviceName();

    Status status() const { return m_status; }
    std::optional<QDateTime> lastSync() const { return m_lastSync; }
    const QString& deviceID() const { return m_deviceID; }
    const QString& deviceName() const { return m_deviceName; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    SyncSchedule::Interval interval() const { return m_interval; }
    void setInterval(SyncSchedule::Interval interval);
    // The replicated folder; empty when none is chosen (sync is then unavailable).
    const QString& syncFolder() const { return m_folder; }
    void setSyncFolder(const QString& folder);

    // Where the sync key is kept: by default a file of the local sync files' folder only; the
    // app gives the user's keyring, with that file as the fallback.
    void setKeyring(std::shared_ptr<SecretStore> keyring);
    // The code of a key this computer made just now for a new account, until the Sync page
    // shows it (then empty). The code stays there to be seen with syncCode().
    QString takeNewCode();
    bool hasNewCode() const { return !m_newCode.isEmpty(); }
    // This computer holds the key of the sync folder's account (known after a pass).
    bool holdsKey() const { return m_holdsKey; }
    // The code of the key this computer holds, for the user to type on another computer;
    // empty when it holds none. Read from the key store off the GUI thread.
    QCoro::Task<QString> syncCode();
    // "Add this computer": takes the code typed here and syncs when it is right.
    QCoro::Task<SyncAccount::Joined> join(QString code);
    const SyncAccount::Membership& membership() const { return m_member; }
    // Every record is to be sent again (the zone was replaced), with the tags it had.
    bool resendsAll() const { return m_resendAll; }
    // Blocks until the sync files handed to the file-writing thread are written (tests).
    static void waitForFileWrites();
    // Files in the sync folder that the last fetch ignored: none of the user's computers wrote them.
    int ignoredFiles() const { return m_ignoredFiles; }

    bool canSync() const;
    // A pass is under way (also while it still waits for its engine).
    bool isPassRunning() const { return m_passRunning; }
    QCoro::Task<> syncNow(bool sendOnly);
    QCoro::Task<> syncBeforeQuit();

    // The parts of a pass, open to tests.
    const SyncLedger& ledger() const { return m_ledger; }
    const QHash<QString, QByteArray>& systemFields() const { return m_systemFields; }
    const QList<SyncRecord>& pendingIncoming() const { return m_pendingIncoming; }
    const SyncSendPass& sendPass() const { return m_sendPass; }
    // Builds the local records (in slices) and queues on the engine those that differ from the
    // ledger; the comparison runs off the GUI thread.
    QCoro::Task<> queueLocalChanges(std::shared_ptr<SyncEngine> engine);
    std::optional<RecordBatch> nextBatch(SyncEngine& engine) override;
    void handleSent(const SyncEvent& event, SyncEngine& engine);
    // Applies fetched changes: decoding, matching and the ledger's work off this thread, the
    // writes into the store here in slices between which the event loop runs.
    QCoro::Task<> applyFetched(QList<EngineRecord> modifications, QList<SyncRecord::Key> deletions);
    // Applies what the last fetch delivered, in order, then stores the engine state that was
    // held back meanwhile.
    QCoro::Task<> applyFetchedChanges();
    void resetLocalState();
    // Hands the ledger and the system fields (copies) to the file-writing thread.
    void saveFiles();
    // The same with the waiting records, awaited until written.
    QCoro::Task<> saveFilesOffThread();
    // The engine in use (built by the first pass that finds the folder); null until then.
    SyncEngine* engine() const { return m_engine.get(); }
    QCoro::Task<std::shared_ptr<SyncEngine>> startEngine();

    // The record to send for `record` with kept system fields: based on their version when
    // they name the same type and record, else a new record.
    static EngineRecord engineRecord(const SyncRecord& record, const std::optional<QByteArray>& systemFields);

signals:
    void statusChanged();
    void lastSyncChanged();
    void enabledChanged();
    void intervalChanged();
    void syncFolderChanged();
    void newCodeReady();
    // The code shown is no longer this computer's (its account lost to another one's, or it
    // joined another computer's account).
    void codeDropped();
    void holdsKeyChanged();
    void ignoredFilesChanged();

private:
    void handleEvent(const SyncEvent& event, SyncEngine& engine) override;
    void setStatus(Status status);
    void setLastSync(std::optional<QDateTime> date);
    void startSchedule();
    QCoro::Task<> runPass(bool sendOnly);
    // Ends a pass with `error`; a changed account file is first told apart as a pass's start does.
    QCoro::Task<> failPass(SyncError error);
    // What the user is told when this computer's own account file was replaced by another
    // account's: after another computer wrote into the folder, or with no other computer there.
    static QString lostRaceText();
    static QString replacedAloneText();
    // A save refused because another computer deleted the record after the version the save
    // was based on: the deletion wins here too, as a local deletion wins over an incoming
    // edit (saving the record again would bring a workspace back without the windows and
    // applications deleted with it). False when the record is still here afterwards.
    bool takeDeletion(const EngineRecord& record);
    void setMembership(const SyncAccount::Membership& member);
    void setHoldsKey(bool holds);
    void dropNewCode();
    void setResendAll(bool resend);
    // Sync files are written on one thread, in the order they are handed over; a reset of the
    // local state drops those not written yet.
    void queueFileWrite(std::function<void(const SyncFiles&)> write);
    void writeEngineState(std::function<QByteArray()> serialize);
    // Resumes once everything handed over so far is written (awaited on a worker thread).
    static QCoro::Task<> fileWritesDone();

    ModelContext& m_context;
    UserDefaults& m_defaults;
    SyncFiles m_files;
    QString m_deviceName;
    Clock& m_clock;
    Status m_status;
    std::optional<QDateTime> m_lastSync;
    QString m_deviceID;
    bool m_enabled = true;
    SyncSchedule::Interval m_interval = SyncSchedule::Interval::fourHours;
    QString m_folder;
    std::shared_ptr<SyncKeyStore> m_keys;
    QString m_newCode;
    SyncAccount::Membership m_member;
    bool m_holdsKey = false;
    bool m_resendAll = false;
    // The records of a resend that go as the versions they were (unchanged since then).
    QSet<QString> m_carried;
    bool m_sendIncomplete = false; // a record of this pass's send was not saved
    int m_ignoredFiles = 0;
    SyncLedger m_ledger;
    QHash<QString, QByteArray> m_systemFields;
    std::shared_ptr<SyncEngine> m_engine;
    QMap<QString, SyncRecord> m_outgoing;
    QMap<QString, SyncRecord::Key> m_outgoingDeletes;
    QList<SyncRecord> m_pendingIncoming;
    // Fetched changes not applied yet, and the engine state that counts them as read.
    struct FetchedChanges {
        QList<EngineRecord> modifications;
        QList<SyncRecord::Key> deletions;
    };
    QList<FetchedChanges> m_fetched;
    std::function<QByteArray()> m_heldEngineState;
    // Counts resets of the local state: work begun before one is dropped.
    quint64 m_generation = 0;
    struct FileWrites {
        QMutex mutex;
        quint64 cancelledUpTo = 0;
    };
    std::shared_ptr<FileWrites> m_fileWrites = std::make_shared<FileWrites>();
    quint64 m_fileWritesQueued = 0;
    SyncSendPass m_sendPass;
    SyncRecords::RecordCache m_recordCache;
    bool m_passRunning = false;
    TaskSlot m_timer;
};

} // namespace zenspan
