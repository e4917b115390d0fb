#include "sync/SyncService.h"

#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "support/Clock.h"
#include "support/Json.h"
#include "support/Localization.h"
#include "support/Logging.h"
#include "sync/FileThreads.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncKey.h"
#include "sync/SyncStore.h"
#include "support/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QSysInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QMutexLocker>
#include <QSet>
#include <utility>

namespace zenspan {

const QString SyncService::enabledKey = QStringLiteral("iCloudSyncEnabled");
const QString SyncService::intervalKey = QStringLiteral("iCloudSyncInterval");
const QString SyncService::deviceIDKey = QStringLiteral("iCloudDeviceID");
const QString SyncService::lastSyncKey = QStringLiteral("iCloudLastSync");
const QString SyncService::folderKey = QStringLiteral("syncFolder");
const QString SyncService::ledgerFile = QStringLiteral("ledger.json");
const QString SyncService::systemFieldsFile = QStringLiteral("system-fields.json");
const QString SyncService::engineStateFile = QStringLiteral("engine-state.json");
const QString SyncService::pendingIncomingFile = QStringLiteral("pending-incoming.json");
const QString SyncService::resendFile = QStringLiteral("resend.json");
const QString SyncService::accountKey = QStringLiteral("syncAccount");

namespace SyncSchedule {

QString rawValue(Interval interval) {
    switch (interval) {
    case Interval::hourly: return QStringLiteral("hourly");
    case Interval::fourHours: return QStringLiteral("fourHours");
    case Interval::daily: return QStringLiteral("daily");
    case Interval::manual: return QStringLiteral("manual");
    }
    return {};
}

std::optional<Interval> intervalFromRaw(const QString& raw) {
    for (Interval i : {Interval::hourly, Interval::fourHours, Interval::daily, Interval::manual})
        if (rawValue(i) == raw)
            return i;
    return std::nullopt;
}

bool isDue(const std::optional<QDateTime>& lastSync, Interval interval, const QDateTime& now) {
    if (interval == Interval::manual)
        return false;
    if (!lastSync || !lastSync->isValid() || *lastSync > now)
        return true;
    const qint64 elapsed = lastSync->secsTo(now);
    switch (interval) {
    case Interval::hourly: return elapsed >= 3600;
    case Interval::fourHours: return elapsed >= 14400;
    case Interval::daily: return elapsed >= 86400;
    case Interval::manual: return false;
    }
    return false;
}

} // namespace SyncSchedule

namespace {

QList<SyncRecord> decodePendingIncoming(const QByteArray& bytes) {
    QList<SyncRecord> out;
    auto value = json::parse(bytes);
    if (!value || !value->isArray())
        return out;
    for (const QJsonValue& v : value->toArray()) {
        json::ObjectReader r(v);
        const QString type = r.required<QString>(QStringLiteral("type"));
        const QString name = r.required<QString>(QStringLiteral("name"));
        const QByteArray payload = r.required<QByteArray>(QStringLiteral("payload"));
        auto kind = SyncRecord::kindFromRaw(type);
        if (r.ok() && kind)
            out.append(SyncRecord{*kind, name, payload});
    }
    return out;
}

} // namespace

SyncService::SyncService(ModelContext& context, UserDefaults& defaults, SyncFiles files, QString deviceName,
                         Clock& clock, QObject* parent)
    : QObject(parent), m_context(context), m_defaults(defaults), m_files(std::move(files)),
      m_deviceName(std::move(deviceName)), m_clock(clock) {
    // Beside the local sync files, not among them: those are wiped when the account changes.
    m_keys = std::make_shared<SyncKeyStore>(QFileInfo(m_files.directory).absolutePath());
    if (auto bytes = m_files.read(ledgerFile))
        if (auto ledger = SyncLedger::fromJson(*bytes))
            m_ledger = std::move(*ledger);
    if (auto bytes = m_files.read(systemFieldsFile)) {
        auto value = json::parse(*bytes);
        if (value && value->isObject()) {
            const QJsonObject object = value->toObject();
            QHash<QString, QByteArray> fields;
            bool ok = true;
            for (auto it = object.constBegin(); it != object.constEnd() && ok; ++it) {
                auto data = json::decode<QByteArray>(it.value());
                ok = data.has_value();
                if (ok)
                    fields.insert(it.key(), *data);
            }
            if (ok)
                m_systemFields = std::move(fields);
        }
    }
    if (auto bytes = m_files.read(pendingIncomingFile))
        m_pendingIncoming = decodePendingIncoming(*bytes);
    // The device ID names this computer's folder inside the sync folder: only a UUID in its
    // standard form is taken, anything else is replaced.
    const std::optional<QString> storedID = m_defaults.stringValue(deviceIDKey);
    const std::optional<QUuid> parsedID = storedID ? json::uuidFromText(*storedID) : std::nullopt;
    if (parsedID && json::uuidText(*parsedID) == *storedID) {
        m_deviceID = *storedID;
    } else {
        m_deviceID = json::uuidText(QUuid::createUuid());
        m_defaults.set(deviceIDKey, m_deviceID);
    }
    m_enabled = m_defaults.boolValue(enabledKey).value_or(true);
    m_interval = SyncSchedule::intervalFromRaw(m_defaults.stringValue(intervalKey).value_or(QString()))
                     .value_or(SyncSchedule::Interval::fourHours);
    if (auto seconds = m_defaults.doubleValue(lastSyncKey))
        m_lastSync = json::dateFromReferenceSeconds(*seconds);
    m_folder = m_defaults.stringValue(folderKey).value_or(QString());
    const QJsonObject member = m_defaults.value(accountKey).toObject();
    const QString account = member.value(QStringLiteral("account")).toString();
    if (json::uuidFromText(account)) // anything else: no account remembered
        m_member = {account, member.value(QStringLiteral("madeHere")).toBool(),
                    member.value(QStringLiteral("shared")).toBool()};
    // A computer that remembers its account holds its key (until a pass finds otherwise): its
    // code can be shown before any pass.
    m_holdsKey = !m_member.account.isEmpty();
    m_resendAll = m_files.read(resendFile).has_value();
    if (m_enabled)
        startSchedule();
}

SyncService::~SyncService() = default;

QString SyncService::hostDeviceName() {
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? localized("This Computer") : host;
}

void SyncService::setStatus(Status status) {
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit statusChanged();
}

void SyncService::setLastSync(std::optional<QDateTime> date) {
    if (m_lastSync == date)
        return;
    m_lastSync = std::move(date);
    emit lastSyncChanged();
}

void SyncService::setEnabled(bool enabled) {
    m_defaults.set(enabledKey, enabled);
    const bool changed = m_enabled != enabled;
    m_enabled = enabled;
    if (enabled) {
        startSchedule();
    } else {
        m_timer.cancel();
        setStatus({Status::Kind::off, {}});
    }
    if (changed)
        emit enabledChanged();
}

void SyncService::setInterval(SyncSchedule::Interval interval) {
    m_defaults.set(intervalKey, SyncSchedule::rawValue(interval));
    if (m_interval == interval)
        return;
    m_interval = interval;
    emit intervalChanged();
}

void SyncService::setSyncFolder(const QString& folder) {
    m_defaults.set(folderKey, folder);
    if (m_folder == folder)
        return;
    m_folder = folder;
    // The next pass builds an engine over the new folder (its state names the old folder's
    // account, so the new one counts as a switch of accounts). Choosing a folder is what
    // signing in is elsewhere: sync starts with it.
    m_engine.reset();
    setMembership({});
    setHoldsKey(false);
    dropNewCode();
    emit syncFolderChanged();
    if (m_enabled && !m_folder.isEmpty()) {
        QPointer<SyncService> self = this;
        startMainActorTask(this, [self]() -> QCoro::Task<> {
            if (self)
                co_await self->syncNow(false);
        });
    }
}

void SyncService::startSchedule() {
    QPointer<SyncService> self = this;
    startMainActorTask(this, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->syncNow(false);
    });
    Clock* clock = &m_clock;
    m_timer.start([self, clock](CancelToken token) -> QCoro::Task<> {
        for (;;) {
            // The clock belongs to the service's owner: touched only while the service lives.
            if (token.isCancelled() || !self)
                co_return;
            const bool slept = co_await clock->sleep(tickPeriod, token);
            if (!slept || token.isCancelled() || !self)
                co_return;
            if (self->m_enabled && SyncSchedule::isDue(self->m_lastSync, self->m_interval, clock->now())) {
                startMainActorTask(self.data(), [self]() -> QCoro::Task<> {
                    if (self)
                        co_await self->syncNow(false);
                });
            }
        }
    });
}

void SyncService::setKeyring(std::shared_ptr<SecretStore> keyring) {
    m_keys = std::make_shared<SyncKeyStore>(QFileInfo(m_files.directory).absolutePath(), std::move(keyring));
}

QString SyncService::takeNewCode() { return std::exchange(m_newCode, QString()); }

void SyncService::dropNewCode() {
    m_newCode.clear();
    emit codeDropped();
}

void SyncService::setMembership(const SyncAccount::Membership& member) {
    if (m_member == member)
        return;
    m_member = member;
    if (member.account.isEmpty())
        m_defaults.remove(accountKey);
    else
        m_defaults.set(accountKey, QJsonObject{{QStringLiteral("account"), member.account},
                                               {QStringLiteral("madeHere"), member.madeHere},
                                               {QStringLiteral("shared"), member.shared}});
}

void SyncService::setHoldsKey(bool holds) {
    if (m_holdsKey == holds)
        return;
    m_holdsKey = holds;
    emit holdsKeyChanged();
}

QCoro::Task<QString> SyncService::syncCode() {
    const QString account = m_member.account;
    if (!m_holdsKey || account.isEmpty())
        co_return QString();
    std::shared_ptr<const SyncKeyStore> keys = m_keys;
    auto work = [keys, account] {
        const std::optional<QByteArray> key = keys->load(account);
        return key ? SyncKey::code(*key) : QString();
    };
    co_return co_await onPool<QString>(work);
}

QCoro::Task<SyncAccount::Joined> SyncService::join(QString code) {
    QPointer<SyncService> self = this;
    const QString folder = m_folder;
    std::shared_ptr<const SyncKeyStore> keys = m_keys;
    auto work = [folder, keys, code, left = m_member.account, device = m_deviceID] {
        const SyncAccount::Joined joined = SyncAccount::join(folder, *keys, code);
        // The batches this computer wrote under the key of an account it leaves (one that lost
        // a race) are no use to anyone: gone, so that no computer takes them for an intruder's.
        if (joined == SyncAccount::Joined::joined && !left.isEmpty())
            if (const std::optional<QByteArray> oldKey = keys->load(left);
                oldKey && SyncAccount::readVerified(folder, *oldKey).check == SyncAccount::Check::notVerified)
                FolderSyncEngine::removeOwnBatchesUnder(folder, SyncRecord::zoneName(), device, *oldKey);
        return joined;
    };
    const SyncAccount::Joined joined = co_await onPool<SyncAccount::Joined>(work);
    if (self && joined == SyncAccount::Joined::joined && self->m_folder == folder) {
        self->m_engine.reset(); // built again with the key
        self->setMembership({}); // the next pass takes the folder's account as this computer's
        self->dropNewCode();
        co_await self->syncNow(false);
    }
    co_return joined;
}

bool SyncService::canSync() const {
    if (!m_enabled)
        return false;
    switch (m_status.kind) {
    case Status::Kind::idle:
    case Status::Kind::syncing:
    case Status::Kind::failed: return true;
    default: return false;
    }
}

QCoro::Task<> SyncService::syncBeforeQuit() {
    CancelToken done;
    QPointer<SyncService> self = this;
    startMainActorTask(this, [self, done]() -> QCoro::Task<> {
        if (self)
            co_await self->syncNow(true);
        // The files of that send reach the disk before the process ends.
        co_await fileWritesDone();
        done.cancel();
    });
    Clock& clock = m_clock;
    co_await clock.sleep(quitLimit, done);
}

QCoro::Task<std::shared_ptr<SyncEngine>> SyncService::startEngine() {
    if (m_folder.isEmpty()) {
        setStatus({Status::Kind::unavailable, {}});
        co_return std::shared_ptr<SyncEngine>();
    }
    QPointer<SyncService> self = this;
    const QString folder = m_folder;
    std::shared_ptr<const SyncKeyStore> keys = m_keys;
    struct Opening {
        SyncAccount::Opened account;
        bool othersWrote = false; // another computer has written into the folder
    };
    auto open = [folder, keys, member = m_member, device = m_deviceID] {
        Opening out{SyncAccount::open(folder, *keys, member)};
        if (out.account.status == SyncAccount::Status::lostRace)
            out.othersWrote = FolderSyncEngine::otherComputerWrote(folder, SyncRecord::zoneName(), device);
        return out;
    };
    const Opening opening = co_await onPool<Opening>(open);
    const SyncAccount::Opened& account = opening.account;
    if (!self)
        co_return std::shared_ptr<SyncEngine>();
    if (folder != m_folder) {
        setStatus({Status::Kind::notSignedIn, {}});
        co_return std::shared_ptr<SyncEngine>();
    }
    setMembership(account.membership);
    if (!account.newCode.isEmpty()) {
        m_newCode = account.newCode;
        emit newCodeReady();
    }
    switch (account.status) {
    case SyncAccount::Status::ready: break;
    case SyncAccount::Status::unreachable: setStatus({Status::Kind::notSignedIn, {}}); co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::keyUnreadable:
        // Its code cannot be shown either. The key comes back when the keyring answers; if it
        // was kept in a data folder that is gone, the code of another computer brings it back.
        setHoldsKey(false);
        setStatus({Status::Kind::failed,
                   localized("This computer's sync key can't be read: the keyring may be locked, or the key was kept "
                             "in Zenspan's data folder and that folder was moved. Zenspan tries again at the next "
                             "sync. If the key is gone, type the code shown on another of your computers (Show sync "
                             "code on its Sync page) under Add this computer.")});
        co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::unreadable:
        setStatus({Status::Kind::failed, localized("The sync folder's account file can't be read just now. Zenspan "
                                                   "tries again at the next sync.")});
        co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::needsCode:
        // The folder is another computer's account: its code is typed here.
        m_engine.reset();
        setHoldsKey(false);
        setStatus({Status::Kind::notJoined, {}});
        co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::lostRace:
        // This computer's own account, never shared, was replaced by another one. Whose it is
        // cannot be checked without that account's key: when another computer has written
        // into the folder, most likely one that switched sync on at the same time, whose code
        // is typed here (this computer's code is of no use any more, and what that computer
        // wrote is no intruder's). Else the file is most likely not one of the user's: this
        // computer keeps its code, and the user is told both ways out.
        m_engine.reset();
        if (opening.othersWrote) {
            setHoldsKey(false);
            dropNewCode();
            if (m_ignoredFiles != 0) {
                m_ignoredFiles = 0;
                emit ignoredFilesChanged();
            }
            setStatus({Status::Kind::notJoined, lostRaceText()});
        } else {
            setStatus({Status::Kind::notJoined, replacedAloneText()});
        }
        co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::damaged:
        setStatus({Status::Kind::failed,
                   localized("The file Zenspan/account.json in the sync folder is damaged or was not written by "
                             "Zenspan. Move the Zenspan folder inside the sync folder away to start it over.")});
        co_return std::shared_ptr<SyncEngine>();
    case SyncAccount::Status::changed:
        // Nothing is read from or written to the folder until the user has seen to it.
        setStatus({Status::Kind::failed, SyncAccount::changedText()});
        co_return std::shared_ptr<SyncEngine>();
    }
    setHoldsKey(true);
    if (!m_engine) {
        std::optional<QByteArray> state = m_files.read(engineStateFile);
        Clock* clock = &m_clock;
        auto engine = std::make_shared<FolderSyncEngine>(m_folder, SyncRecord::zoneName(), m_deviceID, account.key, state,
                                                         static_cast<SyncEngineDelegate&>(*this),
                                                         [clock] { return clock->now(); }, this);
        if (!engine->startedFromState()) // none, or one that did not hold up
            engine->addPendingZoneSave();
        m_engine = engine;
    }
    std::shared_ptr<SyncEngine> engine = m_engine;
    co_return engine;
}

QCoro::Task<> SyncService::syncNow(bool sendOnly) {
    // One pass at a time: a pass that starts while another waits for its engine or its
    // files returns at once.
    if (!m_enabled || m_status.kind == Status::Kind::syncing || m_passRunning)
        co_return;
    m_passRunning = true;
    QPointer<SyncService> self = this;
    co_await runPass(sendOnly);
    if (self)
        self->m_passRunning = false;
}

QCoro::Task<> SyncService::runPass(bool sendOnly) {
    QPointer<SyncService> self = this;
    std::shared_ptr<SyncEngine> engine = co_await startEngine();
    if (!self || !engine)
        co_return;
    setStatus({Status::Kind::syncing, {}});
    if (!sendOnly) {
        for (int attempt = 0;; ++attempt) {
            const Result<void, SyncError> fetched = co_await engine->fetchChanges();
            if (!self)
                co_return;
            co_await applyFetchedChanges();
            if (!self)
                co_return;
            if (!fetched.ok()) {
                co_await failPass(fetched.error());
                co_return;
            }
            if (engine->ignoredFileCount() != m_ignoredFiles) {
                m_ignoredFiles = engine->ignoredFileCount();
                emit ignoredFilesChanged();
            }
            if (engine->sawOtherDevices() && !m_member.shared && !m_member.account.isEmpty())
                setMembership({m_member.account, m_member.madeHere, true});
            if (engine == m_engine || attempt > 0)
                break;
            // The fetch reset the local state (another account, or the zone deleted): go on
            // with a fresh engine, whose events are the ones that count from now on.
            engine = co_await startEngine();
            if (!self || !engine)
                co_return;
            setStatus({Status::Kind::syncing, {}});
        }
    }
    if (engine != m_engine) {
        engine = co_await startEngine();
        if (!self || !engine)
            co_return;
    }
    co_await queueLocalChanges(engine);
    if (!self)
        co_return;
    m_sendPass = {};
    m_sendIncomplete = false;
    std::optional<SyncError> failure;
    for (;;) {
        const Result<void, SyncError> sent = co_await engine->sendChanges();
        if (!self)
            co_return;
        failure.reset();
        if (!sent.ok())
            failure = sent.error();
        // Records put back by the sent-record handling go out once more in this pass.
        if (m_sendPass.requeued && !m_sendPass.failedForGood && !m_sendPass.resent) {
            m_sendPass.resent = true;
            m_sendPass.requeued = false;
            continue;
        }
        break;
    }
    if (failure) {
        co_await failPass(*failure);
        co_return;
    }
    if (!m_enabled) {
        setStatus({Status::Kind::off, {}}); // switched off during the pass: stays off
        co_return;
    }
    if (m_sendPass.failedForGood)
        co_return; // the status already holds the record's error
    if (m_resendAll && !m_sendIncomplete && !m_sendPass.requeued)
        setResendAll(false); // everything is in the zone that replaced the old one
    co_await engine->maintain();
    if (!self)
        co_return;
    co_await fileWritesDone(); // a pass ends with its files on the disk
    if (!self)
        co_return;
    const QDateTime now = m_clock.now();
    setLastSync(now);
    m_defaults.set(lastSyncKey, json::referenceSeconds(now));
    setStatus({Status::Kind::idle, {}});
}

QCoro::Task<> SyncService::failPass(SyncError error) {
    if (error.code == SyncError::accountChanged) {
        // The account file changed since the pass began: what it is now (another computer's
        // account that won a race, or a file none of the user's computers wrote) is told apart
        // the way a pass's start does, before anything is said.
        QPointer<SyncService> self = this;
        std::shared_ptr<SyncEngine> engine = co_await startEngine();
        if (!self || !engine)
            co_return;
        // This computer's account again: the file changed for a moment only.
        error.message = localized("The sync folder's account file changed while this computer synced. Zenspan tries "
                                  "again at the next sync.");
    }
    setStatus({Status::Kind::failed, error.message});
}

QString SyncService::lostRaceText() {
    return localized("Another computer switched sync on with this folder at the same time as this one, and the folder "
                     "kept its account: type the code shown on that computer (Show sync code on its Sync page) under "
                     "Add this computer. If no other computer of yours uses this folder, move the file "
                     "Zenspan/account.json out of the sync folder instead: this computer then writes its account "
                     "back.");
}

QString SyncService::replacedAloneText() {
    return localized("The sync folder's account file was replaced by another account's, and no other computer has "
                     "written into the folder, so this computer stopped syncing. If no other computer of yours uses "
                     "this folder, move the file Zenspan/account.json out of the sync folder: this computer then "
                     "writes its account back. If you switched sync on on another computer at the same time, type "
                     "the code shown on that computer under Add this computer instead.");
}

EngineRecord SyncService::engineRecord(const SyncRecord& record, const std::optional<QByteArray>& systemFields) {
    EngineRecord out{SyncRecord::rawValue(record.kind), record.name, record.payload, std::nullopt};
    if (systemFields)
        if (auto kept = EngineRecord::fromSystemFields(*systemFields))
            if (kept->type == out.type && kept->name == out.name)
                out.tag = kept->tag;
    return out;
}

namespace {

// What queueing the local changes comes to, worked out off the GUI thread.
struct Queueing {
    QMap<QString, SyncRecord> outgoing;
    QMap<QString, SyncRecord::Key> outgoingDeletes;
    QSet<QString> carried;
    QList<PendingChange> changes;
};

} // namespace

QCoro::Task<> SyncService::queueLocalChanges(std::shared_ptr<SyncEngine> engine) {
    QPointer<SyncService> self = this;
    const quint64 generation = m_generation;
    QList<SyncRecord> records = co_await SyncRecords::currentInSlices(m_context, m_deviceID, &m_recordCache);
    if (!self || m_generation != generation)
        co_return;
    if (m_context.hasChanges())
        m_context.save();
    auto work = [ledger = m_ledger, records = std::move(records), resendAll = m_resendAll]() {
        const SyncLedger::Diff diff = ledger.diff(records);
        Queueing out;
        // After the zone was replaced every record goes again; those not changed since they
        // were last sent or applied go as the versions they were.
        QSet<QString> changedNames;
        if (resendAll)
            for (const SyncRecord& record : diff.changed)
                changedNames.insert(record.name);
        for (const SyncRecord& record : resendAll ? records : diff.changed) {
            if (!out.outgoing.contains(record.name)) {
                out.outgoing.insert(record.name, record);
                if (resendAll && !changedNames.contains(record.name))
                    out.carried.insert(record.name);
            }
            out.changes.append({PendingChange::Op::save, record.name});
        }
        for (const SyncRecord::Key& key : diff.stale) {
            if (!out.outgoingDeletes.contains(key.name))
                out.outgoingDeletes.insert(key.name, key);
            out.changes.append({PendingChange::Op::remove, key.name});
        }
        return out;
    };
    Queueing queued = co_await inBackground<Queueing>(std::move(work));
    if (!self || m_generation != generation)
        co_return;
    releaseOffThread(std::make_tuple(std::exchange(m_outgoing, std::move(queued.outgoing)),
                                     std::exchange(m_outgoingDeletes, std::move(queued.outgoingDeletes)),
                                     std::exchange(m_carried, std::move(queued.carried))));
    if (!queued.changes.isEmpty())
        engine->addPendingRecordZoneChanges(queued.changes);
}

std::optional<RecordBatch> SyncService::nextBatch(SyncEngine& engine) {
    const QList<PendingChange> pending = engine.pendingRecordZoneChanges();
    if (pending.isEmpty())
        return std::nullopt;
    // Copies (shared, not copied, until the service changes its own): the engine may call the
    // provider on one of its file threads.
    auto outgoing = std::make_shared<const QMap<QString, SyncRecord>>(m_outgoing);
    auto fields = std::make_shared<const QHash<QString, QByteArray>>(m_systemFields);
    auto carried = std::make_shared<const QSet<QString>>(m_carried);
    RecordBatch batch;
    batch.changes = pending;
    batch.recordProvider = [outgoing, fields, carried](const QString& name) -> std::optional<EngineRecord> {
        auto it = outgoing->constFind(name);
        if (it == outgoing->constEnd())
            return std::nullopt;
        auto kept = fields->constFind(name);
        EngineRecord record = engineRecord(*it, kept == fields->constEnd() ? std::nullopt : std::optional(*kept));
        record.carried = carried->contains(name);
        return record;
    };
    return batch;
}

void SyncService::handleSent(const SyncEvent& event, SyncEngine& engine) {
    for (const EngineRecord& saved : event.savedRecords) {
        m_systemFields.insert(saved.name, saved.archivedSystemFields());
        auto it = m_outgoing.constFind(saved.name);
        if (it != m_outgoing.constEnd())
            m_ledger.markSent({*it});
    }
    if (!event.failedSaves.isEmpty())
        m_sendIncomplete = true;
    for (const auto& [record, error] : event.failedSaves) {
        const int code = error.code;
        if (code == SyncError::unknownItem && error.serverRecord && takeDeletion(record)) {
            m_systemFields.remove(record.name);
            continue;
        }
        if (code == SyncError::unknownItem || code == SyncError::serverRecordChanged || code == SyncError::zoneNotFound)
            m_sendPass.requeued = true;
        else
            m_sendPass.failedForGood = true;
        if (code == SyncError::unknownItem) {
            m_systemFields.remove(record.name);
        } else if (code == SyncError::zoneNotFound) {
            engine.addPendingZoneSave();
        } else if (code == SyncError::serverRecordChanged) {
            if (error.serverRecord)
                m_systemFields.insert(record.name, error.serverRecord->archivedSystemFields());
        } else {
            setStatus({Status::Kind::failed, error.message});
            continue;
        }
        engine.addPendingRecordZoneChanges({{PendingChange::Op::save, record.name}});
    }
    QStringList deleted = event.deletedNames;
    for (const auto& [name, error] : event.failedDeletes) {
        if (error.code == SyncError::unknownItem)
            deleted.append(name);
        else
            m_sendIncomplete = true;
    }
    for (const QString& name : deleted) {
        m_systemFields.remove(name);
        auto it = m_outgoingDeletes.constFind(name);
        if (it != m_outgoingDeletes.constEnd())
            m_ledger.remove({*it});
    }
    saveFiles();
}

bool SyncService::takeDeletion(const EngineRecord& record) {
    const std::optional<SyncRecord::Kind> kind = SyncRecord::kindFromRaw(record.type);
    if (!kind)
        return false;
    const SyncRecord::Key key{*kind, record.name};
    SyncRecords::apply({}, {key}, m_context, m_deviceID);
    if (m_context.hasChanges())
        m_context.save();
    // A kind whose deletion changes nothing here (a placement) keeps its record: it is saved
    // again as a new one.
    for (const SyncRecord& local : SyncRecords::current(m_context, m_deviceID, &m_recordCache))
        if (local.key() == key)
            return false;
    m_ledger.remove({key});
    return true;
}

void SyncService::handleEvent(const SyncEvent& event, SyncEngine& engine) {
    // Events of an engine that a reset has replaced are not this service's any more.
    if (&engine != m_engine.get())
        return;
    switch (event.type) {
    case SyncEvent::Type::stateUpdate:
        if (m_fetched.isEmpty())
            writeEngineState(event.stateSerialization);
        else
            m_heldEngineState = event.stateSerialization;
        break;
    case SyncEvent::Type::accountChange:
        if (event.accountChange != SyncEvent::AccountChange::signIn)
            resetLocalState();
        break;
    case SyncEvent::Type::fetchedDatabaseChanges:
        // Another of the user's computers replaced the zone. What this computer knows stays
        // (the ledger tells its unsent changes, the system fields the versions it holds): it
        // sends everything again, and a deletion it knows is never undone by it.
        if (event.deletedZones.contains(SyncRecord::zoneName()))
            setResendAll(true);
        break;
    case SyncEvent::Type::fetchedRecordZoneChanges: {
        QList<SyncRecord::Key> deletions;
        for (const auto& [type, name] : event.deletions)
            if (auto kind = SyncRecord::kindFromRaw(type))
                deletions.append({*kind, name});
        // Applied by the pass once the fetch is over, without holding up the user interface.
        m_fetched.append({event.modifications, deletions});
        break;
    }
    case SyncEvent::Type::sentRecordZoneChanges:
        handleSent(event, engine);
        break;
    }
}

namespace {

// What the fetched changes come to before anything is applied (worked out off the GUI thread).
struct Fetched {
    QList<SyncRecord> incoming;             // waiting records first, then the fetched ones
    QHash<QString, QByteArray> systemFields; // with those of every fetched record
};

// Which of them to apply, against the local records and the ledger.
struct ToApply {
    QList<SyncRecord> records;
    QList<SyncRecord::Key> deletions;
};

// The ledger, system fields and waiting records after applying.
struct Applied {
    SyncLedger ledger;
    QHash<QString, QByteArray> systemFields;
    QList<SyncRecord> waiting;
};

// The records whose key is not among `keys`, in their order.
QList<SyncRecord> without(const QList<SyncRecord>& records, const QSet<SyncRecord::Key>& keys) {
    QList<SyncRecord> out;
    for (const SyncRecord& record : records)
        if (!keys.contains(record.key()))
            out.append(record);
    return out;
}

} // namespace

QCoro::Task<> SyncService::applyFetched(QList<EngineRecord> modifications, QList<SyncRecord::Key> deletions) {
    QPointer<SyncService> self = this;
    const quint64 generation = m_generation;
    auto current = [&]() { return self && m_generation == generation; };

    auto prepare = [modifications, deletions, waiting = m_pendingIncoming, fields = m_systemFields]() mutable {
        Fetched out;
        QSet<SyncRecord::Key> fetchedKeys;
        QList<SyncRecord> fetched;
        for (const EngineRecord& record : std::as_const(modifications)) {
            fields.insert(record.name, record.archivedSystemFields());
            if (auto kind = SyncRecord::kindFromRaw(record.type)) {
                fetched.append(SyncRecord{*kind, record.name, record.payload});
                fetchedKeys.insert({*kind, record.name});
            }
        }
        for (const SyncRecord::Key& key : std::as_const(deletions))
            fetchedKeys.insert(key);
        // Records still waiting for their workspace or window come first, unless something
        // newer about them has just arrived.
        out.incoming = without(waiting, fetchedKeys) + fetched;
        out.systemFields = std::move(fields);
        return out;
    };
    Fetched fetched = co_await inBackground<Fetched>(std::move(prepare));
    if (!current())
        co_return;
    // The values replaced here may be as large as the store: freed off this thread.
    releaseOffThread(std::exchange(m_systemFields, std::move(fetched.systemFields)));

    QList<SyncRecord> local = co_await SyncRecords::currentInSlices(m_context, m_deviceID, &m_recordCache);
    if (!current())
        co_return;
    auto choose = [ledger = m_ledger, local, incoming = fetched.incoming, deletions]() {
        const SyncLedger::Diff diff = ledger.diff(local);
        QSet<SyncRecord::Key> changedKeys;
        for (const SyncRecord& record : diff.changed)
            changedKeys.insert(record.key());
        // A local deletion not sent yet wins over an incoming edit, as a local edit does.
        QSet<SyncRecord::Key> unsent = changedKeys;
        for (const SyncRecord::Key& key : diff.stale)
            unsent.insert(key);
        ToApply out;
        out.records = without(incoming, unsent);
        for (const SyncRecord::Key& key : deletions)
            if (!changedKeys.contains(key))
                out.deletions.append(key);
        return out;
    };
    ToApply chosen = co_await inBackground<ToApply>(std::move(choose));
    if (!current())
        co_return;

    SyncRecords::ApplyOutcome outcome =
        co_await SyncRecords::applyInSlices(chosen.records, chosen.deletions, m_context, m_deviceID);
    if (!current())
        co_return;
    if (m_context.hasChanges())
        m_context.save();

    QList<SyncRecord> after = co_await SyncRecords::currentInSlices(m_context, m_deviceID, &m_recordCache);
    if (!current())
        co_return;
    // Marked in their local form, so that the next comparison finds them unchanged.
    auto settle = [ledger = m_ledger, fields = m_systemFields, after, outcome, deletions = chosen.deletions]() mutable {
        QHash<SyncRecord::Key, qsizetype> index;
        index.reserve(after.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            if (!index.contains(after[i].key()))
                index.insert(after[i].key(), i);
        QList<SyncRecord> mark;
        for (const SyncRecord& record : outcome.applied) {
            auto it = index.constFind(record.key());
            if (it != index.constEnd())
                mark.append(after[*it]);
        }
        Applied out;
        ledger.markSent(mark);
        ledger.remove(deletions);
        for (const SyncRecord::Key& key : deletions)
            fields.remove(key.name);
        out.waiting = without(outcome.deferred, QSet<SyncRecord::Key>(deletions.begin(), deletions.end()));
        out.ledger = std::move(ledger);
        out.systemFields = std::move(fields);
        return out;
    };
    Applied applied = co_await inBackground<Applied>(std::move(settle));
    if (!current())
        co_return;
    releaseOffThread(std::make_tuple(std::exchange(m_ledger, std::move(applied.ledger)),
                                     std::exchange(m_systemFields, std::move(applied.systemFields)),
                                     std::exchange(m_pendingIncoming, std::move(applied.waiting))));
    releaseOffThread(std::make_tuple(std::move(fetched), std::move(local), std::move(chosen), std::move(outcome),
                                     std::move(after), std::move(modifications)));
    co_await saveFilesOffThread();
}

QCoro::Task<> SyncService::applyFetchedChanges() {
    QPointer<SyncService> self = this;
    while (self && !m_fetched.isEmpty()) {
        FetchedChanges next = m_fetched.takeFirst();
        // Moved: the last holder of a large batch must not be this (the GUI) thread.
        co_await applyFetched(std::move(next.modifications), std::move(next.deletions));
    }
    if (!self)
        co_return;
    // Only now does the engine's state (which counts these changes as read) reach the disk: a
    // pass that ends before they are applied fetches them again on the next start.
    if (m_heldEngineState)
        writeEngineState(std::exchange(m_heldEngineState, {}));
}

void SyncService::resetLocalState() {
    ++m_generation;
    m_fetched.clear();
    m_heldEngineState = {};
    {
        // Engine states of the replaced engine still waiting to be written are dropped.
        QMutexLocker lock(&m_fileWrites->mutex);
        m_fileWrites->cancelledUpTo = m_fileWritesQueued;
        m_files.removeAll();
    }
    m_resendAll = false;
    m_carried.clear();
    m_ledger = SyncLedger{};
    m_systemFields.clear();
    m_pendingIncoming.clear();
    m_engine.reset();
    setLastSync(std::nullopt);
    m_defaults.remove(lastSyncKey);
}

namespace {

void writeFiles(const SyncFiles& files, const SyncLedger& ledger, const QHash<QString, QByteArray>& systemFields) {
    files.write(ledger.toJson(), SyncService::ledgerFile);
    const QJsonObject fields = json::objectInKeyOrder(
        systemFields, [](const QByteArray& archived) { return QString::fromLatin1(archived.toBase64()); });
    files.write(QJsonDocument(fields).toJson(QJsonDocument::Compact), SyncService::systemFieldsFile);
}

QByteArray pendingIncomingJson(const QList<SyncRecord>& records) {
    QJsonArray array;
    for (const SyncRecord& record : records) {
        QJsonObject o;
        o.insert(QStringLiteral("type"), SyncRecord::rawValue(record.kind));
        o.insert(QStringLiteral("name"), record.name);
        o.insert(QStringLiteral("payload"), QString::fromLatin1(record.payload.toBase64()));
        array.append(o);
    }
    return json::write(array).value_or(QByteArray());
}

} // namespace

void SyncService::setResendAll(bool resend) {
    if (m_resendAll == resend)
        return;
    m_resendAll = resend;
    // In order with the ledger and state written before it: the mark goes only after what it
    // stands for is on the disk.
    queueFileWrite([resend](const SyncFiles& files) {
        if (resend)
            files.write(QByteArrayLiteral("{\"resendAll\":true}"), resendFile);
        else
            QFile::remove(QDir(files.directory).filePath(resendFile));
    });
}

namespace {

// One thread for the sync files, so that they are written in the order they were handed over.
QThreadPool& fileWriteThread() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // never destroyed: see fileThreads()
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace

void SyncService::queueFileWrite(std::function<void(const SyncFiles&)> write) {
    const quint64 number = ++m_fileWritesQueued;
    fileWriteThread().start([writes = m_fileWrites, files = m_files, write = std::move(write), number] {
        lowerThisThread();
        QMutexLocker lock(&writes->mutex);
        if (number <= writes->cancelledUpTo)
            return; // handed over before a reset of the local state
        write(files);
    });
}

void SyncService::writeEngineState(std::function<QByteArray()> serialize) {
    if (serialize)
        queueFileWrite([serialize = std::move(serialize)](const SyncFiles& files) {
            files.write(serialize(), engineStateFile);
        });
}

void SyncService::waitForFileWrites() { fileWriteThread().waitForDone(); }

QCoro::Task<> SyncService::fileWritesDone() {
    co_await onPool<bool>([] {
        waitForFileWrites();
        return true;
    });
}

void SyncService::saveFiles() {
    // Copies: the maps are shared until the service changes its own.
    queueFileWrite([ledger = m_ledger, fields = m_systemFields](const SyncFiles& files) {
        writeFiles(files, ledger, fields);
    });
}

QCoro::Task<> SyncService::saveFilesOffThread() {
    queueFileWrite([ledger = m_ledger, fields = m_systemFields, waiting = m_pendingIncoming](const SyncFiles& files) {
        writeFiles(files, ledger, fields);
        files.write(pendingIncomingJson(waiting), pendingIncomingFile);
    });
    co_await fileWritesDone();
}

} // namespace zenspan
