#include "support/Json.h"
#include "sync/FolderSyncEngine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QCoroTask>
#include <gtest/gtest.h>
#include <memory>

using namespace zenspan;

namespace {

const QString kZone = QStringLiteral("Zenspan");
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

struct Recorder : SyncEngineDelegate {
    QList<SyncEvent> events;
    QMap<QString, EngineRecord> toSend;
    void handleEvent(const SyncEvent& event, SyncEngine&) override { events.append(event); }
    std::optional<RecordBatch> nextBatch(SyncEngine& engine) override {
        if (engine.pendingRecordZoneChanges().isEmpty())
            return std::nullopt;
        auto records = toSend;
        return RecordBatch{engine.pendingRecordZoneChanges(), [records](const QString& name) -> std::optional<EngineRecord> {
                               if (!records.contains(name))
                                   return std::nullopt;
                               return records.value(name);
                           }};
    }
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
    Device(const QString& folder) : folder(folder), id(json::uuidText(QUuid::createUuid())) {
        QDir().mkpath(folder);
        restart(std::nullopt);
    }
    void restart(std::optional<QByteArray> state) {
        EXPECT_EQ(FolderSyncEngine::accountStatus(folder), FolderSyncEngine::AccountStatus::available);
        engine = std::make_unique<FolderSyncEngine>(folder, kZone, id, state, recorder, [] { return kNow; });
        if (!state)
            engine->addPendingZoneSave();
    }
    void save(const QString& name, const QByteArray& payload, std::optional<SyncTag> base = std::nullopt) {
        recorder.toSend.insert(name, EngineRecord{"Workspace", name, payload, base});
        engine->addPendingRecordZoneChanges({{PendingChange::Op::save, name}});
    }
    SyncEvent send() {
        recorder.events.clear();
        auto result = QCoro::waitFor(engine->sendChanges());
        EXPECT_TRUE(result.ok());
        auto sent = recorder.take(SyncEvent::Type::sentRecordZoneChanges);
        return sent.isEmpty() ? SyncEvent{} : sent.first();
    }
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
    QString id;
    Recorder recorder;
    std::unique_ptr<FolderSyncEngine> engine;
};

class FolderSyncEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = std::make_unique<Device>(dir.filePath("a"));
        // B's folder receives the account from A's, as the file-sync program would.
        replicate(dir.filePath("a"), dir.filePath("b"), [](const QString& p) { return p.endsWith("account.json"); });
        b = std::make_unique<Device>(dir.filePath("b"));
    }
    // Copies the files (relative paths) that `take` accepts from one folder to the other.
    template <typename F>
    static int replicate(const QString& from, const QString& to, F take) {
        int copied = 0;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(from).relativeFilePath(path);
            if (!take(rel))
                continue;
            const QString target = QDir(to).filePath(rel);
            QDir().mkpath(QFileInfo(target).path());
            QFile::remove(target);
            QFile::copy(path, target);
            ++copied;
        }
        return copied;
    }
    static int replicateAll(const QString& from, const QString& to) {
        return replicate(from, to, [](const QString&) { return true; });
    }
    QString batchPath(Device& d, int seq) { return "Zenspan/" + kZone + "/devices/" + d.id + "/" + QString::number(seq) + ".batch"; }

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
    EXPECT_TRUE(a->engine->pendingRecordZoneChanges().isEmpty());

    replicateAll(a->folder, b->folder);
    b->engine->addPendingZoneSave();
    QList<SyncEvent> events = b->fetch();
    ASSERT_FALSE(events.isEmpty());
    bool found = false;
    for (const auto& e : events)
        if (e.type == SyncEvent::Type::fetchedRecordZoneChanges) {
            ASSERT_EQ(e.modifications.size(), 1);
            EXPECT_EQ(e.modifications[0].type, "Workspace");
            EXPECT_EQ(e.modifications[0].payload, "{\"v\":1}");
            EXPECT_EQ(e.modifications[0].tag, sent.savedRecords[0].tag);
            found = true;
        }
    EXPECT_TRUE(found);
    // The same batches again change nothing; the state survives a restart.
    EXPECT_TRUE(b->fetched().isEmpty());
    b->restart(b->engine->stateSerialization());
    EXPECT_TRUE(b->fetched().isEmpty());
}

TEST_F(FolderSyncEngineTest, ConcurrentSavesOnOneBaseGetCode14AndConvergeAfterAResend) {
    a->save("R", "base");
    const SyncTag base = *a->send().savedRecords[0].tag;
    replicateAll(a->folder, b->folder);
    b->fetched();

    a->save("R", "from A", base);
    const SyncTag fromA = *a->send().savedRecords[0].tag;
    replicateAll(a->folder, b->folder);
    b->save("R", "from B", base);
    SyncEvent sent = b->send();
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::serverRecordChanged);
    ASSERT_TRUE(sent.failedSaves[0].second.serverRecord);
    EXPECT_EQ(sent.failedSaves[0].second.serverRecord->tag, fromA);

    b->save("R", "from B", fromA);
    ASSERT_EQ(b->send().savedRecords.size(), 1);
    replicateAll(b->folder, a->folder);
    replicateAll(a->folder, b->folder);
    EXPECT_EQ(a->fetched(), QStringList{"R=from B"});
    EXPECT_TRUE(b->fetched().isEmpty()); // its own version already wins
}

TEST_F(FolderSyncEngineTest, MissingRecordsGiveCode11AndAMissingZone26) {
    a->engine->addPendingRecordZoneChanges({{PendingChange::Op::remove, "nothing"}});
    a->save("ghost", "x", SyncTag{4, "SOMEONE"});
    SyncEvent sent = a->send();
    ASSERT_EQ(sent.failedDeletes.size(), 1);
    EXPECT_EQ(sent.failedDeletes[0].second.code, SyncError::unknownItem);
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::unknownItem);

    QFile::remove(a->folder + "/Zenspan/" + kZone + "/epoch.json");
    a->save("W", "x");
    sent = a->send();
    ASSERT_EQ(sent.failedSaves.size(), 1);
    EXPECT_EQ(sent.failedSaves[0].second.code, SyncError::zoneNotFound);
    a->engine->addPendingZoneSave();
    a->save("W", "x");
    EXPECT_EQ(a->send().savedRecords.size(), 1);
}

TEST_F(FolderSyncEngineTest, ANewEpochDeletesTheZoneOnTheOtherComputer) {
    a->save("W", "x");
    a->send();
    replicateAll(a->folder, b->folder);
    b->fetched();
    ASSERT_TRUE(a->engine->deleteZone().ok());
    replicateAll(a->folder, b->folder);
    bool deleted = false;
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
    replicate(a->folder, b->folder, [&](const QString& p) { return !p.endsWith("/1.batch"); });
    // A half-written copy under a temporary name, and a damaged copy of batch 1.
    QFile partial(b->folder + "/" + batchPath(*a, 1) + ".tmp4Xz");
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("ZSB1 garbage");
    partial.close();
    EXPECT_TRUE(b->fetched().isEmpty());
    QFile original(a->folder + "/" + batchPath(*a, 1));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray damaged = original.readAll();
    damaged[damaged.size() - 3] = 'X';
    QFile bad(b->folder + "/" + batchPath(*a, 1));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(damaged);
    bad.close();
    EXPECT_TRUE(b->fetched().isEmpty());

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
    const QStringList before = b->fetched();

    ASSERT_TRUE(QCoro::waitFor(a->engine->compact()).ok());
    const QStringList files = QDir(a->folder + "/Zenspan/" + kZone + "/devices/" + a->id).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1);
    // A third computer that only ever sees the compacted log reads the same values.
    auto c = std::make_unique<Device>(dir.filePath("c"));
    QDir(dir.filePath("c/Zenspan")).removeRecursively();
    replicateAll(a->folder, c->folder);
    c->restart(std::nullopt);
    EXPECT_EQ(before, (QStringList{"y=2", "-x"}));
    EXPECT_EQ(c->fetched(), before);
}
