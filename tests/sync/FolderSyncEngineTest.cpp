/*
 * Runs two, sometimes three, sync engines on separate temporary folders that play the part of
 * computers, and checks what each reports after batch, epoch and account files are copied between
 * them. A Device holds one folder with its key store, account membership and engine, and its
 * Recorder hands the engine the records to send and collects its events. The usual path is save,
 * send, a copy with replicate, then fetched on the other side. Nothing passes between devices
 * until a test copies it, so the choice and order of copies create the gaps and conflicts. Other
 * tests plant links, damaged files and out-of-range numbers, or exercise accounts, keys and the
 * epoch decision without an engine.
 */
#include "support/Json.h"
#include "platform/SecretStore.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncAccount.h"
#include "sync/SyncKey.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroTask>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace zenspan;

namespace {

const QString kZone = QStringLiteral("Zenspan");
// Every engine built here gets this instant as its clock, so no result hangs on the real time.
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// Plays the application's side of the engine. Events pile up in arrival order until a caller
// clears them, while toSend keeps its records between sends and across a Device restart.
struct Recorder : SyncEngineDelegate {
    QList<SyncEvent> events;
    QMap<QString, EngineRecord> toSend;
    void handleEvent(const SyncEvent& event, SyncEngine&) override { events.append(event); }
    std::optional<RecordBatch> nextBatch(SyncEngine& engine) override {
        // With nothing pending there is no batch to offer. Otherwise the whole queue goes out in
        // one batch, removals included, and the engine asks for each record by name through the
        // function below.
        if (engine.pendingRecordZoneChanges().isEmpty())
            return std::nullopt;
        // The function captures this copy by value, so it holds its own records however long the
        // engine keeps it, and later inserts into toSend do not reach it.
        auto records = toSend;
        return RecordBatch{engine.pendingRecordZoneChanges(), [records](const QString& name) -> std::optional<EngineRecord> {
                               // QMap::value would return an empty default record for an unknown
                               // name; nullopt keeps "no such record" apart from a record with an
                               // empty payload.
                               if (!records.contains(name))
                                   return std::nullopt;
                               return records.value(name);
                           }};
    }
    // Returns the events of one type in order but drops those of all types, so a second call after
    // the same send finds nothing.
    QList<SyncEvent> take(SyncEvent::Type type) {
        QList<SyncEvent> out;
        for (const auto& e : events)
            if (e.type == type)
                out.append(e);
        events.clear();
        return out;
    }
};

// One computer: its view of the replicated folder and its engine.
struct Device {
    // The first computer makes the account and its key; another one joins with `code`.
    Device(const QString& folder, const QString& code = {})
        : folder(folder), id(json::uuidText(QUuid::createUuid())), keys(folder + "-keys") {
        // The keys go to a sibling directory, "<folder>-keys", outside the tree that replicate
        // walks. Copying one device's folder to another therefore never carries a key along.
        QDir().mkpath(folder);
        // Here `code` is the parameter, which hides the member of the same name. Joining must come
        // before restart: a folder with an account whose key this store lacks opens as needsCode,
        // and restart insists on ready.
        if (!code.isEmpty())
            EXPECT_EQ(SyncAccount::join(folder, keys, code), SyncAccount::Joined::joined);
        // A first start has no saved state, so restart also queues the zone save.
        restart(std::nullopt);
    }
    // Opens the account again and builds a new engine from the given state, as a program start
    // would. It is a void method of its own because ASSERT_EQ returns from the function, which a
    // constructor does not allow; if the account is not ready, engine keeps its old value, null on
    // a first start.
    void restart(std::optional<QByteArray> state) {
        const SyncAccount::Opened opened = SyncAccount::open(folder, keys, member);
        ASSERT_EQ(opened.status, SyncAccount::Status::ready);
        // Kept for the next open, so that a restart presents the account this device already
        // belongs to instead of appearing as a newcomer.
        member = opened.membership;
        // A code comes back when the account is made, and reopening it gives an empty one. Without
        // this test a restart would wipe the code that other devices join with.
        if (!opened.newCode.isEmpty())
            code = opened.newCode;
        key = opened.key;
        engine = std::make_unique<FolderSyncEngine>(folder, kZone, id, key, state, recorder, [] { return kNow; });
        // An engine that took no state knows of no zone yet, so one has to be queued ahead of the
        // first records. After a restart with accepted state this is skipped.
        if (!engine->startedFromState())
            engine->addPendingZoneSave();
    }
    // Queues a save without sending it. `base` is the tag of the version the change builds on;
    // leave it out for a new record. Saving the same name twice before a send replaces the
    // payload, since the record is looked up when the batch is built.
    void save(const QString& name, const QByteArray& payload, std::optional<SyncTag> base = std::nullopt) {
        recorder.toSend.insert(name, EngineRecord{"Workspace", name, payload, base});
        engine->addPendingRecordZoneChanges({{PendingChange::Op::save, name}});
    }
    // Sends the queue and returns the first event about sent records, or an empty SyncEvent if
    // there was none. A refused record is not a failed send: it shows up in failedSaves or
    // failedDeletes while the result is still ok. Tests that expect the send itself to fail call
    // the engine directly.
    SyncEvent send() {
        recorder.events.clear();
        auto result = QCoro::waitFor(engine->sendChanges());
        EXPECT_TRUE(result.ok());
        auto sent = recorder.take(SyncEvent::Type::sentRecordZoneChanges);
        return sent.isEmpty() ? SyncEvent{} : sent.first();
    }
    // Events left by earlier calls are dropped first, so the list holds what this one fetch
    // reported, of all types.
    QList<SyncEvent> fetch() {
        recorder.events.clear();
        auto result = QCoro::waitFor(engine->fetchChanges());
        EXPECT_TRUE(result.ok());
        QList<SyncEvent> out = recorder.events;
        recorder.events.clear();
        return out;
    }
    // Records and deletions fetched, as "name=payload" and "-name".
    QStringList fetched() {
        // Within one event the modifications are listed before the deletions, whatever order the
        // changes were made in. Expected lists have to follow that, as in "y=2" before "-x".
        QStringList out;
        for (const auto& e : fetch()) {
            if (e.type != SyncEvent::Type::fetchedRecordZoneChanges)
                continue;
            for (const auto& m : e.modifications)
                out.append(m.name + "=" + QString::fromUtf8(m.payload));
            for (const auto& d : e.deletions)
                out.append("-" + d.second);
        }
        return out;
    }
    QString folder;
    // Made afresh for each Device and used as the name of its directory below devices/. It stays
    // the same over restart, so the new engine goes on with the same log.
    QString id;
    SyncKeyStore keys;
    SyncAccount::Membership member;
    QString code;
    // The account key from the last open. Tests sign hand-made batches with it when the signature
    // must not be the reason for a refusal.
    QByteArray key;
    Recorder recorder;
    // Declared after recorder and therefore destroyed before it, so the engine never outlives the
    // delegate it was given.
    std::unique_ptr<FolderSyncEngine> engine;
};

class FolderSyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Device a has to come first: building it creates the account file and the code that b
        // needs.
        a = std::make_unique<Device>(dir.filePath("a"));
        // B's folder receives the account from A's, as the file-sync program would.
        replicate(dir.filePath("a"), dir.filePath("b"), [](const QString& p) { return p.endsWith("account.json"); });
        b = std::make_unique<Device>(dir.filePath("b"), a->code);
    }
    // Copies the files (relative paths) that `take` accepts from one folder to the other.
    template <typename F>
    static int replicate(const QString& from, const QString& to, F take) {
        // Copies one way and never deletes: a file that is gone from the source, such as a
        // compacted batch, stays in the target unless a test removes it. Directories are made as
        // needed for the files copied, so empty ones are not carried over.
        int copied = 0;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(from).relativeFilePath(path);
            if (!take(rel))
                continue;
            const QString target = QDir(to).filePath(rel);
            QDir().mkpath(QFileInfo(target).path());
            // QFile::copy refuses to overwrite an existing file. Without the removal a changed
            // epoch.json or a repaired batch would never reach the other folder.
            QFile::remove(target);
            QFile::copy(path, target);
            ++copied;
        }
        return copied;
    }
    static int replicateAll(const QString& from, const QString& to) {
        return replicate(from, to, [](const QString&) { return true; });
    }
    // Relative to a device folder, so the same result names both the original and a copy:
    // a->folder with batchPath(*a, 1) is A's own file, b->folder with it is B's copy of that file.
    QString batchPath(Device& d, int seq) { return "Zenspan/" + kZone + "/devices/" + d.id + "/" + QString::number(seq) + ".batch"; }

    // Declared before the devices so that it is destroyed after them; the directory tree is
    // deleted once both engines are gone.
    QTemporaryDir dir;
    std::unique_ptr<Device> a;
    std::unique_ptr<Device> b;
};

} // namespace

TEST_F(FolderSyncEngineTest, ASaveOnOneComputerIsFetchedOnTheOtherWithItsType) {
    a->save("W1", "{\"v\":1}");
    const SyncEvent sent = a->send();
    ASSERT_EQ(sent.savedRecords.size(), 1);
    ASSERT_TRUE(sent.savedRecords[0].tag);
    EXPECT_EQ(sent.savedRecords[0].tag->device, a->id);
    // A record that was saved must leave the queue, or the next send would publish it again.
    EXPECT_TRUE(a->engine->pendingRecordZoneChanges().isEmpty());

    replicateAll(a->folder, b->folder);
    b->engine->addPendingZoneSave();
    QList<SyncEvent> events = b->fetch();
    ASSERT_FALSE(events.isEmpty());
    // The checks in the loop run only if a matching event exists, so this flag makes sure that
    // they ran at all.
    bool found = false;
    for (const auto& e : events)
        if (e.type == SyncEvent::Type::fetchedRecordZoneChanges) {
            ASSERT_EQ(e.modifications.size(), 1);
            EXPECT_EQ(e.modifications[0].type, "Workspace");
            EXPECT_EQ(e.modifications[0].payload, "{\"v\":1}");
            // The reader takes over the writer's tag unchanged. Tags have to be equal on both
            // computers, because a later save names its base by tag.
            EXPECT_EQ(e.modifications[0].tag, sent.savedRecords[0].tag);
            found = true;
        }
    EXPECT_TRUE(found);
    // The same batches again change nothing; the state survives a restart.
    EXPECT_TRUE(b->fetched().isEmpty());
    // The state is taken from the old engine before restart replaces it. The empty fetch that
    // follows shows that the reading position is part of the state: A's batch is not reported a
    // second time.
    b->restart(b->engine->stateSerialization());
    EXPECT_TRUE(b->fetched().isEmpty());
}

TEST_F(FolderSyncEngineTest, ConcurrentSavesOnOneBaseGetCode14AndConvergeAfterAResend) {
    a->save("R", "base");
    const SyncTag base = *a->send().savedRecords[0].tag;
    replicateAll(a->folder, b->folder);
    // The result is not needed, but B has to read "base" now, before A changes the record again.
    b->fetched();

    a->save("R", "from A", base);
    const SyncTag fromA = *a->send().savedRecords[0].tag;
    // A's second batch now lies in B's folder but is not fetched. The conflict must be found by
    // the send itself, which has to look at what has arrived since the last fetch.
    replicateAll(a->folder, b->folder);
    b->save("R", "from B", base);
    SyncEvent sent = b->send();
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::serverRecordChanged);
    ASSERT_TRUE(sent.failedSaves[0].second.serverRecord);
    // The error carries the version that stands in the way, and its tag is what a caller needs as
    // the base of a new attempt.
    EXPECT_EQ(sent.failedSaves[0].second.serverRecord->tag, fromA);

    // With A's tag as base, B declares that it has seen A's version, so the same payload that was
    // refused a moment ago is now saved.
    b->save("R", "from B", fromA);
    ASSERT_EQ(b->send().savedRecords.size(), 1);
    // Both directions are copied, so both folders hold both logs. Each engine must then choose the
    // same winner by itself.
    replicateAll(b->folder, a->folder);
    replicateAll(a->folder, b->folder);
    EXPECT_EQ(a->fetched(), QStringList{"R=from B"});
    EXPECT_TRUE(b->fetched().isEmpty()); // its own version already wins
}

TEST_F(FolderSyncEngineTest, MissingRecordsGiveCode11AndAMissingZone26) {
    a->engine->addPendingRecordZoneChanges({{PendingChange::Op::remove, "nothing"}});
    // A base claims that the record exists. No record "ghost" was ever saved, so the answer is
    // unknownItem and not a conflict, which would need a current version to return.
    a->save("ghost", "x", SyncTag{4, "SOMEONE"});
    SyncEvent sent = a->send();
    ASSERT_EQ(sent.failedDeletes.size(), 1);
    EXPECT_EQ(sent.failedDeletes[0].second.code, SyncError::unknownItem);
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::unknownItem);

    // The zone exists by virtue of its epoch file. With that gone, a plain save is refused with
    // zoneNotFound instead of quietly creating the zone again.
    QFile::remove(a->folder + "/Zenspan/" + kZone + "/epoch.json");
    a->save("W", "x");
    sent = a->send();
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::zoneNotFound);
    // Zone and record are queued together and go out in a single send, so the engine has to create
    // the zone before it writes the record.
    a->engine->addPendingZoneSave();
    a->save("W", "x");
    EXPECT_EQ(a->send().savedRecords.size(), 1);
}

TEST_F(FolderSyncEngineTest, ANewEpochDeletesTheZoneOnTheOtherComputer) {
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    // B must first hold the old epoch and its record; otherwise there would be nothing on its side
    // for a new epoch to delete.
    b->fetched();
    ASSERT_TRUE(a->engine->deleteZone().ok());
    replicateAll(a->folder, b->folder);
    bool deleted = false;
    // The loss is announced as a deleted zone in a database event, which is why fetch is used
    // here: fetched looks at record events alone and would not show it.
    for (const auto& e : b->fetch())
        if (e.type == SyncEvent::Type::fetchedDatabaseChanges && e.deletedZones.contains(kZone))
            deleted = true;
    EXPECT_TRUE(deleted);
}

TEST_F(FolderSyncEngineTest, AGapWaitsAndPartialOrDamagedBatchesAreIgnored) {
    a->save("one", "1");
    a->send();
    a->save("two", "2");
    a->send();
    // Batch 2 arrives without batch 1. The slash in the pattern ties it to the whole file name, so
    // a name such as 11.batch would not be held back.
    replicate(a->folder, b->folder, [&](const QString& p) { return !p.endsWith("/1.batch"); });
    // A half-written copy under a temporary name, and a damaged copy of batch 1.
    QFile partial(b->folder + "/" + batchPath(*a, 1) + ".tmp4Xz");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("ZSB2 garbage");
    partial.close();
    EXPECT_TRUE(b->fetched().isEmpty());
    QFile original(a->folder + "/" + batchPath(*a, 1));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray damaged = original.readAll();
    // One byte near the end changes and the length stays the same, so the damage can be noticed
    // only by checking the content.
    damaged[damaged.size() - 3] = 'X';
    QFile bad(b->folder + "/" + batchPath(*a, 1));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(damaged);
    bad.close();
    EXPECT_TRUE(b->fetched().isEmpty());

    // The good batch 1 takes the place of the damaged one under the same name. B must look at a
    // file it refused before, and then go on to the waiting batch 2 within the same fetch.
    replicateAll(a->folder, b->folder);
    EXPECT_EQ(b->fetched(), (QStringList{"one=1", "two=2"}));
}

TEST_F(FolderSyncEngineTest, CompactionKeepsTheSameValues) {
    a->save("x", "1");
    a->send();
    a->save("y", "2");
    a->send();
    a->engine->addPendingRecordZoneChanges({{PendingChange::Op::remove, "x"}});
    a->send();
    replicateAll(a->folder, b->folder);
    // B reads three batches at once: 1 saves x, 2 saves y, 3 removes x. It reports the net result,
    // so x=1 never appears, only its removal.
    const QStringList before = b->fetched();

    ASSERT_TRUE(QCoro::waitFor(a->engine->compact()).ok());
    const QStringList files = QDir(a->folder + "/Zenspan/" + kZone + "/devices/" + a->id).entryList(QDir::Files);
    // The three batches have given way to a single snapshot file.
    EXPECT_EQ(files.size(), 1);
    // A third computer that only ever sees the compacted log reads the same values.
    QDir().mkpath(dir.filePath("c"));
    replicateAll(a->folder, dir.filePath("c"));
    // The copy above must come first, because the constructor joins through the account.json it
    // brings.
    auto c = std::make_unique<Device>(dir.filePath("c"), a->code);
    EXPECT_EQ(before, (QStringList{"y=2", "-x"}));
    // A device that never saw x is still told of its removal. The snapshot therefore has to keep
    // removals as well as live values, or a device that still holds x would never drop it.
    EXPECT_EQ(c->fetched(), before);
}

namespace {

// The marker text keeps a file that can't be opened apart from an empty one when contents are
// compared.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Creates missing parent directories and replaces earlier content. A failed open ends this helper
// but not the calling test, since ASSERT_TRUE returns from here alone.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file below `folder` with its bytes: what must not change outside the sync folder.
QMap<QString, QByteArray> snapshotOf(const QString& folder) {
    QMap<QString, QByteArray> out;
    // Hidden files are included so that a stray temporary file with a leading dot would also show
    // up as a difference.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return out;
}

// Builds a batch with one save of `name` and payload "p", so a batch that is accepted shows up as
// "name=p" in fetched. The op's tag names the same device as the batch itself.
FolderSyncEngine::Batch batchOf(const QString& device, qint64 seq, qint64 lamport, const QString& name, bool snapshot,
                                const QString& epoch) {
    FolderSyncEngine::Op op{"Workspace", name, "p", false, SyncTag{lamport, device}, std::nullopt, 0};
    return FolderSyncEngine::Batch{epoch, device, seq, snapshot, {op}};
}

} // namespace

TEST_F(FolderSyncEngineTest, BatchesNotSignedWithTheAccountsKeyAreIgnoredAndCounted) {
    a->save("W", "mine");
    const std::optional<SyncTag> sentTag = a->send().savedRecords.value(0).tag;
    replicateAll(a->folder, b->folder);
    // The planted batches carry the zone's real epoch, so that their signature is the reason for
    // refusal and not a foreign epoch.
    const QString epoch = QString::fromUtf8(
        json::parse(readAll(b->folder + "/Zenspan/" + kZone + "/epoch.json"))->toObject().value("epoch").toString().toUtf8());
    const QString intruder = json::uuidText(QUuid::createUuid());
    const QString dirOf = b->folder + "/Zenspan/" + kZone + "/devices/" + intruder + "/";
    // Signed with another key; a well-formed batch of the old unsigned form; and A's own batch
    // name signed with another key.
    const QByteArray otherKey = SyncKey::generate();
    writeFile(dirOf + "1.batch", FolderSyncEngine::encodeBatch(batchOf(intruder, 1, 5, "W", false, epoch), otherKey));
    QByteArray unsignedForm = FolderSyncEngine::encodeBatch(batchOf(intruder, 2, 6, "W", false, epoch), otherKey);
    // Only the four leading bytes change; everything after them stays as encodeBatch wrote it.
    unsignedForm.replace(0, 4, "ZSB1");
    writeFile(dirOf + "2.batch", unsignedForm);
    // Number 2 is the next one B expects from A after batch 1, so it would be read in turn if the
    // file name were enough.
    writeFile(b->folder + "/" + batchPath(*a, 2),
              FolderSyncEngine::encodeBatch(batchOf(a->id, 2, 7, "W", false, epoch), otherKey));
    EXPECT_EQ(b->fetched(), QStringList{"W=mine"});
    EXPECT_EQ(b->engine->ignoredFileCount(), 3);
    // Remembered, not read again, and still counted while they are there.
    EXPECT_TRUE(b->fetched().isEmpty());
    // The count describes the files present at the last fetch and is not a running total: a second
    // pass over the same three gives 3, not 6.
    EXPECT_EQ(b->engine->ignoredFileCount(), 3);
    QFile::remove(b->folder + "/" + batchPath(*a, 2));
    // A foreign file in A's own folder moves neither A's numbering nor its compaction.
    const QString planted = a->folder + "/" + batchPath(*a, 900000);
    writeFile(planted, FolderSyncEngine::encodeBatch(batchOf(a->id, 900000, 8, "W", false, epoch), otherKey));
    // The base is A's own first tag, so this is an ordinary follow-up save that meets no conflict.
    a->save("W", "again", sentTag);
    a->send();
    // The send after batch 1 is written as number 2. Had the planted file counted as A's own, it
    // would have become 900001.
    EXPECT_TRUE(QFile::exists(a->folder + "/" + batchPath(*a, 2)));
    ASSERT_TRUE(QCoro::waitFor(a->engine->compact()).ok());
    // Compaction deletes the batches it has folded into the snapshot. This file is not among them,
    // so it must be left where it is.
    EXPECT_TRUE(QFile::exists(planted));
    EXPECT_TRUE(QFile::exists(a->folder + "/" + batchPath(*a, 3))); // the snapshot
    replicateAll(a->folder, b->folder);
    // B has read batch 1, and 2 is gone after compaction. It gets the new value from snapshot 3,
    // which shows that a snapshot may bridge a gap where a plain batch would wait.
    EXPECT_EQ(b->fetched(), QStringList{"W=again"});
    EXPECT_EQ(b->engine->ignoredFileCount(), 3); // the intruder's two, and the one planted in A's folder
}

TEST_F(FolderSyncEngineTest, LinksInTheSyncFolderNeverLeadOutside) {
    const QString outside = dir.filePath("home");
    writeFile(outside + "/notes.txt", "my notes");
    // The names look like batches 1 to 40, so an engine that took the linked directory for its own
    // log would find numbers to overwrite or delete here.
    for (int i = 1; i <= 40; ++i)
        writeFile(outside + "/docs/" + QString::number(i) + ".batch", "document " + QByteArray::number(i));
    const QMap<QString, QByteArray> before = snapshotOf(outside);
    const QString zone = a->folder + "/Zenspan/" + kZone;

    // This computer's own device folder replaced by a link: nothing is written or compacted
    // through it.
    const QString own = zone + "/devices/" + a->id;
    QDir(own).removeRecursively();
    QDir().mkpath(zone + "/devices");
    ASSERT_TRUE(QFile::link(outside + "/docs", own));
    a->save("W", "x");
    // Called directly because Device::send expects success. The send has to report the failure,
    // not pass as if W had been written.
    EXPECT_FALSE(QCoro::waitFor(a->engine->sendChanges()).ok());
    // The result is left open; what counts is that the files outside are unchanged afterwards.
    QCoro::waitFor(a->engine->compact());
    EXPECT_EQ(snapshotOf(outside), before);
    QFile::remove(own);

    // A batch name that is a link is replaced, not written through.
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QFile::link(outside + "/notes.txt", own + "/1.batch"));
    // Nothing new was queued. W must still be pending from the failed send, or no batch would be
    // written and the link at 1.batch would remain.
    a->send();
    EXPECT_FALSE(QFileInfo(own + "/1.batch").isSymLink());

    // epoch.json as a link: a new epoch replaces the link.
    QFile::remove(zone + "/epoch.json");
    ASSERT_TRUE(QFile::link(outside + "/notes.txt", zone + "/epoch.json"));
    EXPECT_TRUE(a->engine->deleteZone().ok());
    EXPECT_FALSE(QFileInfo(zone + "/epoch.json").isSymLink());

    // account.json as a link: refused as damaged, and nothing is written through it.
    const QString fresh = dir.filePath("fresh");
    QDir().mkpath(fresh + "/Zenspan");
    ASSERT_TRUE(QFile::link(outside + "/notes.txt", fresh + "/Zenspan/account.json"));
    EXPECT_EQ(SyncAccount::open(fresh, a->keys, {}).status, SyncAccount::Status::damaged);
    // The code is a valid one for a's account, so the refusal comes from the file alone and is not
    // reported as a wrong code.
    EXPECT_EQ(SyncAccount::join(fresh, a->keys, a->code), SyncAccount::Joined::unreachable);

    // The Zenspan folder itself as a link.
    const QString linked = dir.filePath("linked");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(outside, linked + "/Zenspan"));
    // Which failure is reported is left open; it just must not be ready.
    EXPECT_NE(SyncAccount::open(linked, a->keys, {}).status, SyncAccount::Status::ready);
    // This last comparison covers all link cases since the previous one: batch, epoch file,
    // account file and the Zenspan folder itself.
    EXPECT_EQ(snapshotOf(outside), before);
}

TEST_F(FolderSyncEngineTest, AnOversizedBatchIsRefusedUnreadAndSyncGoesOn) {
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    // A sparse file far over the limit: reading it whole would take gigabytes.
    const QString intruder = json::uuidText(QUuid::createUuid());
    const QString huge = b->folder + "/Zenspan/" + kZone + "/devices/" + intruder + "/1.batch";
    QDir().mkpath(QFileInfo(huge).path());
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file starts like a batch, so its first bytes give no reason to turn it away.
    file.write("ZSB2 ");
    ASSERT_TRUE(file.resize(FolderSyncEngine::batchFileLimit * 64));
    file.close();
    EXPECT_EQ(b->fetched(), QStringList{"W=x"});
    EXPECT_EQ(b->engine->ignoredFileCount(), 1);
}

TEST_F(FolderSyncEngineTest, AFarAheadLamportTagOrAHugeBatchNumberIsRefusedAndSyncGoesOn) {
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    const QString epoch = json::parse(readAll(b->folder + "/Zenspan/" + kZone + "/epoch.json"))
                              ->toObject().value("epoch").toString();
    // Signed with the account's key, so only the range checks stand in the way.
    const QString other = json::uuidText(QUuid::createUuid());
    const QString otherDir = b->folder + "/Zenspan/" + kZone + "/devices/" + other + "/";
    // One batch carries three ops: Far lies beyond the permitted lead, Near has lamport 3, and Max
    // has 2^62. Near must arrive although its neighbours are refused, so the range check works per
    // op and does not reject the batch.
    FolderSyncEngine::Batch ahead = batchOf(other, 1, FolderSyncEngine::lamportLead * 4, "Far", false, epoch);
    ahead.ops.append(FolderSyncEngine::Op{"Workspace", "Near", "n", false, SyncTag{3, other}, std::nullopt, 0});
    ahead.ops.append(FolderSyncEngine::Op{"Workspace", "Max", "m", false, SyncTag{(1LL << 62), other}, std::nullopt, 0});
    writeFile(otherDir + "1.batch", FolderSyncEngine::encodeBatch(ahead, b->key));
    // Both numbers below are on snapshots, which may otherwise skip a gap. Only the limit on the
    // number itself can stop them from moving this device's reading position.
    const qint64 hugeSeq = 999999999999999999LL;
    writeFile(otherDir + QString::number(hugeSeq) + ".batch",
              FolderSyncEngine::encodeBatch(batchOf(other, hugeSeq, 4, "Jump", true, epoch), b->key));
    const qint64 farSeq = FolderSyncEngine::sequenceLead * 2;
    writeFile(otherDir + QString::number(farSeq) + ".batch",
              FolderSyncEngine::encodeBatch(batchOf(other, farSeq, 4, "Jump", true, epoch), b->key));
    QStringList fetched = b->fetched();
    // The order between records of different devices is not under test, and device ids are random,
    // so the names are sorted before comparing.
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{"Near=n", "W=x"}));

    // The token of that device stays at 1, and tags go on from the real ones.
    b->save("Mine", "m");
    const SyncEvent sent = b->send();
    ASSERT_EQ(sent.savedRecords.size(), 1);
    // A new tag follows the highest one accepted. Had Far or Max moved B's counter, this number
    // would be at least four times lamportLead.
    EXPECT_LT(sent.savedRecords[0].tag->lamport, 100);
    a->save("Next", "n");
    a->send();
    replicateAll(a->folder, b->folder);
    // Read as the direct successor of batch 1. If a refused number had moved the position, 2 would
    // count as already passed and Later would not arrive.
    writeFile(otherDir + "2.batch", FolderSyncEngine::encodeBatch(batchOf(other, 2, 9, "Later", false, epoch), b->key));
    fetched = b->fetched();
    fetched.sort();
    EXPECT_EQ(fetched, (QStringList{"Later=p", "Next=n"}));
}

TEST(SyncKeyTest, CodesReadBackWhateverTheCaseDashesAndLookAlikes) {
    const QByteArray key = SyncKey::generate();
    const QString code = SyncKey::code(key);
    // 24 characters make six groups, and the five dashes between them bring the length to 29.
    EXPECT_EQ(code.size(), 29); // 24 characters in groups of four
    EXPECT_EQ(SyncKey::fromCode(code), key);
    QString typed = code.toLower().remove('-');
    // Letters that are easily typed for the digits: o for 0 and l for 1. fromCode has to map them
    // back.
    typed.replace('0', 'o').replace('1', 'l');
    EXPECT_EQ(SyncKey::fromCode(" " + typed + " "), key);
    // One character short, one too many, a letter that is not accepted, and no text at all. None
    // may be cut or padded into a key.
    for (const QString& bad : {code.left(28), code + "A", QString(code).replace(0, 1, "U"), QString()})
        EXPECT_FALSE(SyncKey::fromCode(bad)) << bad.toStdString();
    EXPECT_TRUE(SyncKey::verify(key, "body", SyncKey::sign(key, "body")));
    EXPECT_FALSE(SyncKey::verify(key, "bodY", SyncKey::sign(key, "body")));
    // An empty key verifies nothing, not even a signature made with that same empty key, so a key
    // that is missing can't count as a match.
    EXPECT_FALSE(SyncKey::verify(QByteArray(), "body", SyncKey::sign(QByteArray(), "body")));
}

TEST(SyncAccountTest, AWrongCodeIsToldAndAMalformedAccountFileIsDamaged) {
    QTemporaryDir dir;
    SyncKeyStore first(dir.filePath("keys-1"));
    // Two key stores on one shared folder act as two computers.
    SyncKeyStore second(dir.filePath("keys-2"));
    const SyncAccount::Opened made = SyncAccount::open(dir.path(), first, {});
    ASSERT_EQ(made.status, SyncAccount::Status::ready);
    EXPECT_EQ(SyncAccount::open(dir.path(), first, made.membership).newCode, QString()); // one key only
    EXPECT_EQ(SyncAccount::open(dir.path(), second, {}).status, SyncAccount::Status::needsCode);
    // Text that is no code at all is told apart from a well-formed code for another key. Neither
    // attempt may spoil the later join with the right one.
    EXPECT_EQ(SyncAccount::join(dir.path(), second, "not a code"), SyncAccount::Joined::notACode);
    EXPECT_EQ(SyncAccount::join(dir.path(), second, SyncKey::code(SyncKey::generate())), SyncAccount::Joined::wrongCode);
    EXPECT_EQ(SyncAccount::join(dir.path(), second, made.newCode), SyncAccount::Joined::joined);
    EXPECT_EQ(SyncAccount::open(dir.path(), second, {}).key, made.key);
    // The key file is the user's alone, and holds no code to show again.
    EXPECT_EQ(QFile::permissions(dir.filePath("keys-2/" + SyncKeyStore::fileName)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Cut-off JSON, an object without a key check, and an array. All must be called damaged;
    // treating them as a missing file would put a new account over the shared one.
    for (const QByteArray& bad : {QByteArray("{"), QByteArray("{\"account\":\"x\"}"), QByteArray("[]")}) {
        writeFile(dir.filePath("Zenspan/account.json"), bad);
        EXPECT_EQ(SyncAccount::open(dir.path(), first, {}).status, SyncAccount::Status::damaged) << bad.toStdString();
    }
}

TEST(FolderSyncEngineEpochTest, WhichEpochFileIsTaken) {
    using Kind = FolderSyncEngine::EpochFile::Kind;
    using V = FolderSyncEngine::EpochVerdict;
    const QString low = "11111111-1111-1111-1111-111111111111";
    const QString high = "EEEEEEEE-EEEE-EEEE-EEEE-EEEEEEEEEEEE";
    // Each row gives the file found, the epoch and generation held, and the verdict. A higher
    // generation wins; at equal generation the greater id wins, so (high, 3) replaces (low, 3)
    // while (low, 3) is refused against (high, 3), and two computers settle on the same zone
    // whichever file they see first. An unsigned file is accepted only if it names the epoch
    // already held.
    struct Case {
        FolderSyncEngine::EpochFile file;
        QString epoch;
        qint64 generation;
        V verdict;
    } cases[] = {
        {{Kind::missing, {}, 0}, low, 1, V::none},
        {{Kind::unreadable, {}, 0}, low, 1, V::none},
        {{Kind::foreign, {}, 0}, low, 1, V::ignored},
        {{Kind::legacy, low, 0}, low, 0, V::current},  // signed by the computer that holds it
        {{Kind::legacy, high, 0}, low, 0, V::ignored}, // unsigned and new: anyone could have written it
        {{Kind::legacy, low, 0}, {}, 0, V::ignored},
        {{Kind::valid, low, 3}, {}, 0, V::newer},
        {{Kind::valid, low, 3}, low, 3, V::current},
        {{Kind::valid, high, 4}, low, 3, V::newer},
        {{Kind::valid, low, 2}, high, 3, V::refused}, // a roll-back
        {{Kind::valid, high, 3}, low, 3, V::newer},   // two computers replaced the zone at once: the greater wins
        {{Kind::valid, low, 3}, high, 3, V::refused},
    };
    // judgeEpoch decides from its arguments alone, so no folder is needed. The kind is cast to int
    // because a scoped enum can't be streamed.
    for (const Case& c : cases)
        EXPECT_EQ(FolderSyncEngine::judgeEpoch(c.file, c.epoch, c.generation), c.verdict)
            << int(c.file.kind) << " " << c.file.generation << " at " << c.generation;
}

TEST_F(FolderSyncEngineTest, AnEpochFileFromBeforeSignaturesIsSignedByTheComputerThatHoldsIt) {
    a->save("W", "x");
    a->send();
    const QString path = a->folder + "/Zenspan/" + kZone + "/epoch.json";
    const QString epoch = a->engine->epoch();
    writeFile(path, "{\"epoch\":\"" + epoch.toUtf8() + "\"}");
    // A fetch is enough to bring the signature; nothing has to be sent. The epoch keeps its id, so
    // other computers see no new zone.
    a->fetch();
    const QJsonObject signedForm = json::parse(readAll(path))->toObject();
    EXPECT_EQ(signedForm.value("epoch").toString(), epoch);
    EXPECT_EQ(signedForm.value("generation").toInt(), 1);
    EXPECT_EQ(signedForm.value("signature").toString(), SyncKey::epochSignature(a->key, epoch, 1));
    EXPECT_EQ(a->engine->ignoredFileCount(), 0);
    // One that names another epoch is not signed, not taken, and counted.
    writeFile(path, "{\"epoch\":\"" + json::uuidText(QUuid::createUuid()).toUtf8() + "\"}");
    EXPECT_TRUE(a->fetched().isEmpty());
    EXPECT_EQ(a->engine->epoch(), epoch);
    EXPECT_EQ(a->engine->ignoredFileCount(), 1);
}

// An epoch file spoiled in any way, on a computer whose engine state comes from the version
// before epochs had generations: it is counted, written back signed in one pass (a folder in
// its place moved aside with what it holds), never rewritten again, and sync goes on.
TEST_F(FolderSyncEngineTest, AnUnusableEpochFileIsHealedInOnePassAlsoUnderAStateFromBeforeGenerations) {
    enum class Spoil { garbage, removed, folder };
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    ASSERT_EQ(b->fetched(), QStringList{"W=x"});
    const QString zone = a->folder + "/Zenspan/" + kZone;
    const QString path = zone + "/epoch.json";
    // A file written anew and moved into place gets another inode even if its bytes are the same,
    // so comparing inodes finds a rewrite that comparing contents would miss. 0 means that there
    // is nothing at the path.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    int round = 0;
    for (Spoil spoil : {Spoil::garbage, Spoil::removed, Spoil::folder}) {
        SCOPED_TRACE(int(spoil));
        // Taking out these two fields gives the state the form it had before generations.
        QJsonObject previous = json::parse(a->engine->stateSerialization())->toObject();
        previous.remove("generation");
        previous.remove("carry");
        a->restart(QJsonDocument(previous).toJson());
        // If the state were refused, restart would queue a zone save, and the epoch file would
        // come back by that route instead of by the healing under test.
        ASSERT_TRUE(a->engine->startedFromState());
        QFile::remove(path);
        if (spoil == Spoil::garbage)
            writeFile(path, "{\"epoch\":");
        if (spoil == Spoil::folder) {
            ASSERT_TRUE(QDir().mkpath(path));
            writeFile(path + "/notes.txt", "the user's");
        }
        a->fetch();
        // A removed file leaves nothing to ignore, so it counts 0; the garbage file and the folder
        // count 1 each.
        EXPECT_EQ(a->engine->ignoredFileCount(), spoil == Spoil::removed ? 0 : 1);
        // A new name in each round, V1 to V3, so that what B fetches can be matched to the round.
        const QString name = QString("V%1").arg(++round);
        a->save(name, "y");
        a->send();
        // Reads the file back from disk through a separate Folder with A's key, so that the result
        // does not rest on what the engine remembers.
        const FolderSyncEngine::EpochFile healed = FolderSyncEngine::Folder(a->folder, kZone, a->id, a->key).readEpoch();
        EXPECT_EQ(healed.kind, FolderSyncEngine::EpochFile::Kind::valid);
        EXPECT_EQ(healed.epoch, a->engine->epoch());
        EXPECT_GE(healed.generation, 1);
        const auto written = inode();
        // The second pass finds a valid file: the count falls back to 0, and neither this fetch
        // nor the send after it may write the file again.
        a->fetch();
        EXPECT_EQ(a->engine->ignoredFileCount(), 0);
        a->save(name + "b", "z");
        a->send();
        EXPECT_EQ(inode(), written); // not written again
        // Nothing was reset: the other computer, at the same epoch, reads on.
        replicateAll(a->folder, b->folder);
        QStringList fetched = b->fetched();
        fetched.sort();
        EXPECT_EQ(fetched, (QStringList{name + "=y", name + "b=z"}));
    }
    // Of the three rounds, only the one with a folder in the file's place leaves a directory moved
    // aside.
    const QStringList aside = QDir(zone).entryList({"epoch.json.moved-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(zone + "/" + aside[0] + "/notes.txt"), "the user's");
}

TEST_F(FolderSyncEngineTest, PipesAndLinksInPlaceOfBatchesAreCountedAndNeverFollowed) {
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    const QString intruder = b->folder + "/Zenspan/" + kZone + "/devices/" + json::uuidText(QUuid::createUuid());
    QDir().mkpath(intruder);
    // Opening a pipe to read waits until someone writes to it. The engine has to check the file
    // type without a blocking open, or this fetch would never return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(intruder + "/1.batch").constData(), 0600), 0);
    // A link to a batch that A signed: read through it, it would pass.
    ASSERT_TRUE(QFile::link(b->folder + "/" + batchPath(*a, 1), intruder + "/2.batch"));
    // The target does not exist. Such a link must still be counted, not passed over as a missing
    // file.
    ASSERT_TRUE(QFile::link(intruder + "/nowhere", intruder + "/3.batch"));
    EXPECT_EQ(b->fetched(), QStringList{"W=x"});
    EXPECT_EQ(b->engine->ignoredFileCount(), 3);
}

TEST_F(FolderSyncEngineTest, AnEngineStateOutsideTheEnginesRangesCountsAsNone) {
    a->save("W", "x");
    a->send();
    const QJsonObject good = json::parse(a->engine->stateSerialization())->toObject();
    // A real key of the map, used again below so that the fault lies in the entry's value and not
    // in its name.
    const QString known = good.value("known").toObject().keys().value(0);
    ASSERT_FALSE(known.isEmpty());
    Recorder recorder;
    // Builds a short-lived engine on A's folder and tells whether it accepted the state.
    auto startsFrom = [&](const QJsonObject& state) {
        FolderSyncEngine engine(a->folder, kZone, a->id, a->key, QJsonDocument(state).toJson(), recorder,
                                [] { return kNow; });
        return engine.startedFromState();
    };
    EXPECT_TRUE(startsFrom(good));
    QJsonObject before = good; // as saved before epochs were signed
    before.remove("generation");
    before.remove("carry");
    EXPECT_TRUE(startsFrom(before));
    // Copies the good state and changes one field, so a refusal can be traced to that field.
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject damaged = good;
        damaged.insert(key, value);
        return damaged;
    };
    // JSON numbers are read as doubles, and a power of two is exact in that form, so the value
    // arrives as written.
    const double huge = 4611686018427387904.0; // 2^62
    const QJsonObject damaged[] = {
        with("lamport", huge),
        with("lamport", -1),
        with("generation", huge),
        with("epoch", "../elsewhere"),
        with("tokens", QJsonObject{{a->id, -5}}),
        with("tokens", QJsonObject{{a->id, huge}}),
        with("tokens", QJsonObject{{"not a device", 1}}),
        with("known", QJsonObject{{known, QJsonArray{huge, a->id, false, "Workspace"}}}),
        with("pending", QJsonArray{QJsonArray{"rename", "W"}}),
        with("carry", QJsonArray{5}),
    };
    // One bad field makes the engine drop the whole state, not just that field.
    for (const QJsonObject& state : damaged)
        EXPECT_FALSE(startsFrom(state)) << QJsonDocument(state).toJson(QJsonDocument::Compact).toStdString();
}

// A keyring that does not answer (locked, or slow at login) keeps the key of this computer's
// account from it for a while: the account is not taken for lost, and no new one is made over
// the one its other computers share, even with the folder's account file gone meanwhile.
TEST(SyncAccountTest, AKeyringThatDoesNotAnswerMakesNoNewAccount) {
    // A keyring whose answer the test can switch. With `found` it really looks the account up and
    // reports absent for one it does not hold; any other outcome is returned for each lookup,
    // whatever is stored.
    struct Keyring : SecretStore {
        Outcome outcome = Outcome::found;
        QHash<QString, QByteArray> secrets;
        Lookup lookup(const QString& account) override {
            if (outcome != Outcome::found)
                return {outcome, {}};
            return secrets.contains(account) ? Lookup{Outcome::found, secrets.value(account)} : Lookup{Outcome::absent, {}};
        }
        // Storing works in all states, since the switch is meant for lookups alone.
        bool store(const QString&, const QString& account, const QByteArray& secret) override {
            secrets.insert(account, secret);
            return true;
        }
    };
    QTemporaryDir dir;
    // Shared, so the test can change the outcome while the key store goes on using the same
    // object.
    auto keyring = std::make_shared<Keyring>();
    SyncKeyStore keys(dir.filePath("keys"), keyring);
    const SyncAccount::Opened made = SyncAccount::open(dir.path(), keys, {});
    ASSERT_EQ(made.status, SyncAccount::Status::ready);
    // With the account file gone and the keyring silent, the remembered membership is the one sign
    // left that an account exists. That has to be enough to keep open from making another.
    QFile::remove(dir.filePath("Zenspan/account.json"));
    keyring->outcome = SecretStore::Outcome::unavailable;
    const SyncAccount::Opened locked = SyncAccount::open(dir.path(), keys, made.membership);
    EXPECT_EQ(locked.status, SyncAccount::Status::keyUnreadable);
    EXPECT_EQ(locked.membership, made.membership);
    EXPECT_FALSE(QFile::exists(dir.filePath("Zenspan/account.json")));
    // Once the keyring answers, the same account comes back under its old id. No new code is
    // handed out, because no key was made.
    keyring->outcome = SecretStore::Outcome::found;
    const SyncAccount::Opened back = SyncAccount::open(dir.path(), keys, made.membership);
    EXPECT_EQ(back.status, SyncAccount::Status::ready);
    EXPECT_EQ(back.id, made.id);
    EXPECT_TRUE(back.newCode.isEmpty());
}

// What a computer holding the key makes of the account file, whatever is put in its place: no
// key is ever made for it, and only a computer whose own new account was never shared takes a
// signed-looking other account for one that won the race of two first computers.
TEST(SyncAccountTest, AChangedAccountFileNeverMakesAKey) {
    QTemporaryDir dir;
    SyncKeyStore keys(dir.filePath("keys"));
    const SyncAccount::Opened made = SyncAccount::open(dir.path(), keys, {});
    ASSERT_EQ(made.status, SyncAccount::Status::ready);
    const SyncAccount::Membership first = made.membership;
    EXPECT_EQ(first, (SyncAccount::Membership{made.id, true, false}));
    // The form a membership takes when open finds an account without remembering one, as the end
    // of this test shows; `first` is what the computer that made the account got.
    const SyncAccount::Membership joined{made.id, false, true};
    const QString path = dir.filePath("Zenspan/account.json");
    // The signed file as open wrote it, kept to check later that repairs restore it byte for byte.
    const QByteArray original = readAll(path);
    const QString other = json::uuidText(QUuid::createUuid());
    const QString check = SyncKey::accountCheck(made.key, made.id);
    // Each row is a file, the membership presented and the status expected. The same foreign file
    // with a key check is lostRace for `first` but changed for `joined`; without the key check it
    // is changed even for `first`. The later rows keep the right id and spoil the key check, then
    // the signature, and the last is not an object.
    struct Case {
        QByteArray file;
        SyncAccount::Membership member;
        SyncAccount::Status status;
    } cases[] = {
        {"{\"account\":\"" + other.toUtf8() + "\"}", first, SyncAccount::Status::changed},
        {"{\"account\":\"" + other.toUtf8() + "\",\"keyCheck\":\"" + QByteArray(64, 'a') + "\"}", first,
         SyncAccount::Status::lostRace},
        {"{\"account\":\"" + other.toUtf8() + "\",\"keyCheck\":\"" + QByteArray(64, 'a') + "\"}", joined,
         SyncAccount::Status::changed},
        {"{\"account\":\"" + made.id.toUtf8() + "\",\"keyCheck\":\"" + QByteArray(64, 'a') + "\"}", joined,
         SyncAccount::Status::changed},
        {"{\"account\":\"" + made.id.toUtf8() + "\",\"keyCheck\":\"" + check.toUtf8() + "\",\"signature\":\"" +
             QByteArray(64, 'b') + "\"}",
         joined, SyncAccount::Status::changed},
        {"[]", joined, SyncAccount::Status::changed},
    };
    for (const Case& c : cases) {
        writeFile(path, c.file);
        const SyncAccount::Opened opened = SyncAccount::open(dir.path(), keys, c.member);
        EXPECT_EQ(opened.status, c.status) << c.file.toStdString();
        EXPECT_TRUE(opened.newCode.isEmpty());
        EXPECT_EQ(readAll(path), c.file); // nothing written into it
        // Nothing may be stored under the foreign id, neither a new key nor the one already held.
        EXPECT_FALSE(keys.load(other));
        EXPECT_EQ(opened.membership, c.member); // its own account kept, also after a lost race
    }
    // The signed file of an account this computer left (its key still kept) is put back: only a
    // computer that remembers no account takes it.
    const QString left = json::uuidText(QUuid::createUuid());
    const QByteArray leftKey = SyncKey::generate();
    // With this key kept and the file properly signed, the file itself gives no ground for
    // refusal. What decides is the membership passed to open.
    ASSERT_TRUE(keys.store(left, leftKey));
    const QString leftCheck = SyncKey::accountCheck(leftKey, left);
    writeFile(path, "{\"account\":\"" + left.toUtf8() + "\",\"keyCheck\":\"" + leftCheck.toUtf8()
                        + "\",\"signature\":\"" + SyncKey::accountSignature(leftKey, left, leftCheck).toUtf8() + "\"}");
    EXPECT_EQ(SyncAccount::open(dir.path(), keys, joined).status, SyncAccount::Status::changed);
    EXPECT_EQ(SyncAccount::open(dir.path(), keys, {}).status, SyncAccount::Status::ready);
    // The file from before signatures is signed once; a missing one is written back, with no
    // new key.
    writeFile(path, "{\"account\":\"" + made.id.toUtf8() + "\",\"keyCheck\":\"" + check.toUtf8() + "\"}");
    // Opened without a membership, the unsigned file is accepted because its key check fits the
    // key in the store, and the result equals `joined`.
    EXPECT_EQ(SyncAccount::open(dir.path(), keys, {}).membership, joined);
    EXPECT_EQ(readAll(path), original);
    QFile::remove(path);
    // The file is rebuilt from the remembered account and the stored key, so it matches the
    // original bytes and brings no new code.
    const SyncAccount::Opened back = SyncAccount::open(dir.path(), keys, first);
    EXPECT_EQ(back.status, SyncAccount::Status::ready);
    EXPECT_TRUE(back.newCode.isEmpty());
    EXPECT_EQ(readAll(path), original);
}
