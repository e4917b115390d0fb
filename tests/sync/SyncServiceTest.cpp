/*
 * Drives the sync service over a real store, settings file and folder in a temporary directory,
 * with a manual clock in place of real time. One test hands send results straight to handleSent,
 * with an engine that only records what it is asked for, and reads back the kept system fields,
 * queued retries and status. Others run whole passes and the wait before quitting; these need a
 * running event loop, so they wait through Qt instead of blocking the thread. A table checks
 * separately when a sync is due.
 */
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/UserDefaults.h"
#include "support/Json.h"
#include "support/ManualClock.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zenspan;
using Kind = SyncService::Status::Kind;

namespace {

// Keeps the service's requests in memory for a test to read back. Both coroutines finish without
// suspending.
struct FakeEngine : SyncEngine {
    QList<PendingChange> pending;
    bool zoneSave = false;
    std::optional<SyncError> sendError;
    int sends = 0;
    QCoro::Task<Result<void, SyncError>> fetchChanges() override { co_return Result<void, SyncError>(); }
    QCoro::Task<Result<void, SyncError>> sendChanges() override {
        ++sends;
        if (sendError)
            co_return *sendError;
        co_return Result<void, SyncError>();
    }
    void addPendingZoneSave() override { zoneSave = true; }
    bool hasPendingZoneSave() const override { return zoneSave; }
    // Appended without removing duplicates, so a record queued twice shows up when the whole list
    // is compared.
    void addPendingRecordZoneChanges(const QList<PendingChange>& changes) override { pending += changes; }
    QList<PendingChange> pendingRecordZoneChanges() const override { return pending; }
};

class SyncServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto container = ModelContainer::open(dir.filePath("store/default.store"));
        ASSERT_TRUE(container.ok());
        store = std::move(*container);
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.json"));
        // Written before the service exists, so that a test starts with sync off and no pass
        // running until it asks for one.
        defaults->set(SyncService::enabledKey, false);
        service = std::make_unique<SyncService>(*store->mainContext(), *defaults, SyncFiles{dir.filePath("Sync")},
                                                "Desk", clock);
    }
    // Destroyed in reverse order: the service goes first, while the clock, settings and store it
    // was given still exist, and the folder goes last.
    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SyncService> service;
};

SyncEvent sentEvent() {
    SyncEvent e;
    e.type = SyncEvent::Type::sentRecordZoneChanges;
    return e;
}

} // namespace

TEST(SyncScheduleTest, DueTable) {
    using SyncSchedule::Interval;
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC);
    // The bound belongs to the due side: for hourly, 3599 s is too early and 3600 s is due. Manual
    // is never due, not even when there was no sync before.
    struct Case {
        std::optional<QDateTime> last;
        Interval interval;
        bool due;
    } cases[] = {
        {std::nullopt, Interval::hourly, true},       {std::nullopt, Interval::manual, false},
        {now.addSecs(-3599), Interval::hourly, false}, {now.addSecs(-3600), Interval::hourly, true},
        {now.addSecs(-14399), Interval::fourHours, false}, {now.addSecs(-86400), Interval::daily, true},
        {now.addDays(-30), Interval::manual, false},
        {now.addDays(2), Interval::daily, true}, // a last sync in the future (clock set back) is due
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncSchedule::isDue(c.last, c.interval, now), c.due) << c.last.value_or(QDateTime()).toString().toStdString();
    EXPECT_EQ(SyncSchedule::intervalFromRaw("weekly"), std::nullopt);
}

TEST_F(SyncServiceTest, SettingsAreReadWithDefaultsAndTheDeviceIDIsKept) {
    EXPECT_FALSE(service->isEnabled());
    EXPECT_EQ(service->status().kind, Kind::off);
    EXPECT_EQ(service->interval(), SyncSchedule::Interval::fourHours);
    EXPECT_TRUE(json::uuidFromText(service->deviceID()));
    EXPECT_EQ(defaults->stringValue(SyncService::deviceIDKey), service->deviceID());
    // An unknown interval falls back to four hours, and a switch that isn't a boolean reads as on
    // here. The device ID is stored, so a second service over the same settings finds it again.
    defaults->set(SyncService::intervalKey, "sometimes");
    defaults->set(SyncService::enabledKey, "yes");
    SyncService again(*store->mainContext(), *defaults, SyncFiles{dir.filePath("Sync")}, "Desk", clock);
    EXPECT_EQ(again.deviceID(), service->deviceID());
    EXPECT_EQ(again.interval(), SyncSchedule::Interval::fourHours);
    EXPECT_TRUE(again.isEnabled());
    again.setEnabled(false);
    // A device ID that is not a UUID (it names a folder) is replaced.
    defaults->set(SyncService::deviceIDKey, "../elsewhere");
    SyncService third(*store->mainContext(), *defaults, SyncFiles{dir.filePath("Sync")}, "Desk", clock);
    EXPECT_TRUE(json::uuidFromText(third.deviceID()));
    EXPECT_EQ(defaults->stringValue(SyncService::deviceIDKey), third.deviceID());
    third.setEnabled(false);
}

TEST_F(SyncServiceTest, HandleSentRetriesCodes11_14_26AndFailsForGoodOnOthers) {
    FakeEngine engine;
    const SyncRecord record{SyncRecord::Kind::workspace, "W", "{}"};
    // A first send: the records are in the outgoing map through a queueing of a real store
    // record; here the saved record is marked only when it was queued.
    SyncEvent saved = sentEvent();
    saved.savedRecords = {EngineRecord{"Workspace", "W", "{}", SyncTag{3, "X"}}};
    service->handleSent(saved, engine);
    EXPECT_TRUE(service->systemFields().contains("W"));
    EXPECT_TRUE(service->ledger().sent.isEmpty()); // not in the outgoing map: fields only

    SyncEvent failed = sentEvent();
    const EngineRecord w{"Workspace", "W", "{}", SyncTag{3, "X"}};
    // The other side has no such record, so the kept fields are no use as a base: they are dropped
    // and the save is queued again.
    failed.failedSaves = {{w, {SyncError::unknownItem, "gone", {}}}};
    service->handleSent(failed, engine);
    EXPECT_FALSE(service->systemFields().contains("W"));
    EXPECT_TRUE(service->sendPass().requeued);
    EXPECT_EQ(engine.pending, (QList<PendingChange>{{PendingChange::Op::save, "W"}}));

    // The error brings the other side's record along, and its system fields, with tag 9, are kept
    // as the base for the retry.
    failed.failedSaves = {{w, {SyncError::serverRecordChanged, "changed", EngineRecord{"Workspace", "W", {}, SyncTag{9, "Y"}}}}};
    service->handleSent(failed, engine);
    EXPECT_EQ(EngineRecord::fromSystemFields(service->systemFields().value("W"))->tag, (SyncTag{9, "Y"}));
    // The next send of W is based on the newer version.
    EXPECT_EQ(SyncService::engineRecord(record, service->systemFields().value("W")).tag, (SyncTag{9, "Y"}));
    // Kept fields of another record make a new record, never one of another type or name.
    EXPECT_FALSE(SyncService::engineRecord({SyncRecord::Kind::rule, "W", "{}"}, service->systemFields().value("W")).tag);

    // Records can't be saved into a missing zone, so a zone save is asked for. The status stays
    // off: an error that will be retried isn't shown as a failure.
    failed.failedSaves = {{w, {SyncError::zoneNotFound, "no zone", {}}}};
    service->handleSent(failed, engine);
    EXPECT_TRUE(engine.zoneSave);
    EXPECT_EQ(service->status().kind, Kind::off);

    // The retries above left saves in this list, and the empty check below has to speak for this
    // failure alone.
    engine.pending.clear();
    failed.failedSaves = {{w, {25, "Quota exceeded.", {}}}};
    service->handleSent(failed, engine);
    EXPECT_TRUE(service->sendPass().failedForGood);
    EXPECT_EQ(service->status(), (SyncService::Status{Kind::failed, "Quota exceeded."}));
    EXPECT_TRUE(engine.pending.isEmpty());
    // Sync files were written (on the file-writing thread).
    SyncService::waitForFileWrites();
    EXPECT_TRUE(QFile::exists(dir.filePath("Sync/ledger.json")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Sync/system-fields.json")));
}

TEST_F(SyncServiceTest, WithoutAFolderSyncIsUnavailableAndQuittingDoesNotWait) {
    service->setEnabled(true); // starts a pass
    EXPECT_TRUE(QTest::qWaitFor([&] { return service->status().kind == Kind::unavailable; }, 5000));
    EXPECT_FALSE(service->canSync());

    // A folder that is set but doesn't exist is told apart from no folder at all: notSignedIn, not
    // unavailable.
    service->setSyncFolder(dir.filePath("missing"));
    QCoro::waitFor(service->syncNow(false));
    EXPECT_EQ(service->status().kind, Kind::notSignedIn);

    QDir().mkpath(dir.filePath("replicated"));
    service->setSyncFolder(dir.filePath("replicated"));
    QCoro::waitFor(service->syncNow(false));
    EXPECT_EQ(service->status().kind, Kind::idle);
    EXPECT_EQ(service->lastSync(), clock.now());
    EXPECT_TRUE(service->canSync());
    // The send before quitting ends the wait as soon as it is done, with no time passing.
    bool finished = false;
    // The coroutine reaches its captures through this lambda object, so the object has to live
    // until the coroutine has finished.
    auto quit = [&]() -> QCoro::Task<> {
        co_await service->syncBeforeQuit();
        finished = true;
    };
    detach(quit());
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
    // The clock moves only when a test advances it, so the wait can't have ended by its time
    // limit.
    EXPECT_EQ(clock.now(), *service->lastSync()); // no time passed on the clock

    // Switched off during a pass: it stays off.
    service->setEnabled(false);
    EXPECT_EQ(service->status().kind, Kind::off);
    EXPECT_FALSE(service->canSync());
}

namespace {

// A keyring that stops answering while told to, like a secret service that hangs.
struct HangingKeyring : SecretStore {
    // Guards hang and secrets. A call that hangs must come from a thread other than the test's,
    // which has to stay free to call setHang(false).
    std::mutex mutex;
    std::condition_variable released;
    bool hang = false;
    QHash<QString, QByteArray> secrets;
    // The flag changes under the lock, so a waiter can't miss it between its check and its sleep.
    // The notice goes out once the lock is free, so woken threads can go on at once.
    void setHang(bool on) {
        {
            std::lock_guard lock(mutex);
            hang = on;
        }
        released.notify_all();
    }
    Lookup lookup(const QString& account) override {
        std::unique_lock lock(mutex);
        // The condition is checked before sleeping, so a call passes straight through while hang
        // is false, and again after each wake-up.
        released.wait(lock, [&] { return !hang; });
        if (!secrets.contains(account))
            return {Outcome::absent, {}};
        return {Outcome::found, secrets.value(account)};
    }
    bool store(const QString&, const QString& account, const QByteArray& secret) override {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !hang; });
        secrets.insert(account, secret);
        return true;
    }
};

} // namespace

TEST_F(SyncServiceTest, APipeForTheAccountFileIsRefusedAtOnceAndQuittingWaitsAtMostFiveSecondsForAHungKeyring) {
    auto keyring = std::make_shared<HangingKeyring>();
    service->setKeyring(keyring);
    const QString folder = dir.filePath("shared");
    QDir().mkpath(folder);
    service->setSyncFolder(folder);
    service->setEnabled(true);
    // Both conditions are needed: the keyring's map is read next without its lock, so no pass may
    // still be running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service->isPassRunning() && service->status().kind == Kind::idle; }, 5000));
    EXPECT_EQ(keyring->secrets.size(), 1); // the key went to the keyring, not to a file
    EXPECT_FALSE(QFile::exists(dir.filePath("sync-keys.json")));

    // A pipe in the account file's place: refused without waiting for a writer, and told as a
    // damaged account file, not as a folder that can't be reached.
    const QString account = folder + "/Zenspan/account.json";
    QFile file(account);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept so that the same account can be put back after the pipe; the keyring part below needs a
    // pass that gets past this file.
    const QByteArray kept = file.readAll();
    file.close();
    ASSERT_TRUE(QFile::remove(account));
    // A plain blocking open for reading would wait here until someone opened the pipe for writing,
    // and the pass would never end. mkfifo fails on an existing path, hence the removal before it.
    ASSERT_EQ(mkfifo(QFile::encodeName(account).constData(), 0600), 0);
    QCoro::waitFor(service->syncNow(false));
    EXPECT_EQ(service->status().kind, Kind::failed);
    EXPECT_TRUE(service->status().message.contains("account.json")) << service->status().message.toStdString();
    ASSERT_TRUE(QFile::remove(account));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kept);
    file.close();

    // Then the keyring stops answering.
    keyring->setHang(true);
    bool finished = false;
    auto quit = [&]() -> QCoro::Task<> {
        co_await service->syncBeforeQuit();
        finished = true;
    };
    detach(quit());
    // Real time for the pass to get going and run into the hung keyring. The manual clock stands
    // still meanwhile, so none of the five seconds is used up.
    QTest::qWait(200);
    EXPECT_FALSE(finished);
    clock.advance(std::chrono::milliseconds(4900));
    EXPECT_FALSE(finished);
    // 4900 + 100 = 5000 ms, exactly the limit. The keyring still hangs, so it is the clock that
    // ends the wait.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 2000));

    // The stuck call has to be released and the pass ended before the fixture is destroyed.
    keyring->setHang(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service->isPassRunning(); }, 5000));
    service->setEnabled(false);
}
