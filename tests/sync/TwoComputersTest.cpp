#include "model/ActivityRecord.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/SnapshotStore.h"
#include "model/UserDefaults.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"
#include "support/Json.h"
#include "support/ManualClock.h"
#include "sync/FolderSyncEngine.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <random>

using namespace zenspan;

namespace {

const QDateTime kT0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

// One computer: its store, settings, local sync files, clock, service and its view of the
// replicated folder.
struct Computer {
    explicit Computer(const QString& base) : folder(base + "/replicated") {
        QDir().mkpath(folder);
        auto opened = ModelContainer::open(base + "/store/default.store");
        EXPECT_TRUE(opened.ok());
        store = std::move(*opened);
        defaults = std::make_unique<UserDefaults>(base + "/defaults.json");
        defaults->set(SyncService::folderKey, folder);
        defaults->set(SyncService::intervalKey, "manual");
        service = std::make_unique<SyncService>(context(), *defaults, SyncFiles{base + "/Sync"}, "Computer", clock);
    }
    ModelContext& context() { return *store->mainContext(); }
    void settle() { ASSERT_TRUE(QTest::qWaitFor([this] { return !service->isPassRunning(); }, 10000)); }
    void sync() {
        settle();
        QCoro::waitFor(service->syncNow(false));
        ASSERT_EQ(service->status().kind, SyncService::Status::Kind::idle) << service->status().message.toStdString();
    }
    Workspace* workspace(const QString& name) {
        const auto all = context().fetchWorkspaces();
        for (Workspace* w : *all)
            if (w->name() == name)
                return w;
        return nullptr;
    }
    QString folder;
    ManualClock clock{kT0};
    std::unique_ptr<ModelContainer> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SyncService> service;
};

class TwoComputersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A starts first and makes the account and the zone; B starts once they reached it.
        a = std::make_unique<Computer>(dir.filePath("a"));
        QCoreApplication::processEvents(); // A's start-up pass
        a->settle();
        copyFiles(a->folder, dir.filePath("b/replicated"));
        b = std::make_unique<Computer>(dir.filePath("b"));
        QCoreApplication::processEvents();
        b->settle();
        // B is added with the code that A showed once.
        ASSERT_EQ(b->service->status().kind, SyncService::Status::Kind::notJoined);
        code = a->service->takeNewCode();
        ASSERT_FALSE(code.isEmpty());
        EXPECT_TRUE(a->service->takeNewCode().isEmpty());
        ASSERT_EQ(QCoro::waitFor(b->service->join(code)), SyncAccount::Joined::joined);
        b->settle();
        a->sync();
        b->sync();
    }
    // The file-sync program: copies what the other side lacks, in a shuffled order, skipping
    // files that are still being written.
    void copyFiles(const QString& from, const QString& to) {
        QStringList files;
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(from).relativeFilePath(it.next()));
        std::shuffle(files.begin(), files.end(), random);
        for (const QString& rel : files) {
            const QString target = QDir(to).filePath(rel);
            if (QFile::exists(target))
                continue;
            QDir().mkpath(QFileInfo(target).path());
            QFile::copy(QDir(from).filePath(rel), target);
        }
    }
    void replicate() {
        copyFiles(a->folder, b->folder);
        copyFiles(b->folder, a->folder);
    }
    QTemporaryDir dir;
    QString code; // shown once on A, typed on every other computer
    std::mt19937 random{20};
    std::unique_ptr<Computer> a;
    std::unique_ptr<Computer> b;
};

} // namespace

TEST_F(TwoComputersTest, WorkspacesTravelBothWaysAndPlacementsStayWithTheirComputer) {
    // Captured on A: a workspace with an application, a rule and two windows placed there.
    auto* w = new Workspace("Writing", WorkspaceColor::orange, "pencil", 0, kT0);
    a->context().insert(w);
    auto* profile = new LaunchProfile("org.kde.kate", "Kate", 0);
    profile->setUrls({"https://example.org/a/b"});
    w->addLaunchProfile(profile);
    w->addRule(new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{"org.kde.kate"}),
                                  AutomationRule::Action::activateWorkspace, true));
    for (const char* title : {"notes.txt", "draft.md"}) {
        WindowEntry::Fields f;
        f.bundleID = "org.kde.kate";
        f.appName = "Kate";
        f.title = title;
        f.displayName = "Left";
        f.unitX = 0.1;
        f.unitWidth = 0.4;
        f.unitHeight = 0.9;
        w->addWindow(new WindowEntry(f));
    }
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();

    Workspace* onB = b->workspace("Writing");
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->id(), w->id());
    EXPECT_EQ(onB->colorRaw(), "orange");
    ASSERT_EQ(onB->launchProfiles().size(), 1);
    EXPECT_EQ(onB->launchProfiles().first()->urls(), QStringList{"https://example.org/a/b"});
    ASSERT_EQ(onB->rules().size(), 1);
    ASSERT_EQ(onB->windows().size(), 2);
    for (WindowEntry* e : onB->windows()) {
        EXPECT_FALSE(e->placedHere());
        EXPECT_EQ(e->displayName(), "Left"); // A's placement, until B places it itself
    }
    // Applying and then queueing sent nothing back.
    const QString bBatches = b->folder + "/Zenspan/Zenspan/devices/" + b->service->deviceID();
    EXPECT_TRUE(QDir(bBatches).entryList(QDir::Files).isEmpty());

    // B places one window itself and renames the workspace.
    WindowEntry* placedOnB = onB->windows().first();
    const QUuid sid = *placedOnB->syncID();
    placedOnB->setDisplay(DisplayRef{std::nullopt, "Laptop", 1280, 800});
    placedOnB->setFrame(UnitRect{0, 0, 1, 1});
    placedOnB->setPlacedHere(true);
    onB->rename("Writing on the go");
    ASSERT_TRUE(b->context().save().ok());
    b->sync();
    replicate();
    a->sync();
    EXPECT_EQ(w->name(), "Writing on the go");
    for (WindowEntry* e : w->windows()) {
        EXPECT_EQ(e->displayName(), "Left"); // B's placement never moves A's windows
        EXPECT_TRUE(e->placedHere());
    }

    // A moves that window; B keeps its own placement of it.
    for (WindowEntry* e : w->windows())
        if (e->syncID() == sid)
            e->setFrame(UnitRect{0.2, 0.2, 0.3, 0.3});
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    EXPECT_EQ(placedOnB->displayName(), "Laptop");
    EXPECT_EQ(placedOnB->frame(), (UnitRect{0, 0, 1, 1}));

    // Deleting on A removes it on B.
    a->context().remove(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    EXPECT_FALSE(b->workspace("Writing on the go"));
    EXPECT_TRUE(b->context().fetch<WindowEntry>()->isEmpty());
}

TEST_F(TwoComputersTest, TimeRowsReachTheOtherComputerOnceEach) {
    const QUuid wid = QUuid::createUuid();
    a->context().insert(new ActivityRecord(wid, kT0, kT0.addSecs(600)));
    b->context().insert(new ActivityRecord(wid, kT0.addMSecs(200), kT0.addSecs(300))); // same second
    ASSERT_TRUE(a->context().save().ok());
    ASSERT_TRUE(b->context().save().ok());
    for (int round = 0; round < 3; ++round) {
        a->sync();
        b->sync();
        replicate();
    }
    a->sync();
    b->sync();
    for (Computer* c : {a.get(), b.get()}) {
        const auto rows = *c->context().fetch<ActivityRecord>();
        ASSERT_EQ(rows.size(), 2);
        double seconds = 0;
        int own = 0;
        for (ActivityRecord* r : rows) {
            seconds += r->start().msecsTo(r->end()) / 1000.0;
            own += r->deviceID() ? 0 : 1;
        }
        EXPECT_EQ(own, 1);
        EXPECT_DOUBLE_EQ(seconds, 600 + 299.8);
    }
}

TEST_F(TwoComputersTest, AWindowArrivingBeforeItsWorkspaceIsKeptUntilTheWorkspaceComes) {
    auto* w = new Workspace("Late", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync(); // batch with the workspace
    WindowEntry::Fields f;
    f.bundleID = "org.x";
    f.appName = "X";
    f.title = "t";
    w->addWindow(new WindowEntry(f));
    ASSERT_TRUE(a->context().save().ok());
    a->sync(); // batch with the window
    // Only the second batch has arrived: nothing is read (a gap), then everything.
    const QString dirA = a->folder + "/Zenspan/Zenspan/devices/" + a->service->deviceID();
    const QString dirB = b->folder + "/Zenspan/Zenspan/devices/" + a->service->deviceID();
    QStringList batches = QDir(dirA).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(batches.size(), 2);
    QDir().mkpath(dirB);
    QFile::copy(dirA + "/" + batches.last(), dirB + "/" + batches.last());
    b->sync();
    EXPECT_FALSE(b->workspace("Late"));
    replicate();
    b->sync();
    Workspace* onB = b->workspace("Late");
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->windows().size(), 1);
}

TEST_F(TwoComputersTest, ConcurrentEditsOfOneWorkspaceEndTheSameOnBoth) {
    auto* w = new Workspace("Shared", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    Workspace* onB = b->workspace("Shared");
    ASSERT_TRUE(onB);
    // Both edit before either has seen the other's edit.
    w->rename("Shared by A");
    onB->rename("Shared by B");
    ASSERT_TRUE(a->context().save().ok());
    ASSERT_TRUE(b->context().save().ok());
    a->sync();
    b->sync();
    replicate();
    for (int round = 0; round < 2; ++round) {
        a->sync();
        b->sync();
        replicate();
    }
    EXPECT_EQ(w->name(), onB->name());
}

TEST_F(TwoComputersTest, ANewEpochMakesTheOtherComputerSendEverythingAgain) {
    auto* w = new Workspace("Kept", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    ASSERT_TRUE(b->workspace("Kept"));
    ASSERT_TRUE(QFile::exists(dir.filePath("b/Sync/ledger.json")));

    auto* engineA = dynamic_cast<FolderSyncEngine*>(a->service->engine());
    ASSERT_TRUE(engineA);
    ASSERT_TRUE(engineA->deleteZone().ok());
    QFile::remove(b->folder + "/Zenspan/Zenspan/epoch.json");
    replicate();
    b->sync(); // sees the zone replaced and sends its records into the new one
    EXPECT_FALSE(b->service->lastSync() == std::nullopt);
    const QString bBatches = b->folder + "/Zenspan/Zenspan/devices/" + b->service->deviceID();
    EXPECT_FALSE(QDir(bBatches).entryList(QDir::Files).isEmpty());
    replicate();
    a->sync();
    EXPECT_TRUE(a->workspace("Kept"));
    EXPECT_TRUE(b->workspace("Kept"));
}

// A damaged engine state on B (values no engine writes): it counts as none. B reads the folder
// from its start again, and what it applied before is neither doubled nor lost.
TEST_F(TwoComputersTest, AnEngineStateOutOfRangeCountsAsNoneAndNothingIsAppliedTwice) {
    auto* w = new Workspace("Kept", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    const QUuid wid = w->id();
    a->context().insert(new ActivityRecord(wid, kT0, kT0.addSecs(600)));
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    ASSERT_TRUE(b->workspace("Kept"));
    SyncService::waitForFileWrites();
    const QString state = dir.filePath("b/Sync/engine-state.json");
    QFile file(state);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject damaged = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    damaged.insert("lamport", 4611686018427387904.0); // far past the engine's range
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(damaged).toJson());
    file.close();

    b.reset(); // B starts again, with that state
    b = std::make_unique<Computer>(dir.filePath("b"));
    QCoreApplication::processEvents();
    b->sync();
    EXPECT_EQ(b->context().fetchWorkspaces()->size(), 1);
    EXPECT_EQ(b->context().fetch<ActivityRecord>()->size(), 1);
    a->workspace("Kept")->rename("Kept and renamed");
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    EXPECT_TRUE(b->workspace("Kept and renamed"));
    EXPECT_EQ(b->context().fetch<ActivityRecord>()->size(), 1);
    // And what B sends carries tags that the others read.
    b->workspace("Kept and renamed")->setColorRaw("green");
    ASSERT_TRUE(b->context().save().ok());
    b->sync();
    replicate();
    a->sync();
    EXPECT_EQ(a->workspace("Kept and renamed")->colorRaw(), "green");
}

TEST_F(TwoComputersTest, ALocalDeletionNotSentYetWinsOverAnIncomingEdit) {
    auto* w = new Workspace("Doomed", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync();
    Workspace* onB = b->workspace("Doomed");
    ASSERT_TRUE(onB);
    b->context().remove(onB);
    ASSERT_TRUE(b->context().save().ok());
    w->rename("Doomed but edited");
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    b->sync(); // the edit arrives while B's deletion is not sent: B sends the deletion
    EXPECT_FALSE(b->workspace("Doomed but edited"));
    replicate();
    a->sync();
    EXPECT_FALSE(a->workspace("Doomed but edited"));
}

TEST_F(TwoComputersTest, SwitchingSyncOffDuringAPassLeavesItOff) {
    auto* w = new Workspace("Any", WorkspaceColor::blue, "star", 0, kT0);
    a->context().insert(w);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicate();
    // The user switches sync off while B's pass is applying what it fetched.
    SyncService* service = b->service.get();
    QObject::connect(&b->context(), &ModelContext::didSave, service, [service] { service->setEnabled(false); },
                     Qt::SingleShotConnection);
    b->service->setEnabled(true); // its pass: the one that applies A's records
    QCoreApplication::processEvents();
    b->settle();
    EXPECT_TRUE(b->workspace("Any"));
    EXPECT_EQ(b->service->status().kind, SyncService::Status::Kind::off);
    EXPECT_FALSE(b->service->canSync());
}

namespace {

// A third computer joins the two; the file-sync program then copies between every pair.
class ThreeComputers : public TwoComputersTest {
protected:
    void SetUp() override {
        TwoComputersTest::SetUp();
        copyFiles(a->folder, dir.filePath("c/replicated"));
        c = std::make_unique<Computer>(dir.filePath("c"));
        QCoreApplication::processEvents();
        c->settle();
        ASSERT_EQ(QCoro::waitFor(c->service->join(code)), SyncAccount::Joined::joined);
        c->settle();
        c->sync();
    }
    QList<Computer*> all() { return {a.get(), b.get(), c.get()}; }
    void replicateAll() {
        for (Computer* from : all())
            for (Computer* to : all())
                if (from != to)
                    copyFiles(from->folder, to->folder);
    }
    void syncAll() {
        for (Computer* computer : all())
            computer->sync();
    }
    // As the workspace screens delete one.
    static void deleteWorkspace(Computer& computer, const QString& name) {
        SqliteSnapshotStore store(computer.context());
        Workspace* w = computer.workspace(name);
        ASSERT_TRUE(w) << name.toStdString();
        store.deleteWorkspace(w);
        auto rest = store.workspacesBySortIndex();
        ASSERT_TRUE(rest.ok());
        QList<Workspace*> others;
        for (Workspace* other : *rest)
            if (other != w)
                others.append(other);
        WorkspaceOrdering::separateCollisions(others);
        ASSERT_TRUE(store.save().ok());
    }
    // The file-sync program spreads one computer's new version of a file to every other one.
    void spread(Computer& from, const QString& rel) {
        for (Computer* to : all())
            if (to != &from) {
                QFile::remove(QDir(to->folder).filePath(rel));
                QFile::copy(QDir(from.folder).filePath(rel), QDir(to->folder).filePath(rel));
            }
    }
    // Something that can write the folder puts `bytes` in place of a file on every computer.
    void plant(const QString& rel, const QByteArray& bytes) {
        for (Computer* computer : all()) {
            QFile file(QDir(computer->folder).filePath(rel));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Three workspaces, each with a rule, on every computer.
    void threeWorkspacesEverywhere() {
        for (int i = 1; i <= 3; ++i) {
            auto* w = new Workspace(QString("Keep%1").arg(i), WorkspaceColor::blue, "star", i, kT0);
            a->context().insert(w);
            w->addRule(new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{"org.kde.kate"}),
                                          AutomationRule::Action::activateWorkspace, true));
        }
        ASSERT_TRUE(a->context().save().ok());
        a->sync();
        replicateAll();
        syncAll();
    }
    // On A: Keep3 deleted, and Keep1's rule.
    void deleteOnA() {
        deleteWorkspace(*a, "Keep3");
        Workspace* keep1 = a->workspace("Keep1");
        ASSERT_TRUE(keep1 && keep1->rules().size() == 1);
        a->context().remove(keep1->rules().first());
        ASSERT_TRUE(a->context().save().ok());
        a->sync();
    }
    // The names of a computer's workspaces, sorted.
    static QStringList workspaceNames(Computer& computer) {
        QStringList names;
        const auto workspaces = computer.context().fetchWorkspaces();
        for (Workspace* w : *workspaces)
            names.append(w->name());
        names.sort();
        return names;
    }
    void expectDeletedEverywhere() {
        for (Computer* computer : all()) {
            EXPECT_EQ(workspaceNames(*computer), (QStringList{"Keep1", "Keep2"}));
            EXPECT_EQ(computer->context().fetch<AutomationRule>()->size(), 1); // Keep2's
            EXPECT_EQ(computer->service->status().kind, SyncService::Status::Kind::idle);
        }
    }
    static FolderSyncEngine* engineOf(Computer& computer) {
        return dynamic_cast<FolderSyncEngine*>(computer.service->engine());
    }
    static constexpr const char* kEpochFile = "Zenspan/Zenspan/epoch.json";
    std::unique_ptr<Computer> c;
};

class ThreeComputersTest : public ThreeComputers, public ::testing::WithParamInterface<bool> {};

} // namespace

// Renames on A and deletions on B made between passes, sent in either order: every computer
// ends with A's names and B's deletions; a workspace renamed on A and deleted on B stays
// deleted, and no workspace comes back without its applications and windows.
TEST_P(ThreeComputersTest, RenamesOnOneAndDeletionsOnAnotherBothHold) {
    const bool renamesFirst = GetParam();
    for (int i = 0; i < 10; ++i) {
        auto* w = new Workspace(QString("W%1").arg(i), WorkspaceColor::blue, "star", i, kT0);
        a->context().insert(w);
        w->addLaunchProfile(new LaunchProfile("org.kde.kate", "Kate", 0));
        for (int k = 0; k < 2; ++k) {
            WindowEntry::Fields f;
            f.bundleID = "org.kde.kate";
            f.appName = "Kate";
            f.title = QString("file %1").arg(k);
            w->addWindow(new WindowEntry(f));
        }
    }
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicateAll();
    syncAll();
    for (Computer* computer : all())
        ASSERT_EQ(computer->context().fetchWorkspaces()->size(), 10);

    for (int i = 1; i <= 6; ++i)
        a->workspace(QString("W%1").arg(i))->rename(QString("W%1 by A").arg(i));
    ASSERT_TRUE(a->context().save().ok());
    for (int i : {0, 3, 6})
        deleteWorkspace(*b, QString("W%1").arg(i));

    Computer* first = renamesFirst ? a.get() : b.get();
    Computer* second = renamesFirst ? b.get() : a.get();
    first->sync();
    replicateAll();
    second->sync();
    for (int round = 0; round < 3; ++round) {
        replicateAll();
        syncAll();
    }

    const QStringList expected{"W1 by A", "W2 by A", "W4 by A", "W5 by A", "W7", "W8", "W9"};
    for (Computer* computer : all()) {
        QStringList names;
        const auto workspaces = computer->context().fetchWorkspaces();
        for (Workspace* w : *workspaces) {
            names.append(w->name());
            EXPECT_EQ(w->launchProfiles().size(), 1) << w->name().toStdString();
            EXPECT_EQ(w->windows().size(), 2) << w->name().toStdString();
        }
        names.sort();
        EXPECT_EQ(names, expected);
        EXPECT_EQ(computer->context().fetch<WindowEntry>()->size(), 2 * expected.size());
    }
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, ThreeComputersTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "RenamesSentFirst" : "DeletionsSentFirst"; });

namespace {

enum class Tamper { unsignedNewEpoch, garbage, rollBack };

class EpochTamperTest : public ThreeComputers, public ::testing::WithParamInterface<Tamper> {};

} // namespace

// Something that can write the folder, but holds no key, puts another epoch.json in place after A
// deleted a workspace and a rule: a new unsigned epoch, garbage, or (after a genuine new epoch)
// the earlier one, validly signed. No computer takes it: it is ignored and counted, nothing is
// reset, and the deletions reach every computer and stay.
TEST_P(EpochTamperTest, AnEpochNoneOfTheComputersWroteIsIgnoredAndDeletionsHold) {
    threeWorkspacesEverywhere();
    const QByteArray earlier = read(QDir(a->folder).filePath(kEpochFile));
    if (GetParam() == Tamper::rollBack) {
        // A genuine new epoch, written by B: everyone takes it and sends everything again.
        ASSERT_TRUE(engineOf(*b)->deleteZone().ok());
        spread(*b, kEpochFile);
        for (int round = 0; round < 2; ++round) {
            syncAll();
            replicateAll();
        }
        ASSERT_NE(read(QDir(a->folder).filePath(kEpochFile)), earlier);
    }
    deleteOnA();
    replicateAll();
    switch (GetParam()) {
    case Tamper::unsignedNewEpoch:
        plant(kEpochFile, "{\"epoch\":\"" + json::uuidText(QUuid::createUuid()).toUtf8() + "\"}");
        break;
    case Tamper::garbage: plant(kEpochFile, "{\"epoch\":"); break;
    case Tamper::rollBack: plant(kEpochFile, earlier); break;
    }
    for (Computer* computer : {b.get(), c.get(), a.get()}) {
        computer->sync();
        EXPECT_GE(computer->service->ignoredFiles(), 1);
        EXPECT_TRUE(computer->service->lastSync()); // no reset
    }
    for (int round = 0; round < 2; ++round) {
        replicateAll();
        syncAll();
    }
    expectDeletedEverywhere();
    // Every computer wrote its own epoch back: the same file everywhere, and no longer counted.
    for (Computer* computer : all()) {
        EXPECT_EQ(read(QDir(computer->folder).filePath(kEpochFile)), read(QDir(a->folder).filePath(kEpochFile)));
        EXPECT_EQ(computer->service->ignoredFiles(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Tampering, EpochTamperTest,
                         ::testing::Values(Tamper::unsignedNewEpoch, Tamper::garbage, Tamper::rollBack),
                         [](const auto& info) {
                             switch (info.param) {
                             case Tamper::unsignedNewEpoch: return "UnsignedNewEpoch";
                             case Tamper::garbage: return "Garbage";
                             case Tamper::rollBack: return "RollBackToAnEarlierSignedEpoch";
                             }
                             return "";
                         });

// A genuine new epoch, written by a computer that had not seen A's deletions yet: every
// computer takes the new zone and sends everything again into it, and no deletion comes undone,
// whichever computer syncs first.
TEST_F(ThreeComputers, AGenuineNewEpochKeepsEveryDeletion) {
    threeWorkspacesEverywhere();
    deleteOnA();
    ASSERT_TRUE(engineOf(*b)->deleteZone().ok());
    EXPECT_TRUE(b->service->resendsAll());
    spread(*b, kEpochFile);
    replicateAll();
    for (Computer* computer : {b.get(), c.get(), a.get()})
        computer->sync();
    for (int round = 0; round < 2; ++round) {
        replicateAll();
        syncAll();
    }
    expectDeletedEverywhere();
    for (Computer* computer : all()) {
        EXPECT_FALSE(computer->service->resendsAll());
        EXPECT_EQ(engineOf(*computer)->epochGeneration(), 2);
    }
    // Sync goes on in the new zone.
    a->workspace("Keep2")->rename("Keep2 renamed");
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicateAll();
    c->sync();
    EXPECT_TRUE(c->workspace("Keep2 renamed"));
}

// An earlier epoch file, validly signed, put back after the computers moved on to a newer
// epoch and deleted a workspace and a rule there: a computer that joins now takes the newer
// epoch that their batches name, never the earlier one (whose batches, with the workspace and
// the rule, are still in the folder), and writes the newer epoch back.
TEST_F(ThreeComputers, AComputerThatJoinsIsNotLedBackToAnEarlierEpochPutBack) {
    threeWorkspacesEverywhere();
    const QByteArray earlier = read(QDir(a->folder).filePath(kEpochFile));
    ASSERT_TRUE(engineOf(*b)->deleteZone().ok());
    spread(*b, kEpochFile);
    for (int round = 0; round < 2; ++round) {
        syncAll();
        replicateAll();
    }
    deleteOnA();
    replicateAll();
    syncAll();
    replicateAll();
    const QByteArray newer = read(QDir(a->folder).filePath(kEpochFile));
    ASSERT_NE(newer, earlier);
    plant(kEpochFile, earlier);

    copyFiles(a->folder, dir.filePath("d/replicated"));
    Computer d(dir.filePath("d"));
    QCoreApplication::processEvents();
    d.settle();
    ASSERT_EQ(QCoro::waitFor(d.service->join(code)), SyncAccount::Joined::joined);
    d.settle();
    d.sync();
    QStringList names;
    const auto workspaces = d.context().fetchWorkspaces();
    for (Workspace* w : *workspaces)
        names.append(w->name());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Keep1", "Keep2"}));
    EXPECT_EQ(d.context().fetch<AutomationRule>()->size(), 1);
    EXPECT_EQ(read(QDir(d.folder).filePath(kEpochFile)), newer);
    EXPECT_EQ(d.service->ignoredFiles(), 0);
}

// The account file swapped for another account, without a key check (no key needed to write
// it): no computer makes a key for it or writes into it; each stops and says why.
TEST_F(ThreeComputers, ASwappedAccountFileMakesNoKeyAndStops) {
    threeWorkspacesEverywhere();
    const QString swapped = json::uuidText(QUuid::createUuid());
    const QByteArray planted = "{\"account\":\"" + swapped.toUtf8() + "\"}";
    plant("Zenspan/account.json", planted);
    const QString bBatches = b->folder + "/Zenspan/Zenspan/devices/" + b->service->deviceID();
    const int before = QDir(bBatches).entryList(QDir::Files).size();
    b->workspace("Keep2")->rename("Edited meanwhile");
    ASSERT_TRUE(b->context().save().ok());
    for (Computer* computer : all()) {
        computer->settle();
        QCoro::waitFor(computer->service->syncNow(false));
        EXPECT_EQ(computer->service->status().kind, SyncService::Status::Kind::failed);
        EXPECT_TRUE(computer->service->status().message.startsWith(
            "The sync folder's account file was changed by something other than your computers"))
            << computer->service->status().message.toStdString();
        EXPECT_FALSE(computer->service->hasNewCode());
        EXPECT_TRUE(computer->service->lastSync()); // nothing reset
        EXPECT_EQ(read(QDir(computer->folder).filePath("Zenspan/account.json")), planted);
        EXPECT_FALSE(QFile::exists(computer->folder + "/../sync-keys.json") &&
                     read(computer->folder + "/../sync-keys.json").contains(swapped.toUtf8()));
    }
    EXPECT_EQ(QDir(bBatches).entryList(QDir::Files).size(), before); // B sent nothing

    // The way out: the file moved away, the computer writes its account back and syncs again.
    QFile::remove(QDir(b->folder).filePath("Zenspan/account.json"));
    b->sync();
    replicateAll();
    spread(*b, "Zenspan/account.json");
    a->sync();
    EXPECT_TRUE(a->workspace("Edited meanwhile"));
}

// C, away from the others (what it writes reaches no one), deletes a workspace with its
// application, windows and rule, and another workspace's rule. A, which has not heard of it and
// has written more since, renames the workspace and unticks the rule's Enabled box. Once C is
// back, its deletions hold on every computer: the workspace does not come back (empty or not),
// nor the rule.
TEST_F(ThreeComputers, WhatAComputerAwayDeletedStaysDeletedThoughAnotherEditedItMeanwhile) {
    threeWorkspacesEverywhere();
    const auto addWindows = [](Workspace* w, int count) {
        for (int k = 0; k < count; ++k) {
            WindowEntry::Fields f;
            f.bundleID = "org.kde.kate";
            f.title = QString("file %1").arg(k);
            w->addWindow(new WindowEntry(f));
        }
    };
    Workspace* keep3 = a->workspace("Keep3");
    keep3->addLaunchProfile(new LaunchProfile("org.kde.kate", "Kate", 0));
    addWindows(keep3, 2);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    replicateAll();
    syncAll();
    ASSERT_EQ(c->workspace("Keep3")->windows().size(), 2);

    deleteWorkspace(*c, "Keep3");
    c->context().remove(c->workspace("Keep1")->rules().first());
    ASSERT_TRUE(c->context().save().ok());
    c->sync();

    // A's later versions: it wrote a workspace of twenty windows first.
    auto* busy = new Workspace("Busy", WorkspaceColor::green, "star", 9, kT0);
    a->context().insert(busy);
    addWindows(busy, 20);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    a->workspace("Keep3")->rename("Keep3 renamed");
    a->workspace("Keep1")->rules().first()->setIsEnabled(false);
    ASSERT_TRUE(a->context().save().ok());
    a->sync();
    copyFiles(a->folder, b->folder);
    b->sync();
    ASSERT_TRUE(b->workspace("Keep3 renamed"));

    for (int round = 0; round < 3; ++round) {
        replicateAll();
        syncAll();
    }
    for (Computer* computer : all()) {
        EXPECT_EQ(workspaceNames(*computer), (QStringList{"Busy", "Keep1", "Keep2"}));
        EXPECT_TRUE(computer->workspace("Keep1")->rules().isEmpty());
        EXPECT_EQ(computer->context().fetch<AutomationRule>()->size(), 1); // Keep2's
        EXPECT_EQ(computer->context().fetch<WindowEntry>()->size(), 20);   // Busy's
        EXPECT_TRUE(computer->context().fetch<LaunchProfile>()->isEmpty());
        EXPECT_TRUE(computer->service->pendingIncoming().isEmpty());
    }
}
