#include "sync/FolderSyncEngine.h"

#include "support/Json.h"
#include "support/Localization.h"
#include "sync/FileThreads.h"
#include "sync/SyncAccount.h"
#include "sync/SyncKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace zenspan {

namespace {

// Version 2: the header holds the HMAC-SHA256 of the body under the account's key.
const QByteArray kMagic = "ZSB2 ";

bool isCanonicalUuid(const QString& text) {
    auto id = json::uuidFromText(text);
    return id && json::uuidText(*id) == text;
}

std::optional<QString> readIdFile(const ConfinedFolder& files, const QString& path, const QString& key) {
    const ConfinedFolder::Read read = files.read(path, 64 * 1024);
    if (read.status != ConfinedFolder::ReadStatus::ok)
        return std::nullopt;
    auto value = json::parse(read.bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    const QJsonValue id = value->toObject().value(key);
    if (!id.isString() || !isCanonicalUuid(id.toString()))
        return std::nullopt;
    return id.toString();
}

QByteArray idFile(const QString& key, const QString& id) {
    QJsonObject o;
    o.insert(key, id);
    return json::write(o).value_or(QByteArray());
}

QJsonValue tagJson(const SyncTag& tag) {
    return QJsonArray{tag.lamport, tag.device};
}

std::optional<SyncTag> tagFrom(const QJsonValue& v) {
    if (!v.isArray() || v.toArray().size() != 2)
        return std::nullopt;
    auto lamport = json::decode<qint64>(v.toArray().at(0));
    auto device = json::decode<QString>(v.toArray().at(1));
    if (!lamport || *lamport < 1 || *lamport > FolderSyncEngine::lamportLimit || !device || device->isEmpty())
        return std::nullopt;
    return SyncTag{*lamport, *device};
}

SyncError failure(const QString& message) { return SyncError{SyncError::failure, message, std::nullopt}; }

QString folderUnavailable() { return localized("The sync folder can't be read or written."); }

const QRegularExpression& batchName() {
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,17})\\.batch$"));
    return pattern;
}

} // namespace

QByteArray EngineRecord::archivedSystemFields() const {
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("name"), name);
    if (tag)
        o.insert(QStringLiteral("tag"), tagJson(*tag));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<EngineRecord> EngineRecord::fromSystemFields(const QByteArray& bytes) {
    auto value = json::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    json::ObjectReader r(*value);
    EngineRecord record;
    record.type = r.required<QString>(QStringLiteral("type"));
    record.name = r.required<QString>(QStringLiteral("name"));
    record.tag = r.optional(QStringLiteral("tag"), tagFrom);
    if (!r.ok())
        return std::nullopt;
    return record;
}

FolderSyncEngine::FolderSyncEngine(QString folder, QString zone, QString deviceID, QByteArray key,
                                   std::optional<QByteArray> state, SyncEngineDelegate& delegate,
                                   std::function<QDateTime()> now, QObject* guard)
    : m_files(std::move(folder), std::move(zone), deviceID, std::move(key)), m_deviceID(std::move(deviceID)), m_delegate(delegate),
      m_guard(guard), m_guarded(guard != nullptr), m_now(std::move(now)) {
    if (state)
        if (auto decoded = decodeState(*state))
            m_state = std::move(*decoded);
}

FolderSyncEngine::Folder::Folder(QString folder, QString zone, QString deviceID, QByteArray key)
    : m_folder(folder), m_files(std::move(folder)), m_key(std::move(key)), m_zone(std::move(zone)),
      m_deviceID(std::move(deviceID)), m_cache(std::make_shared<Cache>()) {}

// Paths below the chosen folder, as the confined file layer takes them.
QString FolderSyncEngine::Folder::root() const { return QStringLiteral("Zenspan"); }
QString FolderSyncEngine::Folder::zoneDir() const { return root() + QLatin1Char('/') + m_zone; }
QString FolderSyncEngine::Folder::devicesDir() const { return zoneDir() + QStringLiteral("/devices"); }
QString FolderSyncEngine::Folder::batchPath(const QString& device, qint64 seq) const {
    return devicesDir() + QLatin1Char('/') + device + QLatin1Char('/') + QString::number(seq) + QStringLiteral(".batch");
}

std::optional<QString> FolderSyncEngine::Folder::readAccount() const { return SyncAccount::readID(m_folder); }

std::optional<QString> FolderSyncEngine::Folder::readEpoch() const {
    return readIdFile(m_files, zoneDir() + QStringLiteral("/epoch.json"), QStringLiteral("epoch"));
}

bool FolderSyncEngine::Folder::writeEpoch(const QString& epoch) const {
    return m_files.write(zoneDir() + QStringLiteral("/epoch.json"), idFile(QStringLiteral("epoch"), epoch));
}

QStringList FolderSyncEngine::Folder::devices() const {
    QStringList out;
    for (const QString& name : m_files.list(devicesDir(), ConfinedFolder::Kind::folders))
        if (isCanonicalUuid(name))
            out.append(name);
    std::sort(out.begin(), out.end());
    return out;
}

QList<qint64> FolderSyncEngine::Folder::batchNumbers(const QString& device) const {
    QList<qint64> out;
    const QStringList names = m_files.list(devicesDir() + QLatin1Char('/') + device, ConfinedFolder::Kind::files);
    for (const QString& name : names) {
        const auto match = batchName().match(name);
        if (!match.hasMatch())
            continue;
        const qint64 n = match.captured(1).toLongLong();
        if (n <= sequenceLimit) // a larger number is none that a computer of the user's writes
            out.append(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<FolderSyncEngine::Batch> FolderSyncEngine::Folder::readBatch(const QString& device, qint64 seq) const {
    if (seq < 1 || seq > sequenceLimit)
        return std::nullopt;
    const QString path = batchPath(device, seq);
    const std::optional<ConfinedFolder::Stamp> stamp = m_files.stamp(path);
    if (!stamp)
        return std::nullopt;
    {
        QMutexLocker lock(&m_cache->mutex);
        auto cached = m_cache->batches.constFind(path);
        if (cached != m_cache->batches.constEnd() && cached->stamp == *stamp) {
            if (cached->foreign)
                m_cache->foreignSeen.insert(path);
            return cached->batch;
        }
    }
    const ConfinedFolder::Read read = m_files.read(path, batchFileLimit);
    if (read.status == ConfinedFolder::ReadStatus::missing || read.status == ConfinedFolder::ReadStatus::failed)
        return std::nullopt;
    std::optional<Batch> batch;
    bool foreign = read.status != ConfinedFolder::ReadStatus::ok; // too large, or no regular file
    if (read.status == ConfinedFolder::ReadStatus::ok)
        batch = decodeBatch(read.bytes, m_key, &foreign);
    if (batch && (batch->device != device || batch->seq != seq)) {
        batch.reset(); // signed by the user's key, but not this file's
        foreign = true;
    }
    QMutexLocker lock(&m_cache->mutex);
    m_cache->batches.insert(path, Cached{read.stamp, batch, foreign});
    if (foreign)
        m_cache->foreignSeen.insert(path);
    return batch;
}

int FolderSyncEngine::Folder::takeForeignCount() const {
    QMutexLocker lock(&m_cache->mutex);
    const int count = int(m_cache->foreignSeen.size());
    m_cache->foreignSeen.clear();
    return count;
}

bool FolderSyncEngine::Folder::writeBatch(const Batch& batch) const {
    return m_files.write(batchPath(m_deviceID, batch.seq), encodeBatch(batch, m_key));
}

qint64 FolderSyncEngine::Folder::writeBatches(const QString& epoch, qint64 first, const QList<Op>& ops) const {
    // Sized by the payloads, with room to spare for the rest of each operation and for base64.
    const qint64 budget = batchFileLimit / 2;
    Batch batch{epoch, m_deviceID, first, false, {}};
    qint64 size = 0;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        batch.ops.append(ops[i]);
        size += ops[i].payload.size() + ops[i].name.size() * 2 + 256;
        const bool last = i + 1 == ops.size();
        if (!last && size + ops[i + 1].payload.size() + 256 < budget)
            continue;
        if (batch.seq > sequenceLimit || !writeBatch(batch))
            return 0;
        if (last)
            return batch.seq;
        batch = Batch{epoch, m_deviceID, batch.seq + 1, false, {}};
        size = 0;
    }
    return 0;
}

void FolderSyncEngine::Folder::removeBatches(const QList<qint64>& numbers) const {
    for (qint64 n : numbers)
        m_files.remove(batchPath(m_deviceID, n));
}

QHash<QString, FolderSyncEngine::Known> FolderSyncEngine::Folder::newest(const QString& epoch) const {
    QHash<QString, Known> out;
    for (const QString& device : devices()) {
        for (qint64 n : batchNumbers(device)) {
            auto batch = readBatch(device, n);
            if (!batch || batch->epoch != epoch)
                continue;
            for (const Op& op : batch->ops) {
                auto it = out.find(op.name);
                if (it == out.end())
                    out.insert(op.name, Known{op.tag, op.tombstone, op.type});
                else if (it->tag < op.tag)
                    *it = Known{op.tag, op.tombstone, op.type};
            }
        }
    }
    return out;
}

void FolderSyncEngine::PendingQueue::add(const PendingChange& change) {
    // A save and a delete of one record cancel each other's earlier entry.
    auto at = m_position.find(change.name);
    if (at != m_position.end()) {
        m_inOrder.erase(*at);
        *at = m_next;
    } else {
        m_position.insert(change.name, m_next);
    }
    m_inOrder.emplace(m_next++, change);
}

void FolderSyncEngine::PendingQueue::removeOne(const PendingChange& change) {
    auto at = m_position.find(change.name);
    if (at == m_position.end())
        return;
    auto entry = m_inOrder.find(*at);
    if (entry->second != change)
        return;
    m_inOrder.erase(entry);
    m_position.erase(at);
}

QList<PendingChange> FolderSyncEngine::PendingQueue::list() const {
    QList<PendingChange> out;
    out.reserve(qsizetype(m_inOrder.size()));
    for (const auto& [order, change] : m_inOrder)
        out.append(change);
    return out;
}

void FolderSyncEngine::addPendingRecordZoneChanges(const QList<PendingChange>& changes) {
    for (const PendingChange& change : changes)
        m_state.pending.add(change);
}

void FolderSyncEngine::adoptEpoch(const QString& epoch) {
    if (m_state.epoch == epoch)
        return;
    m_state.epoch = epoch;
    m_state.tokens.clear();
    m_state.known.clear();
}

QByteArray FolderSyncEngine::encodeBatch(const Batch& batch, const QByteArray& key) {
    QJsonArray ops;
    for (const Op& op : batch.ops) {
        QJsonObject o;
        o.insert(QStringLiteral("t"), op.type);
        o.insert(QStringLiteral("n"), op.name);
        if (op.tombstone)
            o.insert(QStringLiteral("x"), true);
        else
            o.insert(QStringLiteral("p"), QString::fromLatin1(op.payload.toBase64()));
        o.insert(QStringLiteral("tag"), tagJson(op.tag));
        if (op.base)
            o.insert(QStringLiteral("base"), tagJson(*op.base));
        o.insert(QStringLiteral("at"), op.at);
        ops.append(o);
    }
    QJsonObject body;
    body.insert(QStringLiteral("epoch"), batch.epoch);
    body.insert(QStringLiteral("device"), batch.device);
    body.insert(QStringLiteral("seq"), batch.seq);
    body.insert(QStringLiteral("snapshot"), batch.snapshot);
    body.insert(QStringLiteral("ops"), ops);
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return kMagic + SyncKey::sign(key, text).toHex() + '\n' + text;
}

std::optional<FolderSyncEngine::Batch> FolderSyncEngine::decodeBatch(const QByteArray& bytes, const QByteArray& key,
                                                                     bool* foreign) {
    bool ignored = false;
    bool& notOurs = foreign ? *foreign : ignored;
    notOurs = false;
    const qsizetype headerLength = kMagic.size() + 64 + 1;
    const qsizetype newline = bytes.indexOf('\n');
    const QByteArray body = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    const bool signedHere = bytes.size() >= headerLength && bytes.startsWith(kMagic) && newline == headerLength - 1 &&
                            SyncKey::verify(key, body, QByteArray::fromHex(bytes.mid(kMagic.size(), 64)));
    if (!signedHere) {
        // A whole body under a signature that fails was written by someone else; a body cut
        // short is a copy still on its way.
        notOurs = body.startsWith('{') && body.endsWith('}');
        return std::nullopt;
    }
    auto value = json::parse(body);
    if (!value || !value->isObject())
        return std::nullopt;
    json::ObjectReader r(*value);
    Batch batch;
    batch.epoch = r.required<QString>(QStringLiteral("epoch"));
    batch.device = r.required<QString>(QStringLiteral("device"));
    batch.seq = r.required<qint64>(QStringLiteral("seq"));
    batch.snapshot = r.required<bool>(QStringLiteral("snapshot"));
    const QJsonArray ops = r.required<QJsonArray>(QStringLiteral("ops"));
    if (!r.ok() || batch.seq < 1 || batch.seq > sequenceLimit || !isCanonicalUuid(batch.epoch) ||
        !isCanonicalUuid(batch.device))
        return std::nullopt;
    for (const QJsonValue& v : ops) {
        if (!v.isObject())
            continue;
        json::ObjectReader o(v);
        Op op;
        op.type = o.required<QString>(QStringLiteral("t"));
        op.name = o.required<QString>(QStringLiteral("n"));
        op.tombstone = o.optional<bool>(QStringLiteral("x")).value_or(false);
        auto payload = o.optional<QByteArray>(QStringLiteral("p"));
        op.tag = o.required(QStringLiteral("tag"), tagFrom);
        op.base = o.optional(QStringLiteral("base"), tagFrom);
        op.at = o.required<double>(QStringLiteral("at"));
        if (!o.ok() || op.type.isEmpty() || op.name.isEmpty() || op.tombstone == payload.has_value() ||
            (payload && payload->size() > recordLimit))
            continue; // an operation that does not decode, or is too large, is dropped
        op.payload = payload.value_or(QByteArray());
        batch.ops.append(std::move(op));
    }
    return batch;
}

QByteArray FolderSyncEngine::stateSerialization() const {
    QJsonObject o;
    o.insert(QStringLiteral("account"), m_state.account);
    o.insert(QStringLiteral("epoch"), m_state.epoch);
    o.insert(QStringLiteral("lamport"), m_state.lamport);
    QJsonObject tokens;
    for (auto it = m_state.tokens.constBegin(); it != m_state.tokens.constEnd(); ++it)
        tokens.insert(it.key(), it.value());
    o.insert(QStringLiteral("tokens"), tokens);
    QJsonArray pending;
    for (const PendingChange& p : m_state.pending.list())
        pending.append(QJsonArray{p.op == PendingChange::Op::save ? QStringLiteral("save") : QStringLiteral("delete"),
                                  p.name});
    o.insert(QStringLiteral("pending"), pending);
    o.insert(QStringLiteral("zoneSave"), m_state.zoneSave);
    QJsonObject known;
    for (auto it = m_state.known.constBegin(); it != m_state.known.constEnd(); ++it)
        known.insert(it.key(), QJsonArray{it->tag.lamport, it->tag.device, it->tombstone, it->type});
    o.insert(QStringLiteral("known"), known);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<FolderSyncEngine::State> FolderSyncEngine::decodeState(const QByteArray& bytes) {
    auto value = json::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    json::ObjectReader r(*value);
    State s;
    s.account = r.required<QString>(QStringLiteral("account"));
    s.epoch = r.required<QString>(QStringLiteral("epoch"));
    s.lamport = r.required<qint64>(QStringLiteral("lamport"));
    const QJsonObject tokens = r.required<QJsonObject>(QStringLiteral("tokens"));
    const QJsonArray pending = r.required<QJsonArray>(QStringLiteral("pending"));
    s.zoneSave = r.required<bool>(QStringLiteral("zoneSave"));
    const QJsonObject known = r.required<QJsonObject>(QStringLiteral("known"));
    if (!r.ok())
        return std::nullopt;
    for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
        auto seq = json::decode<qint64>(it.value());
        if (!seq)
            return std::nullopt;
        s.tokens.insert(it.key(), *seq);
    }
    for (const QJsonValue& v : pending) {
        const QJsonArray a = v.toArray();
        if (a.size() != 2 || !a[0].isString() || !a[1].isString())
            return std::nullopt;
        s.pending.add({a[0].toString() == QLatin1String("save") ? PendingChange::Op::save : PendingChange::Op::remove,
                          a[1].toString()});
    }
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        const QJsonArray a = it.value().toArray();
        if (a.size() != 4 || !a[2].isBool() || !a[3].isString())
            return std::nullopt;
        auto tag = tagFrom(QJsonArray{a[0], a[1]});
        if (!tag)
            return std::nullopt;
        s.known.insert(it.key(), Known{*tag, a[2].toBool(), a[3].toString()});
    }
    return s;
}

void FolderSyncEngine::deliver(const SyncEvent& event) {
    if (delegateAlive())
        m_delegate.handleEvent(event, *this);
}

void FolderSyncEngine::emitState() {
    SyncEvent event;
    event.type = SyncEvent::Type::stateUpdate;
    event.stateSerialization = stateSerialization();
    deliver(event);
}

namespace {

// What a fetch read from the folder, on the thread pool.
struct FetchScan {
    std::optional<QString> account;
    std::optional<QString> epoch;
    QList<FolderSyncEngine::Batch> batches; // in reading order, of the current epoch only
    QMap<QString, qint64> tokens;           // after reading
    int foreign = 0;                        // files met that none of the user's computers wrote
};

} // namespace

QCoro::Task<Result<void, SyncError>> FolderSyncEngine::fetchChanges() {
    const Folder files = m_files;
    const QString knownEpoch = m_state.epoch;
    const QMap<QString, qint64> knownTokens = m_state.tokens;
    auto work = [files, knownEpoch, knownTokens]() {
        FetchScan scan;
        files.takeForeignCount();
        scan.account = files.readAccount();
        if (!scan.account)
            return scan;
        scan.epoch = files.readEpoch();
        if (!scan.epoch)
            return scan;
        // A new epoch starts every device from its beginning.
        scan.tokens = knownEpoch == *scan.epoch ? knownTokens : QMap<QString, qint64>();
        for (const QString& device : files.devices()) {
            qint64 token = scan.tokens.value(device, 0);
            const qint64 start = token;
            QList<qint64> numbers;
            bool listed = false;
            for (;;) {
                const qint64 next = token + 1;
                std::optional<Batch> batch = files.readBatch(device, next);
                if (!batch) {
                    // A gap: only a snapshot batch beyond it, which covers everything before
                    // it, lets the reading go on.
                    if (!listed) {
                        numbers = files.batchNumbers(device);
                        listed = true;
                    }
                    for (qint64 n : numbers) {
                        if (n <= next)
                            continue;
                        if (n > next + sequenceLead)
                            break; // beyond any real history: not taken as a snapshot
                        auto candidate = files.readBatch(device, n);
                        if (candidate && candidate->snapshot && candidate->epoch == *scan.epoch) {
                            batch = candidate;
                            break;
                        }
                    }
                    if (!batch)
                        break;
                }
                token = batch->seq;
                if (batch->epoch == *scan.epoch) // else a batch of a deleted zone
                    scan.batches.append(std::move(*batch));
            }
            if (token != start)
                scan.tokens.insert(device, token);
        }
        scan.foreign = files.takeForeignCount();
        return scan;
    };
    const FetchScan scan = co_await onPool<FetchScan>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable()); // given up while the files were read

    if (!scan.account)
        co_return failure(folderUnavailable());
    m_ignoredFiles = scan.foreign;
    if (!m_state.account.isEmpty() && m_state.account != *scan.account) {
        SyncEvent event;
        event.type = SyncEvent::Type::accountChange;
        event.accountChange = SyncEvent::AccountChange::switchAccounts;
        m_state = State{};
        m_state.account = *scan.account;
        deliver(event);
        co_return Result<void, SyncError>();
    }
    bool changed = m_state.account != *scan.account;
    m_state.account = *scan.account;

    if (!m_state.epoch.isEmpty() && scan.epoch != m_state.epoch) {
        // The zone was deleted (a new epoch, or none at all).
        SyncEvent event;
        event.type = SyncEvent::Type::fetchedDatabaseChanges;
        event.deletedZones = {m_files.zone()};
        m_state.epoch.clear();
        m_state.tokens.clear();
        m_state.known.clear();
        deliver(event);
        changed = true;
    }
    if (!scan.epoch) {
        if (changed)
            emitState();
        co_return Result<void, SyncError>();
    }
    if (m_state.epoch != *scan.epoch) {
        adoptEpoch(*scan.epoch);
        changed = true;
    }

    // Newest operation per record, in the order first met.
    QList<QString> order;
    QHash<QString, Op> winners;
    for (const Batch& batch : scan.batches)
        for (const Op& op : batch.ops) {
            if (op.tag.lamport > m_state.lamport + lamportLead)
                continue; // far ahead of every tag known: refused, not adopted
            m_state.lamport = std::max(m_state.lamport, op.tag.lamport);
            auto it = m_state.known.constFind(op.name);
            if (it != m_state.known.constEnd() && !(it->tag < op.tag))
                continue;
            m_state.known.insert(op.name, Known{op.tag, op.tombstone, op.type});
            if (!winners.contains(op.name))
                order.append(op.name);
            winners.insert(op.name, op);
        }
    if (scan.tokens != m_state.tokens) {
        m_state.tokens = scan.tokens;
        changed = true;
    }
    if (!order.isEmpty()) {
        SyncEvent event;
        event.type = SyncEvent::Type::fetchedRecordZoneChanges;
        for (const QString& name : order) {
            const Op& op = winners[name];
            if (op.tombstone)
                event.deletions.append({op.type, op.name});
            else
                event.modifications.append(EngineRecord{op.type, op.name, op.payload, op.tag});
        }
        deliver(event);
    }
    if (changed)
        emitState();
    co_return Result<void, SyncError>();
}

namespace {

// What a send needs to know of the folder, read on the thread pool.
struct SendScan {
    std::optional<QString> account;
    std::optional<QString> epoch;
    bool epochWriteFailed = false;
    QHash<QString, FolderSyncEngine::Known> newest;
    QList<qint64> ownNumbers;
};

} // namespace

QCoro::Task<Result<void, SyncError>> FolderSyncEngine::sendChanges() {
    std::optional<RecordBatch> batch = delegateAlive() ? m_delegate.nextBatch(*this) : std::nullopt;
    const bool sending = batch && !batch->changes.isEmpty();
    if (!sending && !m_state.zoneSave)
        co_return Result<void, SyncError>(); // nothing to do in the folder
    const Folder files = m_files;
    const bool zoneSave = m_state.zoneSave;
    const QString knownEpoch = m_state.epoch;
    auto work = [files, zoneSave, knownEpoch, sending]() {
        SendScan scan;
        scan.account = files.readAccount();
        if (!scan.account)
            return scan;
        scan.epoch = files.readEpoch();
        if (zoneSave && !scan.epoch) {
            const QString fresh = json::uuidText(QUuid::createUuid());
            if (!files.writeEpoch(fresh)) {
                scan.epochWriteFailed = true;
                return scan;
            }
            scan.epoch = fresh;
        }
        const QString current = zoneSave ? scan.epoch.value_or(QString()) : knownEpoch;
        if (sending && scan.epoch && !current.isEmpty() && current == *scan.epoch)
            scan.newest = files.newest(current);
        // Only batches this device wrote count: a file someone else put in its folder must not
        // move its numbering.
        for (qint64 n : files.batchNumbers(files.deviceID()))
            if (files.readBatch(files.deviceID(), n))
                scan.ownNumbers.append(n);
        return scan;
    };
    const SendScan scan = co_await onPool<SendScan>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable());
    if (!scan.account || scan.epochWriteFailed)
        co_return failure(folderUnavailable());
    bool changed = false;
    if (zoneSave && m_state.zoneSave && scan.epoch) {
        adoptEpoch(*scan.epoch);
        m_state.zoneSave = false;
        changed = true;
    }
    const bool zoneThere = scan.epoch && !m_state.epoch.isEmpty() && *scan.epoch == m_state.epoch;
    m_ownBatches = int(scan.ownNumbers.size());
    if (!sending) {
        if (changed)
            emitState();
        co_return Result<void, SyncError>();
    }

    SyncEvent sent;
    sent.type = SyncEvent::Type::sentRecordZoneChanges;
    QList<Op> ops;
    QList<PendingChange> handled;
    QHash<QString, Known> newest = m_state.known;
    if (zoneThere)
        for (auto it = scan.newest.constBegin(); it != scan.newest.constEnd(); ++it) {
            auto mine = newest.find(it.key());
            if (mine == newest.end())
                newest.insert(it.key(), *it);
            else if (mine->tag < it->tag)
                *mine = *it;
        }
    qint64 lamport = m_state.lamport;
    for (const Known& k : std::as_const(newest))
        if (k.tag.lamport <= m_state.lamport + lamportLead) // one far ahead is not adopted
            lamport = std::max(lamport, k.tag.lamport);
    const double now = double(m_now().toMSecsSinceEpoch()) / 1000.0;
    const SyncError zoneGone{SyncError::zoneNotFound,
                             localized("Zenspan's data in the sync folder was removed or started over."), std::nullopt};
    const SyncError missing{SyncError::unknownItem, localized("The record is not there."), std::nullopt};
    for (const PendingChange& change : batch->changes) {
        handled.append(change);
        const auto it = newest.constFind(change.name);
        const bool live = it != newest.constEnd() && !it->tombstone;
        if (change.op == PendingChange::Op::remove) {
            if (!zoneThere) {
                sent.failedDeletes.append({change.name, zoneGone});
            } else if (!live) {
                sent.failedDeletes.append({change.name, missing});
            } else {
                ops.append(Op{it->type, change.name, {}, true, SyncTag{++lamport, m_deviceID}, it->tag, now});
                sent.deletedNames.append(change.name);
            }
            continue;
        }
        std::optional<EngineRecord> record = batch->recordProvider ? batch->recordProvider(change.name) : std::nullopt;
        if (!record)
            continue; // nothing to send for it any more
        if (!zoneThere) {
            sent.failedSaves.append({*record, zoneGone});
            continue;
        }
        const bool stale = record->tag ? (live && !(it->tag == *record->tag)) : live;
        if (record->tag && !live) {
            SyncError gone = missing;
            if (it != newest.constEnd()) // deleted after the version the save is based on
                gone.serverRecord = EngineRecord{it->type, change.name, {}, it->tag};
            sent.failedSaves.append({*record, gone});
            continue;
        }
        if (stale) {
            EngineRecord server{it->type, change.name, {}, it->tag};
            sent.failedSaves.append({*record, {SyncError::serverRecordChanged,
                                               localized("The record was changed on another computer."), server}});
            continue;
        }
        if (record->payload.size() > recordLimit) {
            sent.failedSaves.append({*record, failure(localized("A record is too large to sync."))});
            continue;
        }
        Op op{record->type, record->name, record->payload, false, SyncTag{++lamport, m_deviceID}, record->tag, now};
        EngineRecord saved = *record;
        saved.tag = op.tag;
        sent.savedRecords.append(saved);
        ops.append(std::move(op));
    }
    if (!ops.isEmpty()) {
        const qint64 seq = std::max(scan.ownNumbers.isEmpty() ? 0 : scan.ownNumbers.last(),
                                    m_state.tokens.value(m_deviceID, 0)) + 1;
        const QString epoch = m_state.epoch;
        auto write = [files, epoch, seq, ops]() { return files.writeBatches(epoch, seq, ops); };
        const qint64 last = co_await onPool<qint64>(write);
        if (!delegateAlive())
            co_return failure(folderUnavailable());
        if (last == 0)
            co_return failure(folderUnavailable()); // not all sent: the pending changes stay
        m_ownBatches += int(last - seq + 1);
        // Our own batches count as read when every one before them was.
        if (m_state.tokens.value(m_deviceID, 0) == seq - 1)
            m_state.tokens.insert(m_deviceID, last);
        for (const Op& op : ops)
            m_state.known.insert(op.name, Known{op.tag, op.tombstone, op.type});
    }
    m_state.lamport = lamport;
    for (const PendingChange& change : handled)
        m_state.pending.removeOne(change);
    deliver(sent);
    emitState();
    co_return Result<void, SyncError>();
}

Result<void, SyncError> FolderSyncEngine::deleteZone() {
    const QString fresh = json::uuidText(QUuid::createUuid());
    if (!m_files.writeEpoch(fresh))
        return failure(folderUnavailable());
    adoptEpoch(fresh);
    emitState();
    return {};
}

QCoro::Task<> FolderSyncEngine::maintain() {
    // Counted by the last send; a computer that sends nothing adds no batches.
    if (m_ownBatches >= compactionThreshold) {
        m_ownBatches = 0;
        co_await compact();
    }
}

QCoro::Task<Result<void, SyncError>> FolderSyncEngine::compact() {
    if (m_state.epoch.isEmpty())
        co_return Result<void, SyncError>();
    const Folder files = m_files;
    const QString epoch = m_state.epoch;
    const QString device = m_deviceID;
    const double now = double(m_now().toMSecsSinceEpoch()) / 1000.0;
    struct Outcome {
        bool ok = true;
        qint64 last = 0;     // the newest batch replaced
        qint64 snapshot = 0; // the snapshot's number; 0 when nothing was done
    };
    auto work = [files, epoch, device, now]() {
        Outcome outcome;
        const QList<qint64> numbers = files.batchNumbers(device);
        if (numbers.size() < 2)
            return outcome;
        QHash<QString, Op> newest;
        QList<QString> order;
        QList<qint64> written; // only files this device wrote are removed
        for (qint64 n : numbers) {
            auto batch = files.readBatch(device, n);
            if (batch)
                written.append(n);
            if (!batch || batch->epoch != epoch)
                continue;
            for (const Op& op : batch->ops) {
                auto it = newest.find(op.name);
                if (it == newest.end()) {
                    order.append(op.name);
                    newest.insert(op.name, op);
                } else if (it->tag < op.tag) {
                    *it = op;
                }
            }
        }
        if (written.size() < 2)
            return outcome;
        Batch snapshot{epoch, device, written.last() + 1, true, {}};
        for (const QString& name : order) {
            const Op& op = newest[name];
            if (op.tombstone && now - op.at > double(tombstoneDays) * 86400.0)
                continue;
            snapshot.ops.append(op);
        }
        if (!files.writeBatch(snapshot)) {
            outcome.ok = false;
            return outcome;
        }
        files.removeBatches(written);
        outcome.last = written.last();
        outcome.snapshot = snapshot.seq;
        return outcome;
    };
    const Outcome outcome = co_await onPool<Outcome>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable());
    if (!outcome.ok)
        co_return failure(folderUnavailable());
    if (outcome.snapshot == 0)
        co_return Result<void, SyncError>();
    if (m_state.tokens.value(m_deviceID, 0) >= outcome.last)
        m_state.tokens.insert(m_deviceID, outcome.snapshot);
    emitState();
    co_return Result<void, SyncError>();
}

} // namespace zenspan
