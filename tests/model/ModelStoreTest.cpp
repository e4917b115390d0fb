/*
 * Exercises the model store against a real SQLite file: models are inserted into a context, saved,
 * and read back after reopen() so that the results come from disk and not from live objects.
 * Children such as windows and snapshots follow their workspace into the context and out of it,
 * while time records only carry the workspace's id and outlive it. Some tests change the file
 * through a second connection, to show when data is read and how a failing save behaves. The last
 * groups cover opening files that are not usable stores, the default path, and moving a child
 * between workspaces.
 */
#include "StoreFixture.h"

#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <cmath>
#include <limits>
#include <sqlite3.h>

using namespace zenspan;
using ModelStore = zenspan::testing::StoreFixture;

namespace {

// The 456 milliseconds are deliberate: a store that kept whole seconds would fail the round trip.
const QDateTime t0 = QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30, 456), Qt::UTC);

// Runs one statement on the store file through a second connection, as another program would.
void execRaw(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    // SQLite allocates the error text, so it has to be released with sqlite3_free, which accepts
    // null when the statement succeeded.
    sqlite3_free(message);
    sqlite3_close(db);
}

// Gives the first column of the first row as text, so a count comes back as "0" and not as a
// number. A statement that cannot be prepared or has no row yields a null QString.
QString queryText(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The text was copied into a QString above, because SQLite's pointer dies with the statement.
    // Finalizing comes before closing, since sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Builds a workspace with distinctive values, so that swapped or dropped columns show up on
// reading. The name has non-ASCII letters, and the unknown option "bogus" must survive because the
// raw strings are stored as they are. The result belongs to no context until a test inserts it.
Workspace* fullWorkspace()
{
    Workspace::Fields f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Writing — ünïcode");
    f.colorRaw = QStringLiteral("teal");
    f.icon = QStringLiteral("pencil");
    f.sortIndex = 7;
    f.createdAt = t0;
    f.updatedAt = t0.addSecs(90);
    f.hotkeyKeyCode = 122;
    f.hotkeyKeyLabel = QStringLiteral("F1");
    f.hotkeyModifiers = 9;
    f.savedStateOptionsRaw = {"browserTabs"};
    f.autoSaveEnabled = false;
    f.addsLaunchedApps = false;
    f.closeOtherWindows = true;
    f.minimizeOtherWindows = true;
    f.appVolumesData = QByteArray(R"({"org.mozilla.firefox":0.25})");
    f.keepOtherWindowsBundleIDs = {"a.one", "b.two"};
    f.closeOtherAppsWindows = true;
    f.keepOtherAppsBundleIDs = {"c.three"};
    f.keepVisibleBundleIDs = {"d.four"};
    f.contentOffBundleIDs = {"e.five", "f.six"};
    f.disabledStateOptionsRaw = {"terminalFolders", "bogus"};
    return new Workspace(f);
}

// The sync id is new on every call, so two entries made with the same order still differ. One
// third has no exact binary or short decimal form, so a store that rounded coordinates would be
// caught.
WindowEntry::Fields fullWindowFields(qint64 order)
{
    WindowEntry::Fields f;
    f.bundleID = QStringLiteral("org.gnome.Terminal");
    f.appName = QStringLiteral("Terminal");
    f.title = QStringLiteral("~/src — bash");
    f.order = order;
    f.document = QStringLiteral("file:///home/me/notes%20today.txt");
    f.stateData = QByteArray(R"({"terminal":{"_0":{"directories":["/home/me/src"]}}})");
    f.tabGroup = 2;
    f.tabIndex = 1;
    f.tabSelected = false;
    f.displayUUID = QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555");
    f.displayName = QStringLiteral("DELL U2720Q");
    f.displayWidth = 1920;
    f.displayHeight = 1080;
    f.unitX = 0.125;
    f.unitY = 1.0 / 3.0;
    f.unitWidth = 0.5;
    f.unitHeight = 0.75;
    f.placedHere = false;
    f.syncID = QUuid::createUuid();
    return f;
}

template <typename T>
T* byId(const QList<T*>& list, const QUuid& id)
{
    for (T* t : list) {
        if (t->id() == id)
            return t;
    }
    return nullptr;
}

} // namespace

TEST_F(ModelStore, EveryModelRoundTripsThroughTheFile)
{
    Workspace* w = fullWorkspace();
    // The expected fields are copied out as values, so the comparisons after reopen() do not touch
    // the old objects.
    const Workspace::Fields wf = w->fields();

    auto* entry = new WindowEntry(fullWindowFields(3));
    // Infinity has to survive as a stored number, even though a layout holding it could not be
    // encoded as JSON.
    entry->setUnitWidth(std::numeric_limits<double>::infinity());
    // The length is given because the bytes contain a zero, at which the plain char pointer
    // constructor would stop.
    entry->setThumbnailData(QByteArray("\xff\xd8jpeg\0bytes", 12));
    w->addWindow(entry);
    auto* bare = new WindowEntry(WindowEntry::Fields{});   // optionals absent, defaults
    w->addWindow(bare);

    LaunchProfile::Fields pf{QStringLiteral("code"), QStringLiteral("Code"), 4,
                             QStringLiteral("/home/me/proj"), QStringLiteral("/home/me/a.txt"),
                             {"https://a.example", "https://b.example"}, QStringLiteral("make run")};
    auto* profile = new LaunchProfile(pf);
    w->addLaunchProfile(profile);

    WindowLayout layout = entry->layout();
    layout.frame.width = 0.5;   // a layout must be finite to encode
    // The same layout twice shows that equal windows are kept as separate entries in the snapshot.
    auto* snapshot = new Snapshot(Snapshot::Reason::autoSave, {layout, layout}, t0.addDays(1),
                                  QStringLiteral("Moved Terminal"));
    // The gap at index 0 must be kept, since a picture belongs to the window at the same position.
    snapshot->setThumbnails({std::nullopt, QByteArray("pic")});
    w->addSnapshot(snapshot);

    auto* rule = new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::WifiNetwork{"Home"}),
                                    AutomationRule::Action::runShortcut, false);
    rule->setShortcutName(QStringLiteral("Focus On"));
    w->addRule(rule);

    context().insert(w);
    // Activity and usage rows hold the workspace's id and not a parent link, so they are inserted
    // on their own.
    auto* record = new ActivityRecord(wf.id, t0, t0.addSecs(3600));
    record->setDeviceID(QStringLiteral("other-mac"));
    context().insert(record);
    auto* usage = new AppUsage(wf.id, QStringLiteral("code"), QStringLiteral("Code"),
                               QDateTime(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC), 12.5);
    context().insert(usage);

    // Taken after the last setter and before reopen(), so these copies are exactly what the save
    // should write.
    const auto ef = entry->fields();
    const auto bf = bare->fields();
    const auto sf = snapshot->fields();
    const QByteArray windowsData = snapshot->windowsData();
    const auto thumbs = snapshot->thumbnailsData();
    const auto rf = rule->fields();
    const auto af = record->fields();
    const auto uf = usage->fields();
    save();
    reopen();

    const auto workspaces = all<Workspace>();
    ASSERT_EQ(workspaces.size(), 1);
    Workspace* w2 = workspaces.first();
    EXPECT_TRUE(w2->fields() == wf);
    EXPECT_EQ(w2->name(), wf.name);
    EXPECT_EQ(w2->updatedAt(), wf.updatedAt);   // milliseconds survive

    ASSERT_EQ(w2->windows().size(), 2);
    // The bare entry was added second but comes first here: its default order sorts before the
    // other entry's 3.
    const auto ordered = w2->windowsInOrder();
    EXPECT_TRUE(ordered[0]->fields() == bf);
    EXPECT_TRUE(ordered[1]->fields() == ef);
    EXPECT_TRUE(std::isinf(ordered[1]->unitWidth()));
    EXPECT_EQ(ordered[1]->thumbnailData(), QByteArray("\xff\xd8jpeg\0bytes", 12));
    EXPECT_EQ(ordered[0]->thumbnailData(), std::nullopt);
    // The link back to the parent has to be rebuilt on loading, and must lead to the very
    // workspace object that was fetched.
    EXPECT_EQ(ordered[1]->workspace(), w2);

    ASSERT_EQ(w2->launchProfiles().size(), 1);
    EXPECT_TRUE(w2->launchProfiles().first()->fields() == pf);

    ASSERT_EQ(w2->snapshots().size(), 1);
    Snapshot* s2 = w2->snapshots().first();
    EXPECT_TRUE(s2->fields() == sf);
    EXPECT_EQ(s2->windowsData(), windowsData);
    EXPECT_EQ(s2->thumbnailsData(), thumbs);
    // Compares the decoded layouts as well as the raw bytes checked above, so both the storage and
    // the JSON reading are covered.
    EXPECT_EQ(s2->windows(), (QList<WindowLayout>{layout, layout}));
    EXPECT_EQ(s2->reason(), Snapshot::Reason::autoSave);

    ASSERT_EQ(w2->rules().size(), 1);
    EXPECT_TRUE(w2->rules().first()->fields() == rf);

    const auto records = all<ActivityRecord>();
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records.first()->fields() == af);
    const auto usages = all<AppUsage>();
    ASSERT_EQ(usages.size(), 1);
    EXPECT_TRUE(usages.first()->fields() == uf);
}

TEST_F(ModelStore, WritesDeletesAndOddValuesReachTheFile)
{
    // Saves once first, so that the later changes go through updates and a delete of rows that
    // already exist.
    Workspace* w = fullWorkspace();
    auto* keep = new WindowEntry(fullWindowFields(0));
    keep->setThumbnailData(QByteArray("old picture"));
    auto* drop = new WindowEntry(fullWindowFields(1));
    w->addWindow(keep);
    w->addWindow(drop);
    context().insert(w);
    auto* usage = new AppUsage(w->id(), "x", "X", t0, 1);
    context().insert(usage);
    save();

    // Values that damaged or synced data can hold: NaN, a key code past 32 bits.
    keep->setUnitX(std::nan(""));
    // Clearing the picture must also get rid of the stored one; otherwise "old picture" would come
    // back after reopening.
    keep->setThumbnailData(std::nullopt);
    keep->setTitle(QStringLiteral("renamed"));
    usage->setSeconds(std::nan(""));
    // The raw column keeps the full 64 bits, 1099511627776, while hotkey() yields nothing because
    // the value does not fit in 32 bits.
    w->setHotkeyKeyCode(qint64(1) << 40);
    context().remove(drop);
    EXPECT_TRUE(context().hasChanges());
    // SQLite turns a NaN bound as a double into NULL, so NaN takes a different path from the
    // infinity tested earlier.
    save();
    EXPECT_FALSE(context().hasChanges());
    reopen();

    Workspace* w2 = all<Workspace>().first();
    ASSERT_EQ(w2->windows().size(), 1);
    WindowEntry* e = w2->windows().first();
    EXPECT_EQ(e->title(), "renamed");
    // NaN is unequal even to itself, so an ordinary comparison could not test it.
    EXPECT_TRUE(std::isnan(e->unitX()));
    EXPECT_EQ(e->thumbnailData(), std::nullopt);
    EXPECT_EQ(w2->hotkeyKeyCode(), qint64(1) << 40);
    EXPECT_EQ(w2->hotkey(), std::nullopt);
    EXPECT_TRUE(std::isnan(all<AppUsage>().first()->seconds()));
}

TEST_F(ModelStore, OneObjectPerRowAndPendingInsertsAreFetched)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    context().insert(w);
    // A fetch merges unsaved inserts with stored rows, and saving must not replace the object: the
    // same pointer is expected before and after.
    EXPECT_EQ(all<Workspace>(), QList<Workspace*>{w});   // before any save
    save();
    EXPECT_EQ(all<Workspace>(), QList<Workspace*>{w});
    EXPECT_EQ(context().workspace(w->id()), w);
    // An unknown id gives a null pointer and not an error.
    EXPECT_EQ(context().workspace(QUuid::createUuid()), nullptr);

    // A record saved before its table was first read is not loaded a second time.
    auto* r = new ActivityRecord(w->id(), t0, t0.addSecs(5));
    context().insert(r);
    save();
    // Written behind the context's back, this row can only appear if the fetch below really reads
    // the table. The column name is quoted because END is an SQL keyword.
    execRaw(m_path, "INSERT INTO activity_record(workspaceID, start, \"end\") VALUES('x', 0, 1)");
    EXPECT_EQ(all<ActivityRecord>().size(), 2);
    // The saved record is already known to the context, so reading its row must give back that
    // object and not a twin.
    EXPECT_EQ(all<ActivityRecord>().count(r), 1);

    // The predicate sees both rows; the one with workspace 'x' does not match and drops out.
    auto filtered = context().fetch<ActivityRecord>(
        [&](const ActivityRecord& a) { return a.workspaceID() == w->id(); });
    ASSERT_TRUE(filtered.ok());
    EXPECT_EQ(filtered.value(), QList<ActivityRecord*>{r});
}

TEST_F(ModelStore, OneWorkspacesTimeRowsReadAloneJoinTheWholeTableLater)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Workspace a gets two rows in each table and b gets one, with no Workspace object stored for
    // either id.
    for (const QUuid& id : {a, b, a}) {
        context().insert(new ActivityRecord(id, t0, t0.addSecs(60)));
        context().insert(new AppUsage(id, "code", "Code", t0, 60));
    }
    save();
    reopen();

    // Reads only one workspace's rows, and the objects it makes must be reused by later reads of
    // the same or the whole table.
    auto records = context().fetchOfWorkspace<ActivityRecord>(a);
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records->size(), 2);
    for (const ActivityRecord* r : *records)
        EXPECT_EQ(r->workspaceID(), a);
    auto usage = context().fetchOfWorkspace<AppUsage>(a);
    ASSERT_TRUE(usage.ok());
    EXPECT_EQ(usage->size(), 2);
    // An id with no rows is a success with an empty list.
    EXPECT_TRUE(context().fetchOfWorkspace<AppUsage>(QUuid::createUuid())->isEmpty());

    // Unsaved changes to rows already read, and new rows, are what the next reads see.
    ActivityRecord* changed = records->first();
    changed->setEnd(t0.addSecs(600));
    auto* added = new ActivityRecord(a, t0.addSecs(900), t0.addSecs(960));
    context().insert(added);
    // Of a's two stored rows one is edited and the other removed; with the new row that leaves
    // two, in the order stored row first, then insert.
    context().remove(records->last());
    records = context().fetchOfWorkspace<ActivityRecord>(a);
    EXPECT_EQ(records.value(), (QList<ActivityRecord*>{changed, added}));
    // Reading the row again must not overwrite the unsaved end time with the stored one.
    EXPECT_EQ(changed->end(), t0.addSecs(600));

    // Three rows were stored, one was removed and one added, so the whole table gives 3: two of a
    // and one of b. The edited row must appear once, although the table read meets it again.
    const auto every = all<ActivityRecord>();
    EXPECT_EQ(every.size(), 3);
    EXPECT_EQ(every.count(changed), 1);
    // Two of these were already loaded for workspace a; the full read may add only b's row.
    EXPECT_EQ(all<AppUsage>().size(), 3);
}

TEST_F(ModelStore, DeletingAWorkspaceCascadesButKeepsItsTimeRecords)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    auto* entry = new WindowEntry(fullWindowFields(0));
    entry->setThumbnailData(QByteArray("pic"));
    w->addWindow(entry);
    w->addLaunchProfile(new LaunchProfile("a", "A", 0));
    auto* snapshot = new Snapshot(Snapshot::Reason::manual, {}, t0, std::nullopt);
    // Pictures are given to a window and to the snapshot so that the cascade has rows to clear in
    // both picture tables.
    snapshot->setThumbnails({QByteArray("p")});
    w->addSnapshot(snapshot);
    w->addRule(new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{"a"}),
                                  AutomationRule::Action::activateWorkspace, true));
    // A second workspace with a window of its own shows that the cascade stops at the deleted
    // workspace.
    auto* other = new Workspace("B", WorkspaceColor::blue, "star", 1, t0);
    other->addWindow(new WindowEntry(fullWindowFields(0)));
    context().insert(w);
    context().insert(other);
    context().insert(new ActivityRecord(w->id(), t0, t0.addSecs(60)));
    context().insert(new AppUsage(w->id(), "a", "A", t0, 5));
    save();

    // A QPointer turns null when its object is destroyed, which separates an object merely marked
    // as deleted from one that is gone.
    QPointer<WindowEntry> entryRef = entry;
    QPointer<Workspace> workspaceRef = w;
    // The spy must be in place before the removal, because the signals it counts are sent while
    // remove() runs.
    QSignalSpy spy(w, &PersistentModel::changed);
    context().remove(w);

    // Deleted but alive until the save: marked, detached, and out of every fetch.
    ASSERT_FALSE(entryRef.isNull());
    EXPECT_TRUE(entry->isDeleted());
    EXPECT_EQ(entry->workspace(), nullptr);
    EXPECT_TRUE(w->windows().isEmpty());
    EXPECT_EQ(w->modelContext(), nullptr);
    EXPECT_EQ(spy.count(), 4);   // windows, launchProfiles, snapshots, rules
    EXPECT_EQ(all<Workspace>(), QList<Workspace*>{other});
    // The fetch leaves out the deleted window even though its row is still in the file; the one
    // left belongs to workspace B.
    EXPECT_EQ(all<WindowEntry>().size(), 1);

    save();
    // The pointers are checked only after this call, so nothing here depends on the objects being
    // destroyed inside save() itself.
    flushDeletes();
    EXPECT_TRUE(entryRef.isNull());
    EXPECT_TRUE(workspaceRef.isNull());

    reopen();
    EXPECT_EQ(all<Workspace>().size(), 1);
    EXPECT_EQ(all<WindowEntry>().size(), 1);
    EXPECT_TRUE(all<LaunchProfile>().isEmpty());
    EXPECT_TRUE(all<Snapshot>().isEmpty());
    EXPECT_TRUE(all<AutomationRule>().isEmpty());
    // The time rows still carry the id of the deleted workspace, so past usage is not lost with
    // it.
    EXPECT_EQ(all<ActivityRecord>().size(), 1);
    EXPECT_EQ(all<AppUsage>().size(), 1);
    // Counted in SQL because the pictures sit in tables of their own, where leftover rows would
    // not show in any model fetch.
    EXPECT_EQ(queryText(m_path, "SELECT count(*) FROM window_thumbnail"), "0");
    EXPECT_EQ(queryText(m_path, "SELECT count(*) FROM snapshot_thumbnails"), "0");
}

TEST_F(ModelStore, DeletingOneChildLeavesItsWorkspaceAlone)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    auto* profile = new LaunchProfile("a", "A", 0);
    w->addLaunchProfile(profile);
    w->addWindow(new WindowEntry(fullWindowFields(0)));
    context().insert(w);
    save();

    QSignalSpy spy(w, &PersistentModel::changed);
    context().remove(profile);
    ASSERT_EQ(spy.count(), 1);
    // The signal's argument is the name of the changed property, so a listener can tell which list
    // lost a child.
    EXPECT_STREQ(spy.at(0).at(0).value<const char*>(), "launchProfiles");
    save();
    reopen();
    Workspace* w2 = all<Workspace>().first();
    EXPECT_TRUE(w2->launchProfiles().isEmpty());
    EXPECT_EQ(w2->windows().size(), 1);
}

TEST_F(ModelStore, ANewChildOfAStoredWorkspaceIsInsertedWithIt)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    context().insert(w);
    save();
    auto* entry = new WindowEntry(fullWindowFields(0));
    w->addWindow(entry);   // no explicit insert
    // Adding a child to a workspace that already has a context puts the child in that context at
    // once, before the save.
    EXPECT_EQ(entry->modelContext(), &context());
    save();
    reopen();
    EXPECT_EQ(all<Workspace>().first()->windows().size(), 1);
}

TEST_F(ModelStore, LargeValuesAreReadWhenFirstAskedFor)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    auto* entry = new WindowEntry(fullWindowFields(0));
    entry->setThumbnailData(QByteArray("first"));
    w->addWindow(entry);
    w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {entry->layout()}, t0, std::nullopt));
    context().insert(w);
    save();
    reopen();

    Workspace* w2 = all<Workspace>().first();
    // Another program changes the large values after the workspaces were loaded: what the
    // models then show is the new content, so it was not read with the workspaces.
    execRaw(m_path, "UPDATE window_thumbnail SET data = CAST('second' AS BLOB)");
    // The casts store the new content as blobs, as text would otherwise go into the column under a
    // different SQLite type.
    execRaw(m_path, "UPDATE snapshot SET windowsData = CAST('[]' AS BLOB)");
    EXPECT_EQ(w2->windows().first()->thumbnailData(), QByteArray("second"));
    EXPECT_EQ(w2->snapshots().first()->windowsData(), QByteArray("[]"));
    EXPECT_TRUE(w2->snapshots().first()->windows().isEmpty());
}

TEST_F(ModelStore, TheFileRecordsSchemaVersion100)
{
    EXPECT_EQ(ModelContainer::schemaVersion, "1.0.0");
    EXPECT_EQ(queryText(m_path, "SELECT value FROM meta WHERE key='schemaVersion'"), "1.0.0");
    // WAL mode is recorded in the database file itself, so a second connection sees it as well.
    EXPECT_EQ(queryText(m_path, "PRAGMA journal_mode"), "wal");

    // The container is dropped before the version is edited, so the next open() starts from the
    // file alone.
    m_container.reset();
    execRaw(m_path, "UPDATE meta SET value='2.0.0' WHERE key='schemaVersion'");
    auto result = ModelContainer::open(m_path);
    ASSERT_FALSE(result.ok());
    // The message names the version found in the file, which tells the user why the store was
    // refused.
    EXPECT_TRUE(result.error().description.contains("2.0.0"));
}

TEST(ModelContainerOpen, AStoreThatCannotBeOpenedGivesTheFatalMessage)
{
    QTemporaryDir dir;
    const QString notADatabase = dir.filePath("text.store");
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes lack the header of a SQLite database, so the file exists and is readable but
        // cannot be used as one.
        f.write(QByteArray(4096, 'x'));
    }
    const QString folder = dir.filePath("folder.store");
    QDir().mkpath(folder);
    const QString foreign = dir.filePath("foreign.store");
    // A valid database with somebody else's table: opening it must fail rather than add the
    // store's own tables to it.
    execRaw(foreign, "CREATE TABLE notes(body TEXT)");

    const struct {
        QString path;
        const char* expected;
    } cases[] = {
        {notADatabase, "is damaged"},
        {folder, "is a folder, not a store file"},
        {foreign, "is not a Zenspan store"},
    };
    for (const auto& c : cases) {
        auto result = ModelContainer::open(c.path);
        ASSERT_FALSE(result.ok()) << c.path.toStdString();
        // The user sees a fixed opening followed by the particular cause, and both parts are
        // checked.
        const QString message = storeOpenFailureMessage(result.error());
        EXPECT_TRUE(message.startsWith("Can't open the Zenspan store: ")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.expected)) << message.toStdString();
    }
}

TEST(ModelContainerOpen, TheDefaultStoreLivesUnderTheDataHome)
{
    // The test run has to provide XDG_DATA_HOME, because the container made below creates a real
    // file beneath it.
    const QString expected = qEnvironmentVariable("XDG_DATA_HOME") + "/Zenspan/default.store";
    EXPECT_EQ(ModelContainer::defaultStorePath(), expected);
    auto container = makeContainer();
    ASSERT_TRUE(container.ok());
    EXPECT_TRUE(QFile::exists(expected));
}

TEST_F(ModelStore, AFailedSaveStoresNothingAndKeepsItsChangesForTheNextTry)
{
    auto* w = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    context().insert(w);
    save();
    // One update and two inserts are pending together, so a save that stopped halfway would leave
    // visible traces.
    w->setName("B");
    auto* fresh = new Workspace("C", WorkspaceColor::red, "star", 1, t0);
    fresh->addLaunchProfile(new LaunchProfile("a", "A", 0));
    context().insert(fresh);

    // Another program breaks the file under us: the profile cannot be written.
    execRaw(m_path, "ALTER TABLE launch_profile RENAME TO launch_profile_away");
    auto failed = context().save();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().description.contains("launch_profile")) << failed.error().description.toStdString();
    EXPECT_TRUE(context().hasChanges());
    // The new workspace must not count as stored after the rollback, or the next save would skip
    // inserting it.
    EXPECT_FALSE(fresh->isPersisted());
    EXPECT_EQ(queryText(m_path, "SELECT name FROM workspace"), "A");   // the rename rolled back too

    execRaw(m_path, "ALTER TABLE launch_profile_away RENAME TO launch_profile");
    // With the table back, the same pending changes go through without being made again.
    save();
    reopen();
    EXPECT_EQ(all<Workspace>().size(), 2);
    EXPECT_EQ(all<LaunchProfile>().size(), 1);
    QStringList names;
    for (Workspace* each : all<Workspace>())
        names.append(each->name());
    // Sorted so that the check does not depend on the order in which the fetch returns workspaces.
    names.sort();
    EXPECT_EQ(names, (QStringList{"B", "C"}));
}

TEST_F(ModelStore, AStoredChildMovedToANewWorkspaceTakesItAlong)
{
    auto* a = new Workspace("A", WorkspaceColor::red, "star", 0, t0);
    auto* entry = new WindowEntry(fullWindowFields(0));
    a->addWindow(entry);
    context().insert(a);
    save();

    auto* b = new Workspace("B", WorkspaceColor::blue, "star", 1, t0);
    // Workspace b was never inserted; linking a stored entry to it must bring it into the entry's
    // context, or the save would have no parent row to refer to.
    entry->setWorkspace(b);
    EXPECT_EQ(b->modelContext(), &context());
    save();
    reopen();
    // The entry must have moved and not been copied: B has one window and A has none.
    for (Workspace* w : all<Workspace>())
        EXPECT_EQ(w->windows().size(), w->name() == "B" ? 1 : 0) << w->name().toStdString();
}
