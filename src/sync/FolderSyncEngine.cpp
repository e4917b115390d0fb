/*
 * Syncs records between computers through a shared folder, where a device appends numbered, signed
 * batch files to its own subfolder and reads those of the other devices. Fetching, sending and
 * compacting share one pattern: a worker on the file threads gets copies of the state, does the
 * file work and returns a plain result; the coroutine then checks that the delegate is still there
 * and applies the result to m_state. Versions of a record are ranked by supersedes(), and an epoch
 * names the current incarnation of the zone, so that batches written under another epoch are
 * passed over. A fetch that finds the epoch file lost sets zoneSave, which makes the next send
 * write the file again; a send also counts this device's batches, and maintain() compacts them by
 * that count.
 */
#include "sync/FolderSyncEngine.h"

#include "support/Json.h"
#include "support/Localization.h"
#include "support/OffThread.h"
#include "sync/FileThreads.h"
#include "sync/SyncAccount.h"
#include "sync/SyncKey.h"
#include "sync/SyncRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace zenspan {

namespace {

// Version 2: the header holds the HMAC-SHA256 of the body under the account's key.
const QByteArray kMagic = "ZSB2 ";

const QString kEpochFile = QStringLiteral("epoch.json");

// The text is parsed and written out again, and must come back unchanged. An ID therefore has a
// single accepted spelling, which matters because epochs and device IDs are compared, ordered and
// used as folder names as plain strings.
bool isCanonicalUuid(const QString& text) {
    auto id = json::uuidFromText(text);
    return id && json::uuidText(*id) == text;
}

// A tag is stored as a pair, for example [7, device], and tagFrom() reads the elements back by
// position.
QJsonValue tagJson(const SyncTag& tag) {
    return QJsonArray{tag.lamport, tag.device};
}

// Gives none for a wrong shape or a value out of range. decodeBatch() then drops the one
// operation, while decodeState() gives up the whole state.
std::optional<SyncTag> tagFrom(const QJsonValue& v) {
    if (!v.isArray() || v.toArray().size() != 2)
        return std::nullopt;
    auto lamport = json::decode<qint64>(v.toArray().at(0));
    auto device = json::decode<QString>(v.toArray().at(1));
    // Lamport values start at 1, since a new tag is made by incrementing the clock first. The
    // upper limit keeps later additions to the clock within range.
    if (!lamport || *lamport < 1 || *lamport > FolderSyncEngine::lamportLimit || !device || device->isEmpty())
        return std::nullopt;
    return SyncTag{*lamport, *device};
}

SyncError failure(const QString& message) { return SyncError{SyncError::failure, message, std::nullopt}; }

QString folderUnavailable() { return localized("The sync folder can't be read or written."); }

SyncError accountChanged() { return SyncError{SyncError::accountChanged, SyncAccount::changedText(), std::nullopt}; }

// One to eighteen digits without a leading zero: "7.batch" matches and "07.batch" does not, so a
// number has one file name. The largest match, 999999999999999999, still fits a qint64, so the
// conversion in batchNumbers() cannot overflow.
const QRegularExpression& batchName() {
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,17})\\.batch$"));
    return pattern;
}

// One shared copy of texts that recur in every operation (record types, device IDs), so that
// hundreds of thousands of records do not each hold their own.
class Interned {
public:
    // The first text of a given value becomes the shared one. Later equal texts are replaced by
    // it, and as QString shares its data implicitly, their own buffers are freed.
    void share(QString& text) {
        auto it = m_texts.constFind(text);
        if (it == m_texts.constEnd())
            m_texts.insert(text);
        else
            text = *it;
    }

private:
    // Needed during one decode only: the decoded records keep the shared buffers alive after the
    // set is gone.
    QSet<QString> m_texts;
};

} // namespace

// Holds which record it is and which version, without the payload or the `carried` mark. A record
// that has no version yet is written without a "tag" key.
QByteArray EngineRecord::archivedSystemFields() const {
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("name"), name);
    if (tag)
        o.insert(QStringLiteral("tag"), tagJson(*tag));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The reverse of archivedSystemFields(): the payload of the result stays empty. The fields are
// read first and the reader is asked once at the end whether they were all in order.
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
    // A state that does not decode is treated like none: the engine starts empty and m_fromState
    // keeps the value it had, so that flag tells a resumed engine from a fresh one.
    if (state)
        if (auto decoded = decodeState(*state)) {
            m_state = std::move(*decoded);
            m_fromState = true;
        }
}

// Copies of a Folder are captured by the workers and share this one cache through the pointer. A
// batch decoded in one fetch or send is thus at hand for the next, and const methods can update
// the cache, under its mutex.
FolderSyncEngine::Folder::Folder(QString folder, QString zone, QString deviceID, QByteArray key)
    : m_folder(folder), m_files(std::move(folder)), m_key(std::move(key)), m_zone(std::move(zone)),
      m_deviceID(std::move(deviceID)), m_cache(std::make_shared<Cache>()) {}

// Paths below the chosen folder, as the confined file layer takes them.
QString FolderSyncEngine::Folder::root() const { return QStringLiteral("Zenspan"); }
QString FolderSyncEngine::Folder::zoneDir() const { return root() + QLatin1Char('/') + m_zone; }
QString FolderSyncEngine::Folder::devicesDir() const { return zoneDir() + QStringLiteral("/devices"); }
// Batch 12 of a device lies at Zenspan/<zone>/devices/<device>/12.batch, while the epoch file lies
// directly in the zone's folder.
QString FolderSyncEngine::Folder::batchPath(const QString& device, qint64 seq) const {
    return devicesDir() + QLatin1Char('/') + device + QLatin1Char('/') + QString::number(seq) + QStringLiteral(".batch");
}

// Fetch and send call this before they look at the epoch or at a batch, and stop there unless the
// check is ok.
SyncAccount::Verified FolderSyncEngine::Folder::readAccount() const { return SyncAccount::readVerified(m_folder, m_key); }

// Sorts the file into kinds that judgeEpoch() weighs. A failed read is kept apart from a missing
// file because a fetch takes a missing file as lost and has it written again, which a passing read
// error must not cause.
FolderSyncEngine::EpochFile FolderSyncEngine::Folder::readEpoch() const {
    using Kind = EpochFile::Kind;
    const ConfinedFolder::Read read = m_files.read(zoneDir() + QLatin1Char('/') + kEpochFile, 64 * 1024);
    switch (read.status) {
    case ConfinedFolder::ReadStatus::missing: return {Kind::missing, {}, 0};
    case ConfinedFolder::ReadStatus::failed: return {Kind::unreadable, {}, 0};
    case ConfinedFolder::ReadStatus::refused:
    case ConfinedFolder::ReadStatus::tooLarge: return {Kind::foreign, {}, 0};
    case ConfinedFolder::ReadStatus::ok: break;
    }
    auto value = json::parse(read.bytes);
    if (!value || !value->isObject())
        return {Kind::foreign, {}, 0};
    const QJsonObject o = value->toObject();
    const QJsonValue epoch = o.value(QStringLiteral("epoch"));
    // The epoch is compared as text with those in batches and in the state, so another spelling of
    // the same UUID would count as a different epoch.
    if (!epoch.isString() || !isCanonicalUuid(epoch.toString()))
        return {Kind::foreign, {}, 0};
    const QJsonValue generation = o.value(QStringLiteral("generation"));
    const QJsonValue signature = o.value(QStringLiteral("signature"));
    // Legacy means that the epoch is the only key. A file with a generation but no signature, or
    // the reverse, fails the check below and counts as foreign.
    if (generation.isUndefined() && signature.isUndefined() && o.size() == 1)
        return {Kind::legacy, epoch.toString(), 0};
    const std::optional<qint64> g = json::decode<qint64>(generation);
    // The signature is verified over the epoch and the generation together, so an epoch cannot be
    // given a higher generation without the account's key.
    if (!g || *g < 1 || *g > generationLimit || !signature.isString() ||
        !SyncKey::verifyEpochSignature(m_key, epoch.toString(), *g, signature.toString()))
        return {Kind::foreign, {}, 0};
    return {Kind::valid, epoch.toString(), *g};
}

// Writes the form that readEpoch() takes as valid, provided that the generation is at least 1;
// callers see to that. False means that the file could not be written.
bool FolderSyncEngine::Folder::writeEpoch(const QString& epoch, qint64 generation) const {
    QJsonObject o;
    o.insert(QStringLiteral("epoch"), epoch);
    o.insert(QStringLiteral("generation"), generation);
    o.insert(QStringLiteral("signature"), SyncKey::epochSignature(m_key, epoch, generation));
    auto bytes = json::write(o);
    if (!bytes)
        return false;
    const QString path = zoneDir() + QLatin1Char('/') + kEpochFile;
    if (m_files.write(path, *bytes))
        return true;
    // A folder cannot be replaced by a file: it goes aside with whatever it holds.
    return m_files.moveFolderAside(path) && m_files.write(path, *bytes);
}

// Goes through the readable batches of all devices and keeps the highest-ranked epoch they name.
// The ranking is that of judgeEpoch(), as if each batch were a signed epoch file: of generations 2
// and 3 the epoch of 3 is returned.
FolderSyncEngine::EpochFile FolderSyncEngine::Folder::newestInBatches() const {
    EpochFile newest;
    for (const QString& device : devices())
        for (qint64 n : batchNumbers(device)) {
            const std::optional<Batch> batch = readBatch(device, n);
            // Generation 0 is what decodeBatch() gives for a batch that names none; such an epoch
            // cannot be ranked against others.
            if (!batch || batch->generation < 1)
                continue;
            const EpochFile named{EpochFile::Kind::valid, batch->epoch, batch->generation};
            if (newest.kind == EpochFile::Kind::missing ||
                judgeEpoch(named, newest.epoch, newest.generation) == EpochVerdict::newer)
                newest = named;
        }
    return newest;
}

// Ranks what a file holds against the epoch and generation held here. With generation 3 held,
// another epoch of generation 4 is newer and one of generation 2 is refused. At equal generations
// the greater epoch text wins, so two computers that start a zone over at the same time settle on
// the same one.
FolderSyncEngine::EpochVerdict FolderSyncEngine::judgeEpoch(const EpochFile& file, const QString& epoch,
                                                           qint64 generation) {
    switch (file.kind) {
    case EpochFile::Kind::missing:
    case EpochFile::Kind::unreadable: return EpochVerdict::none;
    case EpochFile::Kind::foreign: return EpochVerdict::ignored;
    case EpochFile::Kind::legacy:
        // Unsigned: trusted only as the epoch this computer already holds.
        return !epoch.isEmpty() && file.epoch == epoch ? EpochVerdict::current : EpochVerdict::ignored;
    case EpochFile::Kind::valid: break;
    }
    // A computer without an epoch takes any signed one. Unsigned and foreign files were turned
    // away above.
    if (epoch.isEmpty())
        return EpochVerdict::newer;
    // The same epoch is current even when the generations differ; raising the held generation is
    // left to the caller.
    if (file.epoch == epoch)
        return EpochVerdict::current;
    if (file.generation > generation || (file.generation == generation && file.epoch > epoch))
        return EpochVerdict::newer;
    return EpochVerdict::refused;
}

// Looks at the names of device folders and reads no batch, so no key is needed. A computer that
// has made its folder but sent nothing counts too.
bool FolderSyncEngine::otherComputerWrote(const QString& folder, const QString& zone, const QString& deviceID) {
    const Folder files(folder, zone, deviceID, {});
    const QStringList devices = files.devices();
    return std::any_of(devices.begin(), devices.end(), [&](const QString& device) { return device != deviceID; });
}

// readBatch() succeeds only for batches signed with `key`, so files of this device signed with
// another key are left in place. The result is the number of batches that qualified.
int FolderSyncEngine::removeOwnBatchesUnder(const QString& folder, const QString& zone, const QString& deviceID,
                                            const QByteArray& key) {
    const Folder files(folder, zone, deviceID, key);
    QList<qint64> signedWithIt;
    for (qint64 n : files.batchNumbers(deviceID))
        if (files.readBatch(deviceID, n))
            signedWithIt.append(n);
    files.removeBatches(signedWithIt);
    return int(signedWithIt.size());
}

bool FolderSyncEngine::Folder::makeDeviceFolder() const {
    return m_files.makeFolders(devicesDir() + QLatin1Char('/') + m_deviceID);
}

// Folders with other names are passed over. The sorting makes merges repeatable: supersedes() is
// false for equal tags, so among those the version met first stays, and the order of devices
// decides which that is.
QStringList FolderSyncEngine::Folder::devices() const {
    QStringList out;
    for (const QString& name : m_files.list(devicesDir(), ConfinedFolder::Kind::folders))
        if (isCanonicalUuid(name))
            out.append(name);
    std::sort(out.begin(), out.end());
    return out;
}

// Lists the numbers found in file names without opening the files, so a number in the list may
// still turn out unreadable in readBatch().
QList<qint64> FolderSyncEngine::Folder::batchNumbers(const QString& device) const {
    QList<qint64> out;
    const QString dir = devicesDir() + QLatin1Char('/') + device;
    for (const QString& name : m_files.list(dir, ConfinedFolder::Kind::files)) {
        const auto match = batchName().match(name);
        if (!match.hasMatch())
            continue;
        const qint64 n = match.captured(1).toLongLong();
        if (n <= sequenceLimit) // a larger number is none that a computer of the user's writes
            out.append(n);
    }
    // readBatch() gives up on such an entry before it could count it, so it is counted here, where
    // the listing meets it.
    for (const QString& name : m_files.list(dir, ConfinedFolder::Kind::others))
        if (batchName().match(name).hasMatch())
            countForeign(dir + QLatin1Char('/') + name);
    // Sorted as numbers, so 9 comes before 10. Callers take last() for the highest number and look
    // for the first snapshot after a gap.
    std::sort(out.begin(), out.end());
    return out;
}

// Gives the batch from the cache when the file's stamp is unchanged, and otherwise reads, verifies
// and decodes it. None stands for a missing, unreadable, incomplete or foreign file alike; foreign
// ones are also noted for takeForeignCount().
std::optional<FolderSyncEngine::Batch> FolderSyncEngine::Folder::readBatch(const QString& device, qint64 seq) const {
    if (seq < 1 || seq > sequenceLimit)
        return std::nullopt;
    const QString path = batchPath(device, seq);
    const std::optional<ConfinedFolder::Stamp> stamp = m_files.stamp(path);
    if (!stamp)
        return std::nullopt; // none there, or no regular file (counted when the folder is listed)
    {
        // The lock covers just the lookup. The file is read without it, so a slow read does not
        // hold up other users of the cache.
        QMutexLocker lock(&m_cache->mutex);
        auto cached = m_cache->batches.constFind(path);
        // Failed decodings are cached as well, so a foreign file is not read again until its stamp
        // changes. It must be noted as seen again, because takeForeignCount() empties that set
        // between scans.
        if (cached != m_cache->batches.constEnd() && cached->stamp == *stamp) {
            if (cached->foreign)
                m_cache->foreignSeen.insert(path);
            return cached->batch;
        }
    }
    const ConfinedFolder::Read read = m_files.read(path, batchFileLimit);
    // Not cached: the next call tries the file again, as it may have arrived or become readable by
    // then.
    if (read.status == ConfinedFolder::ReadStatus::missing || read.status == ConfinedFolder::ReadStatus::failed)
        return std::nullopt;
    std::optional<Batch> batch;
    bool foreign = read.status != ConfinedFolder::ReadStatus::ok; // too large, or no regular file
    if (read.status == ConfinedFolder::ReadStatus::ok)
        batch = decodeBatch(read.bytes, m_key, &foreign);
    // A valid signature does not show that the file is in its place. A copy of batch 5 renamed to
    // 9, or put in another device's folder, would otherwise move the reading position of that
    // device.
    if (batch && (batch->device != device || batch->seq != seq)) {
        batch.reset(); // signed by the user's key, but not this file's
        foreign = true;
    }
    QMutexLocker lock(&m_cache->mutex);
    // Stored under the stamp that came with the read, not the one looked up before it, since the
    // file may have changed between the two.
    m_cache->batches.insert(path, Cached{read.stamp, batch, foreign});
    if (foreign)
        m_cache->foreignSeen.insert(path);
    return batch;
}

void FolderSyncEngine::Folder::countForeign(const QString& path) const {
    QMutexLocker lock(&m_cache->mutex);
    m_cache->foreignSeen.insert(path);
}

// Hands over the number of distinct paths noted since the last call and starts again from none. A
// fetch calls it first to discard what earlier work noted, and again at the end for its own count.
int FolderSyncEngine::Folder::takeForeignCount() const {
    QMutexLocker lock(&m_cache->mutex);
    const int count = int(m_cache->foreignSeen.size());
    m_cache->foreignSeen.clear();
    return count;
}

// The path is made from this device's ID whatever batch.device says. The two must agree, or
// readBatch() will take the file for a foreign one.
bool FolderSyncEngine::Folder::writeBatch(const Batch& batch) const {
    return m_files.write(batchPath(m_deviceID, batch.seq), encodeBatch(batch, m_key));
}

// Splits the operations over consecutive batches from number `first` and returns the last number
// used. 0 means that a write failed, in which case the batches before it stay in the folder, or
// that `ops` was empty; a caller with nothing to write has to handle that case itself.
qint64 FolderSyncEngine::Folder::writeBatches(const QString& epoch, qint64 generation, qint64 first,
                                              const QList<Op>& ops, bool snapshot) const {
    // Sized by the payloads, with room to spare for the rest of each operation and for base64.
    const qint64 budget = batchFileLimit / 2;
    Batch batch{epoch, m_deviceID, first, snapshot, {}, generation};
    qint64 size = 0;
    for (qsizetype i = 0; i < ops.size(); ++i) {
        batch.ops.append(ops[i]);
        // An estimate for one operation: a payload of 1000 bytes with a name of 36 characters
        // counts as 1000 + 72 + 256 = 1328.
        size += ops[i].payload.size() + ops[i].name.size() * 2 + 256;
        const bool last = i + 1 == ops.size();
        // Looks one operation ahead and closes the batch before the next one would reach the
        // budget. As the current operation is appended first, a batch has at least one, even if
        // that one alone is over the budget.
        if (!last && size + ops[i + 1].payload.size() + ops[i + 1].name.size() * 2 + 256 < budget)
            continue;
        // Checked before writing, because batchNumbers() and readBatch() pass over numbers beyond
        // the limit and the batch would reach nobody.
        if (batch.seq > sequenceLimit || !writeBatch(batch))
            return 0;
        if (last)
            return batch.seq;
        // Only the first batch carries the snapshot mark. If three are written from 8, a reader
        // jumps over the gap to snapshot 8 and then comes to 9 and 10 by counting on.
        batch = Batch{epoch, m_deviceID, batch.seq + 1, false, {}, generation};
        size = 0;
    }
    return 0;
}

// Works in this device's own folder only, and does not report a file that could not be removed.
void FolderSyncEngine::Folder::removeBatches(const QList<qint64>& numbers) const {
    for (qint64 n : numbers)
        m_files.remove(batchPath(m_deviceID, n));
}

// Merges the batches of `epoch` from all devices into the winning version per record, without
// payloads. It ignores the reading positions, so a send sees versions that no fetch has taken yet.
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
                    out.insert(op.name, knownOf(op));
                else if (supersedes(knownOf(op), *it))
                    *it = knownOf(op);
            }
        }
    }
    return out;
}

// Keeps at most one entry per record and moves a changed one to the end. Saving A, saving B and
// deleting A leaves the save of B, then the deletion of A. m_position holds the key of the
// record's entry in m_inOrder, so both must change together.
void FolderSyncEngine::PendingQueue::add(const PendingChange& change) {
    // A save and a delete of one record cancel each other's earlier entry.
    auto at = m_position.find(change.name);
    if (at != m_position.end()) {
        m_inOrder.erase(*at);
        *at = m_next;
    } else {
        m_position.insert(change.name, m_next);
    }
    // The counter only rises, so the keys of m_inOrder stay unique and their order is the order of
    // queuing.
    m_inOrder.emplace(m_next++, change);
}

// Removes the entry only if it is still the very change given. When a save was sent and a deletion
// of the same record was queued meanwhile, the deletion stays for the next send.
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

// Deletions of workspaces and rules are final: no later save outranks them. Records of other kinds
// can be created again by a version with a greater tag.
bool FolderSyncEngine::isFinalDeletion(const Known& version) {
    static const QString workspace = SyncRecord::rawValue(SyncRecord::Kind::workspace);
    static const QString rule = SyncRecord::rawValue(SyncRecord::Kind::rule);
    return version.tombstone && (version.type == workspace || version.type == rule);
}

// The one rule by which versions are ranked; fetch, send and compaction must all use it to come to
// the same result. A final deletion tagged 5 beats a save tagged 9. Otherwise the greater tag
// wins, and equal tags give false, so meeting the same operation twice changes nothing.
bool FolderSyncEngine::supersedes(const Known& candidate, const Known& current) {
    const bool final = isFinalDeletion(candidate);
    if (final != isFinalDeletion(current))
        return final;
    return current.tag < candidate.tag;
}

// Moves the state to another epoch, or just raises the generation when the epoch is already held;
// the reading positions are kept in that case.
void FolderSyncEngine::adoptEpoch(const QString& epoch, qint64 generation) {
    if (m_state.epoch == epoch) {
        m_state.generation = std::max(m_state.generation, generation);
        return;
    }
    // What this computer knows stays known.
    if (!m_state.epoch.isEmpty())
        carryDeletions(m_state.known, m_state.carry);
    m_state.epoch = epoch;
    m_state.generation = generation;
    // The positions were reached while reading for the old epoch. Starting again from 0 makes the
    // next fetch look at each device's batches for the new one.
    m_state.tokens.clear();
}

// Adds names only. The versions are looked up in `known` when the deletions are sent, so those
// entries have to stay there until then.
void FolderSyncEngine::carryDeletions(const QHash<QString, Known>& known, QSet<QString>& carry) {
    for (auto it = known.constBegin(); it != known.constEnd(); ++it)
        if (it->tombstone)
            carry.insert(it.key());
}

void FolderSyncEngine::replaceKnown(QHash<QString, Known> known) {
    // The old map may be the only holder of hundreds of thousands of entries: freed elsewhere.
    releaseOffThread(std::exchange(m_state.known, std::move(known)));
}

// Writes one header line, the magic and 64 hex digits, followed by the JSON body. The signature is
// made over the exact bytes of the body, so a reader can verify them before parsing anything.
QByteArray FolderSyncEngine::encodeBatch(const Batch& batch, const QByteArray& key) {
    QJsonArray ops;
    for (const Op& op : batch.ops) {
        QJsonObject o;
        o.insert(QStringLiteral("t"), op.type);
        o.insert(QStringLiteral("n"), op.name);
        // An operation has either the "x" mark or a payload. decodeBatch() drops one that has both
        // or neither.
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
    // Generation 0 is left out and reads back as 0, the value for a batch whose epoch was never
    // signed.
    if (batch.generation > 0)
        body.insert(QStringLiteral("generation"), batch.generation);
    body.insert(QStringLiteral("ops"), ops);
    const QByteArray text = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return kMagic + SyncKey::sign(key, text).toHex() + '\n' + text;
}

// Checks the signature first, then the batch's own fields, then the operations one by one. A bad
// field gives up the batch, while a bad operation is dropped alone. `foreign` may be null and is
// set only for a whole body whose header or signature does not fit.
std::optional<FolderSyncEngine::Batch> FolderSyncEngine::decodeBatch(const QByteArray& bytes, const QByteArray& key,
                                                                     bool* foreign) {
    bool ignored = false;
    bool& notOurs = foreign ? *foreign : ignored;
    notOurs = false;
    // 5 bytes of magic, 64 hex digits and the line break make 70, so the first line break has to
    // be at index 69.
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
    // From here on the body is known to be signed with the account's key, so one that does not
    // decode gives none without being reported as foreign.
    auto value = json::parse(body);
    if (!value || !value->isObject())
        return std::nullopt;
    json::ObjectReader r(*value);
    Batch batch;
    batch.epoch = r.required<QString>(QStringLiteral("epoch"));
    batch.device = r.required<QString>(QStringLiteral("device"));
    batch.seq = r.required<qint64>(QStringLiteral("seq"));
    batch.snapshot = r.required<bool>(QStringLiteral("snapshot"));
    batch.generation = r.optional<qint64>(QStringLiteral("generation")).value_or(0);
    const QJsonArray ops = r.required<QJsonArray>(QStringLiteral("ops"));
    // The limits are enforced before the numbers are used, since readers go on to add to sequence
    // numbers and to rank generations.
    if (!r.ok() || batch.seq < 1 || batch.seq > sequenceLimit || !isCanonicalUuid(batch.epoch) ||
        !isCanonicalUuid(batch.device) || batch.generation < 0 || batch.generation > generationLimit)
        return std::nullopt;
    Interned texts;
    // Shared first, so that tags made by the same device reuse this text.
    texts.share(batch.device);
    batch.ops.reserve(ops.size());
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
        // `tombstone == has_value()` holds when both are present and when both are absent, and
        // either is malformed: a deletion has no payload and a save must have one.
        if (!o.ok() || op.type.isEmpty() || op.name.isEmpty() || op.tombstone == payload.has_value() ||
            (payload && payload->size() > recordLimit))
            continue; // an operation that does not decode, or is too large, is dropped
        op.payload = payload.value_or(QByteArray());
        texts.share(op.type);
        texts.share(op.tag.device);
        if (op.base)
            texts.share(op.base->device);
        batch.ops.append(std::move(op));
    }
    return batch;
}

// Static and working on a given state, so it can run later and on a copy, as emitState() arranges.
QByteArray FolderSyncEngine::encodeState(const State& state) {
    QJsonObject o;
    o.insert(QStringLiteral("account"), state.account);
    o.insert(QStringLiteral("epoch"), state.epoch);
    o.insert(QStringLiteral("generation"), state.generation);
    o.insert(QStringLiteral("lamport"), state.lamport);
    QJsonObject tokens;
    for (auto it = state.tokens.constBegin(); it != state.tokens.constEnd(); ++it)
        tokens.insert(it.key(), it.value()); // a map: in key order
    o.insert(QStringLiteral("tokens"), tokens);
    // An array of pairs, because the order of the queue has to survive a restart.
    QJsonArray pending;
    for (const PendingChange& p : state.pending.list())
        pending.append(QJsonArray{p.op == PendingChange::Op::save ? QStringLiteral("save") : QStringLiteral("delete"),
                                  p.name});
    o.insert(QStringLiteral("pending"), pending);
    o.insert(QStringLiteral("zoneSave"), state.zoneSave);
    // In key order: an object built in hash order costs a move of its tail at every insert.
    o.insert(QStringLiteral("known"), json::objectInKeyOrder(state.known, [](const Known& k) {
                 // The elements are read back by position in decodeState(): a live version with
                 // Lamport value 7 becomes [7, device, false, type].
                 return QJsonValue(QJsonArray{k.tag.lamport, k.tag.device, k.tombstone, k.type});
             }));
    // A set has no fixed order; sorting makes equal states give equal bytes.
    QStringList carry(state.carry.begin(), state.carry.end());
    carry.sort();
    o.insert(QStringLiteral("carry"), QJsonArray::fromStringList(carry));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray FolderSyncEngine::stateSerialization() const { return encodeState(m_state); }

// Stricter than decodeBatch(): one malformed entry makes the whole state unusable. A state with
// entries quietly left out could lose a pending change or a version the engine relies on.
std::optional<FolderSyncEngine::State> FolderSyncEngine::decodeState(const QByteArray& bytes) {
    auto value = json::parse(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    json::ObjectReader r(*value);
    State s;
    s.account = r.required<QString>(QStringLiteral("account"));
    s.epoch = r.required<QString>(QStringLiteral("epoch"));
    s.generation = r.optional<qint64>(QStringLiteral("generation")).value_or(0); // absent before signed epochs
    s.lamport = r.required<qint64>(QStringLiteral("lamport"));
    const QJsonObject tokens = r.required<QJsonObject>(QStringLiteral("tokens"));
    const QJsonArray pending = r.required<QJsonArray>(QStringLiteral("pending"));
    s.zoneSave = r.required<bool>(QStringLiteral("zoneSave"));
    const QJsonObject known = r.required<QJsonObject>(QStringLiteral("known"));
    const QJsonArray carry = r.optional<QJsonArray>(QStringLiteral("carry")).value_or(QJsonArray());
    // Values outside the engine's ranges (a damaged file) make the whole state unusable: the
    // arithmetic on sequence numbers and Lamport clocks must never run past its limits.
    if (!r.ok() || (!s.account.isEmpty() && !isCanonicalUuid(s.account)) ||
        (!s.epoch.isEmpty() && !isCanonicalUuid(s.epoch)) || s.generation < 0 || s.generation > generationLimit ||
        s.lamport < 0 || s.lamport > lamportLimit)
        return std::nullopt;
    // A position of 0 is allowed and means that nothing of that device was read yet.
    for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
        auto seq = json::decode<qint64>(it.value());
        if (!seq || *seq < 0 || *seq > sequenceLimit || !isCanonicalUuid(it.key()))
            return std::nullopt;
        s.tokens.insert(it.key(), *seq);
    }
    for (const QJsonValue& v : pending) {
        const QJsonArray a = v.toArray();
        if (a.size() != 2 || !a[0].isString() || !a[1].isString() || a[1].toString().isEmpty())
            return std::nullopt;
        const QString op = a[0].toString();
        if (op != QLatin1String("save") && op != QLatin1String("delete"))
            return std::nullopt;
        // Goes through the queue's own add(), which rebuilds both of its maps. If a record is
        // listed twice, its last entry stands.
        s.pending.add({op == QLatin1String("save") ? PendingChange::Op::save : PendingChange::Op::remove, a[1].toString()});
    }
    Interned texts;
    s.known.reserve(known.size());
    for (auto it = known.constBegin(); it != known.constEnd(); ++it) {
        const QJsonArray a = it.value().toArray();
        if (a.size() != 4 || !a[2].isBool() || !a[3].isString() || a[3].toString().isEmpty())
            return std::nullopt;
        // The first two elements have the form of a stored tag, so its range checks apply here
        // too.
        auto tag = tagFrom(QJsonArray{a[0], a[1]});
        if (!tag)
            return std::nullopt;
        Known k{*tag, a[2].toBool(), a[3].toString()};
        texts.share(k.tag.device);
        texts.share(k.type);
        s.known.insert(it.key(), std::move(k));
    }
    for (const QJsonValue& v : carry) {
        if (!v.isString() || v.toString().isEmpty())
            return std::nullopt;
        s.carry.insert(v.toString());
    }
    return s;
}

// Drops the event when the delegate is gone, as m_delegate is a plain reference. The delegate is
// handed this engine and may queue changes while it handles the event, so the callers bring the
// state in order beforehand.
void FolderSyncEngine::deliver(const SyncEvent& event) {
    if (delegateAlive())
        m_delegate.handleEvent(event, *this);
}

void FolderSyncEngine::emitState() {
    SyncEvent event;
    event.type = SyncEvent::Type::stateUpdate;
    // A copy (the large maps are shared, not copied), encoded by whoever writes it down.
    event.stateSerialization = [state = m_state]() { return encodeState(state); };
    deliver(event);
}

namespace {

// What a computer at `epoch` of `generation` makes of the zone's epoch. One that has no epoch
// yet (joining, or starting over) goes by the newest epoch anything signed in the folder
// names: an older epoch file put back, whose zone the others left (its batches may still be
// there, or be put back too), never leads it back in time.
struct EpochReading {
    // The file as it was read, even when the batches name a newer epoch.
    FolderSyncEngine::EpochFile file;
    FolderSyncEngine::EpochVerdict verdict = FolderSyncEngine::EpochVerdict::none;
    FolderSyncEngine::EpochFile taken; // what a `newer` verdict takes
    bool fileBehind = false;           // the file does not name it: the computer writes it back
};

// A computer that holds an epoch goes by the file alone and is spared reading all batches. Without
// one, the higher-ranked of file and batches is taken: with generation 2 in the file and 3 in a
// batch, `taken` is that of the batch and fileBehind is set.
EpochReading readEpochOf(const FolderSyncEngine::Folder& files, const QString& epoch, qint64 generation) {
    using Verdict = FolderSyncEngine::EpochVerdict;
    EpochReading out;
    out.file = files.readEpoch();
    out.verdict = FolderSyncEngine::judgeEpoch(out.file, epoch, generation);
    out.taken = out.file;
    if (!epoch.isEmpty())
        return out;
    const FolderSyncEngine::EpochFile named = files.newestInBatches();
    if (named.kind != FolderSyncEngine::EpochFile::Kind::valid)
        return out;
    // The file stays the source when no batch outranks it, which includes batches that name the
    // same epoch.
    if (out.verdict == Verdict::newer &&
        FolderSyncEngine::judgeEpoch(named, out.file.epoch, out.file.generation) != Verdict::newer)
        return out;
    out.taken = named;
    // An unreadable file is not called behind, since it may well name the right epoch and should
    // not be replaced on a guess.
    out.fileBehind = out.file.kind != FolderSyncEngine::EpochFile::Kind::unreadable;
    out.verdict = Verdict::newer;
    return out;
}

// What a fetch read from the folder and made of it, on the thread pool.
struct FetchScan {
    // Unless this is ok and the ID fits the state's account, the scan ends here and the fields
    // below keep their defaults.
    SyncAccount::Verified account;
    FolderSyncEngine::EpochFile epochFile;
    FolderSyncEngine::EpochVerdict verdict = FolderSyncEngine::EpochVerdict::none;
    FolderSyncEngine::EpochFile taken; // the epoch a `newer` verdict takes
    bool fileBehind = false;           // the epoch file does not name it
    qint64 signedGeneration = 0; // a legacy epoch file of this computer's epoch signed with it
    bool read = false;           // the batches of an epoch were read and merged
    // The number of the last batch gone through, per device.
    QMap<QString, qint64> tokens;
    QHash<QString, FolderSyncEngine::Known> known; // with what was read
    qint64 lamport = 0;
    QSet<QString> carry;
    QList<EngineRecord> modifications;
    QList<std::pair<QString, QString>> deletions;
    bool sawOthers = false;
    int foreign = 0; // files met that none of the user's computers wrote
};

} // namespace

// The worker starts from copies, and its maps then replace those in m_state as a whole. No other
// fetch or send may therefore change m_state in the meantime, or its versions would be
// overwritten. An account that cannot be read or verified returns an error before m_state is
// touched.
QCoro::Task<Result<void, SyncError>> FolderSyncEngine::fetchChanges() {
    const Folder files = m_files;
    // Copies: the maps are shared until the worker changes its own.
    auto work = [files, state = standing()]() {
        using Verdict = EpochVerdict;
        FetchScan scan;
        // Drops what sends and compactions have noted since the last fetch, so that the count is
        // that of this scan.
        files.takeForeignCount();
        scan.account = files.readAccount();
        if (scan.account.check != SyncAccount::Check::ok ||
            (!state.account.isEmpty() && state.account != scan.account.id))
            return scan; // nothing is read under another account
        const EpochReading reading = readEpochOf(files, state.epoch, state.generation);
        scan.epochFile = reading.file;
        scan.verdict = reading.verdict;
        scan.taken = reading.taken;
        scan.fileBehind = reading.fileBehind;
        // The file is judged by itself once more, because readEpochOf() may have turned the
        // verdict to `newer` on account of the batches.
        const Verdict ofFile = judgeEpoch(reading.file, state.epoch, state.generation);
        if (ofFile == Verdict::refused || ofFile == Verdict::ignored ||
            (reading.fileBehind && reading.file.kind == EpochFile::Kind::valid))
            files.countForeign(files.zoneDir() + QLatin1Char('/') + kEpochFile);
        if (scan.verdict == Verdict::current && scan.epochFile.kind == EpochFile::Kind::legacy) {
            // Written before epochs were signed: this computer, which holds it, signs it.
            const qint64 generation = std::max<qint64>(state.generation, 1);
            // If this fails, signedGeneration stays 0 and the fetch goes on. The file is still a
            // legacy one then, and the next fetch tries again.
            if (files.writeEpoch(state.epoch, generation))
                scan.signedGeneration = generation;
        }
        // With a refused or ignored file the computer keeps reading the batches of its own epoch,
        // so a wrong epoch file does not stop the sync.
        const QString epoch = scan.verdict == Verdict::newer ? scan.taken.epoch : state.epoch;
        if (epoch.isEmpty()) {
            scan.foreign = files.takeForeignCount();
            return scan;
        }
        scan.known = state.known;
        scan.lamport = state.lamport;
        scan.carry = state.carry;
        if (scan.verdict == Verdict::newer && !state.epoch.isEmpty())
            carryDeletions(state.known, scan.carry);
        // A new epoch starts every device from its beginning.
        scan.tokens = epoch == state.epoch ? state.tokens : QMap<QString, qint64>();
        QList<Batch> batches;
        // This device's own folder is among them: a computer whose state was reset gets its own
        // records back this way.
        for (const QString& device : files.devices()) {
            qint64 token = scan.tokens.value(device, 0);
            const qint64 start = token;
            QList<qint64> numbers;
            bool listed = false;
            // Reads on from the position one number at a time. From position 4 it tries 5, then 6,
            // and at the first number without a readable batch looks for a snapshot further on.
            for (;;) {
                const qint64 next = token + 1;
                std::optional<Batch> batch = files.readBatch(device, next);
                if (!batch) {
                    // A gap: only a snapshot batch beyond it, which covers everything before
                    // it, lets the reading go on.
                    if (!listed) {
                        // The folder is listed at the first gap and at most once per device, so a
                        // chain without gaps needs no listing before its end.
                        numbers = files.batchNumbers(device);
                        listed = true;
                    }
                    // The numbers ascend, so the nearest usable snapshot is taken. At position 4,
                    // with 5 to 8 compacted away into snapshot 9, the reading jumps to 9 and goes
                    // on with 10.
                    for (qint64 n : numbers) {
                        if (n <= next)
                            continue;
                        // Taking a far-off number would move the position there, and the device's
                        // real batches below it would not be read any more.
                        if (n > next + sequenceLead)
                            break; // beyond any real history: not taken as a snapshot
                        auto candidate = files.readBatch(device, n);
                        if (candidate && candidate->snapshot && candidate->epoch == epoch) {
                            batch = candidate;
                            break;
                        }
                    }
                    if (!batch)
                        break;
                }
                // The position also moves past batches of other epochs, so they are not looked at
                // in the next fetch.
                token = batch->seq;
                if (batch->epoch == epoch) // else a batch of a replaced zone
                    batches.append(std::move(*batch));
            }
            // Devices without news get no entry, which keeps the map equal to the state's and
            // avoids a needless state update.
            if (token != start)
                scan.tokens.insert(device, token);
        }
        // Newest operation per record, in the order first met.
        QHash<QString, qsizetype> at;
        // `at` holds the index of a record's winner in this list. A later winner replaces the
        // entry in place, so a record is reported once.
        QList<Op> winners;
        for (Batch& batch : batches) {
            if (batch.device != files.deviceID())
                scan.sawOthers = true;
            for (Op& op : batch.ops) {
                // Measured against the clock as it has risen so far in this scan. Adopting one
                // huge value would push this computer's clock, and the tags it makes from then on,
                // towards the limit.
                if (op.tag.lamport > scan.lamport + lamportLead)
                    continue; // far ahead of every tag known: refused, not adopted
                // The clock rises for operations that lose as well, so that the next tag made here
                // is above all those adopted.
                scan.lamport = std::max(scan.lamport, op.tag.lamport);
                auto it = scan.known.constFind(op.name);
                if (it != scan.known.constEnd() && !supersedes(knownOf(op), *it))
                    continue;
                // Entered at once, so that a second operation on the same record in this scan has
                // to beat the first and not the old version.
                scan.known.insert(op.name, knownOf(op));
                auto w = at.constFind(op.name);
                if (w == at.constEnd()) {
                    at.insert(op.name, winners.size());
                    winners.append(std::move(op));
                } else {
                    winners[*w] = std::move(op);
                }
            }
        }
        for (Op& op : winners) {
            if (op.tombstone)
                scan.deletions.append({op.type, op.name});
            else
                scan.modifications.append(EngineRecord{op.type, op.name, std::move(op.payload), op.tag});
        }
        // Set once the maps above are complete; without it they hold defaults that must not be
        // applied to m_state.
        scan.read = true;
        scan.foreign = files.takeForeignCount();
        return scan;
    };
    FetchScan scan = co_await onPool<FetchScan>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable()); // given up while the files were read

    if (scan.account.check == SyncAccount::Check::notVerified)
        co_return accountChanged();
    if (scan.account.check != SyncAccount::Check::ok)
        co_return failure(folderUnavailable());
    m_ignoredFiles = scan.foreign;
    m_sawOthers = m_sawOthers || scan.sawOthers;
    // The state is reset before the event goes out: what the delegate queues in response lands in
    // the state of the new account. Nothing from the scan is applied.
    if (!m_state.account.isEmpty() && m_state.account != scan.account.id) {
        SyncEvent event;
        event.type = SyncEvent::Type::accountChange;
        event.accountChange = SyncEvent::AccountChange::switchAccounts;
        m_state = State{};
        m_state.account = scan.account.id;
        deliver(event);
        co_return Result<void, SyncError>();
    }
    // From here `changed` gathers whether there is anything new to save; a fetch that brings
    // nothing emits no state.
    bool changed = m_state.account != scan.account.id;
    m_state.account = scan.account.id;
    if (scan.signedGeneration > m_state.generation) {
        m_state.generation = scan.signedGeneration;
        changed = true;
    }
    // Another computer signed the same epoch with a higher generation. Taking it over keeps later
    // comparisons against the right rank.
    if (scan.verdict == EpochVerdict::current && scan.epochFile.kind == EpochFile::Kind::valid &&
        scan.epochFile.generation > m_state.generation) {
        m_state.generation = scan.epochFile.generation;
        changed = true;
    }
    // An unreadable file is not counted as lost, as the failure may pass.
    const bool lost = scan.verdict == EpochVerdict::refused || scan.verdict == EpochVerdict::ignored ||
                      scan.epochFile.kind == EpochFile::Kind::missing;
    if (lost && !m_state.epoch.isEmpty() && !m_state.zoneSave) {
        // The file does not hold this computer's epoch any more: the next send writes it back.
        m_state.zoneSave = true;
        changed = true;
    }
    // The scan had no epoch to read for, so its empty maps must not replace those of the state.
    if (!scan.read) {
        if (changed)
            emitState();
        co_return Result<void, SyncError>();
    }
    if (scan.verdict == EpochVerdict::newer) {
        // Taken before the epoch is overwritten: a computer that merely joins a zone has nothing
        // to report as deleted.
        const bool replaced = !m_state.epoch.isEmpty();
        m_state.epoch = scan.taken.epoch;
        m_state.generation = scan.taken.generation;
        // An epoch file put back from an earlier time, or none: the next send writes it again.
        if (scan.fileBehind)
            m_state.zoneSave = true;
        changed = true;
        if (replaced) {
            // Another of the user's computers replaced the zone: this one sends everything
            // again into it (the deletions it knows go with the next send).
            SyncEvent event;
            event.type = SyncEvent::Type::fetchedDatabaseChanges;
            event.deletedZones = {m_files.zone()};
            deliver(event);
        }
    }
    if (scan.carry != m_state.carry) {
        m_state.carry = std::move(scan.carry);
        changed = true;
    }
    // These two need no flag of their own. They change only through batches that were read, and
    // those also move a position, which is noticed below.
    replaceKnown(std::move(scan.known));
    m_state.lamport = scan.lamport;
    if (scan.tokens != m_state.tokens) {
        m_state.tokens = std::move(scan.tokens);
        changed = true;
    }
    if (!scan.modifications.isEmpty() || !scan.deletions.isEmpty()) {
        SyncEvent event;
        event.type = SyncEvent::Type::fetchedRecordZoneChanges;
        event.modifications = std::move(scan.modifications);
        event.deletions = std::move(scan.deletions);
        deliver(event);
        changed = true;
    }
    // The state goes out after the records. If it were saved first and the program ended in
    // between, the positions would be past records that the delegate never got.
    if (changed)
        emitState();
    co_return Result<void, SyncError>();
}

namespace {

// What a send found in the folder, what it wrote and what it comes to, worked out on the
// thread pool.
struct SendPlan {
    SyncAccount::Verified account;
    bool epochWriteFailed = false;
    bool zoneThere = false; // the epoch file holds `epoch`
    QString epoch;
    qint64 generation = 0;
    // Numbers of this device's readable batches, of any epoch, before this send adds its own.
    QList<qint64> ownNumbers;
    bool planned = false; // records or carried deletions were gone through
    bool writeFailed = false;
    qint64 first = 0; // the batches written, when any
    qint64 last = 0;
    bool carried = false; // the deletions to carry were written (or found there)
    SyncEvent sent;
    // Changes that were gone through, whether they succeeded or not; they leave the queue, and
    // `sent` tells how they ended.
    QList<PendingChange> handled;
    QHash<QString, FolderSyncEngine::Known> known; // with what was written
    qint64 lamport = 0;
};

} // namespace

// Works out on a file thread what becomes of each pending change, writes the resulting operations
// and then updates the state. A change that cannot be applied is reported in the sent event and
// does not make the send fail; an error is returned for account, epoch or batch files that could
// not be read or written.
QCoro::Task<Result<void, SyncError>> FolderSyncEngine::sendChanges() {
    std::optional<RecordBatch> batch = delegateAlive() ? m_delegate.nextBatch(*this) : std::nullopt;
    const bool sending = batch && !batch->changes.isEmpty();
    // Even without changes, an epoch file to write or deletions to carry over are reason enough to
    // go on.
    if (!sending && !m_state.zoneSave && m_state.carry.isEmpty())
        co_return Result<void, SyncError>(); // nothing to do in the folder
    const Folder files = m_files;
    // Seconds since 1970 with milliseconds as the fraction. It is read once, so all operations of
    // a send bear the same time, by which compaction later tells the age of deletions.
    const double now = double(m_now().toMSecsSinceEpoch()) / 1000.0;
    auto work = [files, state = standing(), batch = std::move(batch), sending, now]() {
        using Verdict = EpochVerdict;
        SendPlan plan;
        plan.account = files.readAccount();
        if (plan.account.check != SyncAccount::Check::ok)
            return plan;
        const EpochReading reading = readEpochOf(files, state.epoch, state.generation);
        const EpochFile& file = reading.file;
        const Verdict verdict = reading.verdict;
        plan.epoch = state.epoch;
        plan.generation = state.generation;
        // From here on `there` means that the epoch file names plan.epoch, or will once the write
        // below succeeds.
        bool there = verdict == Verdict::current;
        if (there && file.kind == EpochFile::Kind::legacy) {
            plan.generation = std::max<qint64>(state.generation, 1);
            if (!files.writeEpoch(state.epoch, plan.generation)) {
                plan.epochWriteFailed = true;
                return plan;
            }
        }
        // Without zoneSave a send does not create or restore the epoch file: `there` stays false
        // and the changes fail with zoneNotFound.
        if (state.zoneSave && !there) {
            bool write = false;
            if (verdict == Verdict::newer && state.epoch.isEmpty()) {
                plan.epoch = reading.taken.epoch; // the zone the user's computers use
                plan.generation = reading.taken.generation;
                write = reading.fileBehind;
                there = true;
            } else if (verdict != Verdict::newer) {
                // No epoch, one none of the user's computers wrote, or an older one put back:
                // this computer's epoch is written (a new one when it has none). A newer one is
                // left for the next fetch to take.
                if (plan.epoch.isEmpty()) {
                    // The first zone of a fresh state, at generation 0, is written with generation
                    // 1.
                    plan.epoch = json::uuidText(QUuid::createUuid());
                    plan.generation = state.generation + 1;
                }
                // An epoch taken before the file was signed (generation 0) is written as the
                // first signed one: a file of generation 0 is one no reader takes.
                plan.generation = std::max<qint64>(plan.generation, 1);
                write = true;
                there = true;
            }
            if (write && !files.writeEpoch(plan.epoch, plan.generation)) {
                plan.epochWriteFailed = true;
                return plan;
            }
        }
        // This computer's folder, even before it has sent anything: a trace for the others that
        // it uses the folder.
        if (state.zoneSave && there)
            files.makeDeviceFolder();
        plan.zoneThere = there;
        // Only batches this device wrote count: a file someone else put in its folder must not
        // move its numbering.
        for (qint64 n : files.batchNumbers(files.deviceID()))
            if (files.readBatch(files.deviceID(), n))
                plan.ownNumbers.append(n);
        // Carried deletions wait in the state until there is a zone to write them into.
        const bool carrying = there && !state.carry.isEmpty();
        if (!sending && !carrying)
            return plan;
        plan.planned = true;

        const QHash<QString, Known> inZone = there ? files.newest(plan.epoch) : QHash<QString, Known>();
        // The versions this computer knows, joined with those found in the folder. Changes are
        // checked against this, so a conflict shows even when the other computer's version has not
        // been fetched yet.
        QHash<QString, Known> newest = state.known;
        for (auto it = inZone.constBegin(); it != inZone.constEnd(); ++it) {
            auto mine = newest.find(it.key());
            if (mine == newest.end())
                newest.insert(it.key(), *it);
            else if (supersedes(*it, *mine))
                *mine = *it;
        }
        // New tags have to be above everything adopted so far. With the clock at 40 and a version
        // tagged 45 in the folder, the first new operation gets 46.
        qint64 lamport = state.lamport;
        for (const Known& k : std::as_const(newest))
            if (k.tag.lamport <= state.lamport + lamportLead) // one far ahead is not adopted
                lamport = std::max(lamport, k.tag.lamport);
        const QString self = files.deviceID();
        const SyncError zoneGone{SyncError::zoneNotFound,
                                 localized("Zenspan's data in the sync folder was removed or started over."),
                                 std::nullopt};
        const SyncError missing{SyncError::unknownItem, localized("The record is not there."), std::nullopt};
        plan.sent.type = SyncEvent::Type::sentRecordZoneChanges;
        QList<Op> ops;
        const QList<PendingChange> changes = sending ? batch->changes : QList<PendingChange>();
        for (const PendingChange& change : changes) {
            plan.handled.append(change);
            const auto it = newest.constFind(change.name);
            const bool live = it != newest.constEnd() && !it->tombstone;
            if (change.op == PendingChange::Op::remove) {
                if (!there) {
                    plan.sent.failedDeletes.append({change.name, zoneGone});
                } else if (!live) {
                    plan.sent.failedDeletes.append({change.name, missing});
                } else {
                    // The deletion keeps the type of the version it ends and names that version's
                    // tag as its base, and takes the next value of the clock.
                    ops.append(Op{it->type, change.name, {}, true, SyncTag{++lamport, self}, it->tag, now});
                    plan.sent.deletedNames.append(change.name);
                }
                continue;
            }
            // This runs on the file thread, so the provider must work on data it owns and not on
            // objects of the GUI thread.
            std::optional<EngineRecord> record = batch->recordProvider ? batch->recordProvider(change.name) : std::nullopt;
            if (!record)
                continue; // nothing to send for it any more
            if (!there) {
                plan.sent.failedSaves.append({*record, zoneGone});
                continue;
            }
            // decodeBatch() drops larger payloads, so the record would be reported as saved here
            // and be missing elsewhere.
            if (record->payload.size() > recordLimit) {
                plan.sent.failedSaves.append({*record, failure(localized("A record is too large to sync."))});
                continue;
            }
            if (record->carried && record->tag) {
                // The version it is, sent again with its own tag into a zone that replaced the
                // one it was written in. What came after it wins: a deletion is taken here too,
                // a newer version arrives with the next fetch.
                const Known version{*record->tag, false, record->type};
                if (it != newest.constEnd() && supersedes(*it, version)) {
                    if (it->tombstone)
                        plan.sent.failedSaves.append(
                            {*record, {SyncError::unknownItem, missing.message, EngineRecord{it->type, change.name, {}, it->tag}}});
                    continue;
                }
                const auto here = inZone.constFind(change.name);
                // Written only if the zone lacks this version or holds an older one. When it is
                // there already, the record is still reported as saved, with its tag unchanged.
                if (here == inZone.constEnd() || supersedes(version, *here))
                    ops.append(Op{record->type, record->name, record->payload, false, *record->tag, std::nullopt, now});
                EngineRecord saved = *record;
                saved.carried = false;
                plan.sent.savedRecords.append(saved);
                continue;
            }
            // A save is stale when the live version is not the one it was based on: based on tag 5
            // while the newest is tag 7. A save without a tag claims a new record, so any live
            // version is a conflict.
            const bool stale = record->tag ? (live && !(it->tag == *record->tag)) : live;
            // A deleted workspace or rule is not brought back by a save, not even one of a
            // computer that never had a version of it from here (its local state was reset).
            const bool deletedForGood = it != newest.constEnd() && isFinalDeletion(*it);
            // A save based on a version that is gone fails. One without a tag may create a deleted
            // record anew, unless the deletion is final.
            if ((record->tag || deletedForGood) && !live) {
                SyncError gone = missing;
                if (it != newest.constEnd()) // deleted after the version the save is based on
                    gone.serverRecord = EngineRecord{it->type, change.name, {}, it->tag};
                plan.sent.failedSaves.append({*record, gone});
                continue;
            }
            if (stale) {
                // The server record given back has type, name and tag but no payload.
                EngineRecord server{it->type, change.name, {}, it->tag};
                plan.sent.failedSaves.append({*record, {SyncError::serverRecordChanged,
                                                        localized("The record was changed on another computer."), server}});
                continue;
            }
            Op op{record->type, record->name, record->payload, false, SyncTag{++lamport, self}, record->tag, now};
            EngineRecord saved = *record;
            // The delegate gets the new tag back; its next save has to be based on it or will
            // count as stale.
            saved.tag = op.tag;
            plan.sent.savedRecords.append(saved);
            ops.append(std::move(op));
        }
        if (carrying) {
            for (const QString& name : state.carry) {
                const auto known = state.known.constFind(name);
                // A name whose record is no longer a known deletion has nothing to carry.
                if (known == state.known.constEnd() || !known->tombstone)
                    continue;
                const auto here = inZone.constFind(name);
                if (here != inZone.constEnd() && !supersedes(*known, *here))
                    continue; // there already, or something that stands over it
                // The deletion keeps its original tag, so in the new zone it ranks as it did in
                // the old one and does not beat saves made after it.
                ops.append(Op{known->type, name, {}, true, known->tag, std::nullopt, now});
            }
            plan.carried = true;
        }
        // Starts from the state's own versions and not from `newest`. A version seen only in the
        // folder must stay unknown here, or the next fetch would pass over it and the delegate
        // would not hear of it.
        plan.known = state.known;
        if (!ops.isEmpty()) {
            const qint64 token = plan.epoch == state.epoch ? state.tokens.value(self, 0) : 0;
            // Goes beyond both the files present and the position reached. With files up to 6 but
            // position 9 the next number is 10: devices that have read up to 9 would not look at a
            // reused 7.
            plan.first = std::max(plan.ownNumbers.isEmpty() ? 0 : plan.ownNumbers.last(), token) + 1;
            plan.last = files.writeBatches(plan.epoch, plan.generation, plan.first, ops);
            if (plan.last == 0) {
                plan.writeFailed = true;
                return plan;
            }
            for (const Op& op : ops) {
                auto mine = plan.known.find(op.name);
                if (mine == plan.known.end() || supersedes(knownOf(op), *mine))
                    plan.known.insert(op.name, knownOf(op));
            }
        }
        plan.lamport = lamport;
        return plan;
    };
    SendPlan plan = co_await onPool<SendPlan>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable());
    if (plan.account.check == SyncAccount::Check::notVerified)
        co_return accountChanged();
    if (plan.account.check != SyncAccount::Check::ok || plan.epochWriteFailed)
        co_return failure(folderUnavailable());
    bool changed = false;
    if (plan.zoneThere) {
        if (plan.epoch != m_state.epoch || plan.generation != m_state.generation) {
            adoptEpoch(plan.epoch, plan.generation);
            changed = true;
        }
        // Cleared only now, when the epoch file is known to be in place. After a failed write it
        // stays set, and the next send tries again.
        if (m_state.zoneSave) {
            m_state.zoneSave = false;
            changed = true;
        }
    }
    m_ownBatches = int(plan.ownNumbers.size());
    if (!plan.planned) {
        if (changed)
            emitState();
        co_return Result<void, SyncError>();
    }
    if (plan.writeFailed)
        co_return failure(folderUnavailable()); // not all sent: the pending changes stay
    if (plan.last > 0) {
        // Batches 7 and 8 written by this send add 2 to the count that maintain() goes by.
        m_ownBatches += int(plan.last - plan.first + 1);
        // Our own batches count as read when every one before them was.
        if (m_state.tokens.value(m_deviceID, 0) == plan.first - 1)
            m_state.tokens.insert(m_deviceID, plan.last);
    }
    replaceKnown(std::move(plan.known));
    m_state.lamport = plan.lamport;
    if (plan.carried)
        m_state.carry.clear();
    // Done before the event is delivered, so that changes the delegate queues in response, such as
    // a merged save, are not removed with the old ones.
    for (const PendingChange& change : std::as_const(plan.handled))
        m_state.pending.removeOne(change);
    if (sending)
        deliver(plan.sent);
    // Emitted last, so that the saved state includes what the delegate has just queued.
    emitState();
    co_return Result<void, SyncError>();
}

// Replaces the zone without deleting a file: a fresh epoch with the next generation, say 5 after
// 4, ranks as newer on the other computers, and batches of the old epoch no longer count. The
// epoch file is written first, and if that fails, the state is unchanged. It runs on the calling
// thread.
Result<void, SyncError> FolderSyncEngine::deleteZone() {
    const QString fresh = json::uuidText(QUuid::createUuid());
    const qint64 generation = m_state.generation + 1;
    if (!m_files.writeEpoch(fresh, generation))
        return failure(folderUnavailable());
    const bool replaced = !m_state.epoch.isEmpty();
    adoptEpoch(fresh, generation);
    if (replaced) {
        SyncEvent event;
        event.type = SyncEvent::Type::fetchedDatabaseChanges;
        event.deletedZones = {m_files.zone()};
        deliver(event);
    }
    emitState();
    return {};
}

QCoro::Task<> FolderSyncEngine::maintain() {
    // Counted by the last send; a computer that sends nothing adds no batches.
    if (m_ownBatches >= compactionThreshold) {
        // Reset beforehand, so a compaction that fails is not repeated at each call but after a
        // later send has counted the batches again.
        m_ownBatches = 0;
        co_await compact();
    }
}

// Replaces this device's batches by a snapshot of the winning operation per record. Other devices'
// files are not touched, and operations that lost to another device's version are kept, as only
// this device's own are compared.
QCoro::Task<Result<void, SyncError>> FolderSyncEngine::compact() {
    if (m_state.epoch.isEmpty())
        co_return Result<void, SyncError>();
    const Folder files = m_files;
    const QString epoch = m_state.epoch;
    const qint64 generation = m_state.generation;
    const QString device = m_deviceID;
    const double now = double(m_now().toMSecsSinceEpoch()) / 1000.0;
    struct Outcome {
        bool ok = true;
        qint64 replaced = 0; // the newest batch replaced
        qint64 last = 0;     // the snapshot's last batch; 0 when nothing was done
    };
    auto work = [files, epoch, generation, device, now]() {
        Outcome outcome;
        const QList<qint64> numbers = files.batchNumbers(device);
        // With fewer than two batches there is nothing to merge, and a new snapshot would just
        // replace the old one.
        if (numbers.size() < 2)
            return outcome;
        QHash<QString, qsizetype> at;
        QList<Op> newest;
        QList<qint64> written; // only files this device wrote are removed
        for (qint64 n : numbers) {
            auto batch = files.readBatch(device, n);
            if (batch)
                written.append(n);
            // Batches of an earlier epoch are already in `written`: their files are removed, but
            // their operations do not enter the snapshot.
            if (!batch || batch->epoch != epoch)
                continue;
            for (Op& op : batch->ops) {
                auto it = at.constFind(op.name);
                if (it == at.constEnd()) {
                    at.insert(op.name, newest.size());
                    newest.append(std::move(op));
                } else if (supersedes(knownOf(op), knownOf(newest[*it]))) {
                    newest[*it] = std::move(op);
                }
            }
        }
        // Checked again, since some of the numbers listed may not have been readable as batches of
        // this device.
        if (written.size() < 2)
            return outcome;
        QList<Op> kept;
        kept.reserve(newest.size());
        // Live records are kept whatever their age. A deletion goes once it is older than
        // tombstoneDays; both times are in seconds, so ten days are 864000.
        for (Op& op : newest)
            if (!op.tombstone || now - op.at <= double(tombstoneDays) * 86400.0)
                kept.append(std::move(op));
        // At least one batch, marked as the snapshot, even when nothing is left in it.
        const qint64 first = written.last() + 1;
        // The empty case needs its own write, because writeBatches() returns 0 for an empty list,
        // which would look like a failure.
        const qint64 last = kept.isEmpty()
                                ? (files.writeBatch(Batch{epoch, device, first, true, {}, generation}) ? first : 0)
                                : files.writeBatches(epoch, generation, first, kept, true);
        if (last == 0) {
            outcome.ok = false;
            return outcome;
        }
        // The old files go only after the whole snapshot is written, so a failed write loses
        // nothing. A reader that meets both in between finds the same operations with equal tags,
        // which change nothing.
        files.removeBatches(written);
        outcome.replaced = written.last();
        outcome.last = last;
        return outcome;
    };
    const Outcome outcome = co_await onPool<Outcome>(work);
    if (!delegateAlive())
        co_return failure(folderUnavailable());
    if (!outcome.ok)
        co_return failure(folderUnavailable());
    if (outcome.last == 0)
        co_return Result<void, SyncError>();
    // The position jumps to the end of the snapshot only if everything it replaced had been read,
    // as with position 8, batches up to 8 replaced and snapshot 9. Otherwise it stays, and the
    // next fetch takes in the snapshot across the gap.
    if (m_state.tokens.value(m_deviceID, 0) >= outcome.replaced)
        m_state.tokens.insert(m_deviceID, outcome.last);
    emitState();
    co_return Result<void, SyncError>();
}

} // namespace zenspan
