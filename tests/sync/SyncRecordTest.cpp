/*
 * Pins down the bytes and names that sync records are made of, and the bookkeeping of what was
 * last sent. Payloads go through encode and decode to show that the JSON is repeatable byte for
 * byte, which matters because the ledger keeps a hash of each payload and takes any other hash for
 * a change. The ledger tests pass records through markSent, diff and toApply, and the last test
 * takes files on disk through write, read and removal.
 */
#include "sync/SyncLedger.h"
#include "sync/SyncRecord.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::SyncRecords;

namespace {

const QUuid kWorkspace = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
// Dates are encoded as seconds from this moment: createdAt becomes 0, and updatedAt, 1500 ms
// later, becomes 1.5.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

// Fields not set here keep the payload's defaults, so the expected JSON fixes those too, such as
// autoSaveEnabled being true.
WorkspacePayload workspace() {
    WorkspacePayload p;
    p.id = kWorkspace;
    p.name = QStringLiteral("Writing/Notes");
    p.colorRaw = QStringLiteral("blue");
    p.icon = QStringLiteral("doc");
    p.sortIndex = 2;
    p.createdAt = kReference;
    p.updatedAt = kReference.addMSecs(1500);
    p.addsLaunchedApps = true;
    return p;
}

} // namespace

TEST(SyncRecordTest, WorkspacePayloadIsCanonicalJson) {
    const QByteArray bytes = *encode(workspace());
    // Keys are in alphabetical order without spaces, the slash in the name is escaped, the UUID
    // has no braces, and the unset hot key leaves no keys at all.
    EXPECT_EQ(bytes,
              QByteArray("{\"addsLaunchedApps\":true,\"autoSaveEnabled\":true,\"closeOtherAppsWindows\":false,"
                         "\"closeOtherWindows\":false,\"colorRaw\":\"blue\",\"contentOffBundleIDs\":[],"
                         "\"createdAt\":0,\"disabledStateOptionsRaw\":[],\"icon\":\"doc\","
                         "\"id\":\"11111111-2222-3333-4444-555555555555\",\"keepOtherAppsBundleIDs\":[],"
                         "\"keepOtherWindowsBundleIDs\":[],\"minimizeOtherWindows\":false,"
                         "\"name\":\"Writing\\/Notes\",\"sortIndex\":2,\"updatedAt\":1.5}"));
    // Fields set in another order give the same bytes; a hot key brings all three keys.
    WorkspacePayload other;
    other.addsLaunchedApps = true;
    other.updatedAt = kReference.addMSecs(1500);
    other.createdAt = kReference;
    other.sortIndex = 2;
    other.icon = QStringLiteral("doc");
    other.colorRaw = QStringLiteral("blue");
    other.name = QStringLiteral("Writing/Notes");
    other.id = kWorkspace;
    EXPECT_EQ(*encode(other), bytes);
    other.hotkeyKeyCode = 18;
    other.hotkeyKeyLabel = QStringLiteral("1");
    other.hotkeyModifiers = 3;
    const QByteArray withKey = *encode(other);
    EXPECT_TRUE(withKey.contains("\"hotkeyKeyCode\":18,\"hotkeyKeyLabel\":\"1\",\"hotkeyModifiers\":3"));
    EXPECT_EQ(decode<WorkspacePayload>(withKey), other);
}

TEST(SyncRecordTest, AbsentOptionalsAreLeftOutAndNonFiniteNumbersFail) {
    WindowPayload w{kWorkspace, kWorkspace, "org.x", "X", "t", {}, {}, {}, {}, {}};
    const QByteArray bytes = *encode(w);
    // "null" is in the list so that an empty optional can't pass by being written as a null value.
    for (const char* key : {"document", "stateData", "tabGroup", "tabIndex", "tabSelected", "null"})
        EXPECT_FALSE(bytes.contains(key)) << key;
    PlacementPayload p{kWorkspace, kWorkspace, "D", {}, "Screen", 1920, 1080, UnitRect{0.1, 0.2, 0.5, 0.25}, 3};
    EXPECT_TRUE(encode(p)->contains("\"frame\":{\"height\":0.25,\"width\":0.5,\"x\":0.1,\"y\":0.2}"));
    EXPECT_EQ(decode<PlacementPayload>(*encode(p)), p);
    // JSON has no form for infinity or NaN, so encode gives no bytes instead of a payload that
    // can't be read back.
    p.frame.x = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encode(p));
    AppUsagePayload u{"D", kWorkspace, "org.x", "X", kReference, std::nan("")};
    EXPECT_FALSE(encode(u));
}

TEST(SyncRecordTest, DecodingIsStrictButToleratesMissingAddsLaunchedAppsAndUnknownKeys) {
    QByteArray bytes = *encode(workspace());
    // Removes the one tolerated key and adds an unknown one in a single step. workspace() had set
    // the flag to true, so a false reading below must come from its absence.
    bytes.replace("\"addsLaunchedApps\":true,", "\"extra\":1,");
    auto decoded = decode<WorkspacePayload>(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->addsLaunchedApps);
    // The replacements work on copies, so both cases start from the same good bytes: first a
    // number given as text, then a required key left out.
    EXPECT_FALSE(decode<WorkspacePayload>(QByteArray(bytes).replace("\"sortIndex\":2", "\"sortIndex\":\"2\"")));
    EXPECT_FALSE(decode<WorkspacePayload>(QByteArray(bytes).replace("\"icon\":\"doc\",", "")));
    EXPECT_FALSE(decode<AppPayload>("not json"));
    // An optional key may be null.
    AppPayload app{kWorkspace, "org.x", "X", 1, {}, {}, {}, {}};
    QByteArray appBytes = *encode(app);
    appBytes.replace("\"order\"", "\"folderPath\":null,\"order\"");
    EXPECT_EQ(decode<AppPayload>(appBytes), app);
}

TEST(SyncRecordTest, KindsAndRecordNames) {
    EXPECT_EQ(SyncRecord::kindFromRaw(QStringLiteral("WorkspaceApp")), SyncRecord::Kind::app);
    EXPECT_FALSE(SyncRecord::kindFromRaw(QStringLiteral("workspace")));
    // 10900 ms is 10.9 s, and the name keeps the whole seconds, 10.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(10900, Qt::UTC);
    EXPECT_EQ(activityName("DEV", kWorkspace, start), "DEV/11111111-2222-3333-4444-555555555555/10");
    EXPECT_EQ(appName(kWorkspace, "a/b"), "11111111-2222-3333-4444-555555555555/a/b");
    // The fraction is cut towards zero: -1.5 s gives -1, not -2.
    EXPECT_EQ(wholeSeconds(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), -1);
}

TEST(SyncLedgerTest, DiffFindsChangedRecordsAndSortedStaleKeys) {
    SyncLedger ledger;
    const SyncRecord kept{SyncRecord::Kind::window, "B", "{\"a\":1}"};
    ledger.markSent({kept, {SyncRecord::Kind::window, "C", "x"}, {SyncRecord::Kind::window, "A", "x"}});
    // Entries put in by hand, keyed as kind, colon, name. The placement is absent from the records
    // given to diff and so is stale; an unknown kind and a key without a colon can't be turned
    // into a record key and are skipped.
    ledger.sent.insert("Placement:W/DEV", "00");
    ledger.sent.insert("Mystery:Z", "00");
    ledger.sent.insert("no colon", "00");
    const SyncRecord changed{SyncRecord::Kind::rule, "R", "{}"};
    const SyncLedger::Diff diff = ledger.diff({kept, changed, {SyncRecord::Kind::window, "B2", "y"}});
    EXPECT_EQ(diff.changed, (QList<SyncRecord>{changed, {SyncRecord::Kind::window, "B2", "y"}}));
    // Sorted, so A comes before C although C was marked first. B is still among the records and
    // therefore not stale.
    EXPECT_EQ(diff.stale, (QList<SyncRecord::Key>{{SyncRecord::Kind::placement, "W/DEV"},
                                                  {SyncRecord::Kind::window, "A"},
                                                  {SyncRecord::Kind::window, "C"}}));
    // One different byte is a change.
    EXPECT_EQ(ledger.diff({{SyncRecord::Kind::window, "B", "{\"a\":2}"}}).changed.size(), 1);
    EXPECT_TRUE(ledger.diff({}).changed.isEmpty());
    EXPECT_EQ(SyncLedger().diff({kept}).changed.size(), 1);
}

TEST(SyncLedgerTest, ToApplyDropsOnlyKeysWithUnsentLocalChanges) {
    SyncLedger ledger;
    const SyncRecord same{SyncRecord::Kind::workspace, "S", "1"};
    ledger.markSent({same, {SyncRecord::Kind::workspace, "E", "1"}});
    // S still equals what was sent, so the incoming version may replace it. E was "1" when sent
    // and is "edited" now, so taking the incoming one would lose that edit. N is unknown here and
    // is simply new.
    const QList<SyncRecord> local{same, {SyncRecord::Kind::workspace, "E", "edited"}};
    const QList<SyncRecord> incoming{{SyncRecord::Kind::workspace, "S", "2"},
                                     {SyncRecord::Kind::workspace, "E", "2"},
                                     {SyncRecord::Kind::workspace, "N", "2"}};
    EXPECT_EQ(ledger.toApply(incoming, local), (QList<SyncRecord>{incoming[0], incoming[2]}));

    // The same key twice in one call: the later payload's hash stays.
    ledger.markSent({{SyncRecord::Kind::rule, "R", "a"}, {SyncRecord::Kind::rule, "R", "b"}});
    EXPECT_EQ(ledger.sent.value("Rule:R"), SyncLedger::payloadHash("b"));
    EXPECT_EQ(ledger.sent.value("Rule:R").size(), 64);
    EXPECT_EQ(SyncLedger::fromJson(ledger.toJson()), ledger);
    EXPECT_FALSE(SyncLedger::fromJson("{\"other\":{}}"));
}

TEST(SyncLedgerTest, FilesAreWrittenAtomicallyAndNothingForNoBytes) {
    QTemporaryDir dir;
    SyncFiles files{dir.filePath("Zenspan/Sync")};
    // Without bytes not even the folder is made; the write further down creates both levels of it.
    files.write(std::nullopt, "ledger.json");
    EXPECT_FALSE(QDir(files.directory).exists());
    files.write(QByteArray("{}"), "ledger.json");
    EXPECT_EQ(files.read("ledger.json"), QByteArray("{}"));
    files.removeAll();
    EXPECT_FALSE(QDir(files.directory).exists());
    files.removeAll(); // nothing there: nothing happens
}
