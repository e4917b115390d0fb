/*
 * Checks both directions between the model store and sync records: current turns the store's
 * objects into outgoing records, and apply writes incoming records and deletions back. The apply
 * tests pass in a batch, then look at the model objects and often at the outcome, where a record
 * is applied, deferred for want of its parent, or in neither list when unreadable. Two device IDs
 * stand for this computer and a peer, since time rows and window placements depend on who sent
 * them. The last two tests run applyInSlices, which gives the event loop turns between writes and
 * saves its work itself.
 */
#include "model/ActivityRecord.h"
#include "model/AppUsage.h"
#include "model/AutomationRule.h"
#include "model/LaunchProfile.h"
#include "model/StoreFixture.h"
#include "model/StoredTextLimits.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Json.h"
#include "sync/SyncStore.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::SyncRecords;
using Kind = SyncRecord::Kind;

namespace {

const QString kMe = QStringLiteral("AAAAAAAA-0000-0000-0000-000000000001");
const QString kPeer = QStringLiteral("BBBBBBBB-0000-0000-0000-000000000002");
// A whole second, so adding 300 or 400 ms stays within the second that record names are built
// from.
const QDateTime kT0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

class SyncStoreTest : public zenspan::testing::StoreFixture {
protected:
    // Workspaces made here differ only in the name passed in, so a test can't count on which of
    // two comes first.
    Workspace* addWorkspace(const QString& name) {
        auto* w = new Workspace(name, WorkspaceColor::green, QStringLiteral("star"), 0, kT0);
        context().insert(w);
        return w;
    }
    // placedHere decides what goes out: true gives a window record and a placement, false the
    // window record alone. The entry joins the store through its workspace.
    WindowEntry* addWindow(Workspace* w, const QString& title, bool placedHere = true) {
        WindowEntry::Fields f;
        f.bundleID = QStringLiteral("org.kde.kate");
        f.appName = QStringLiteral("Kate");
        f.title = title;
        f.unitWidth = 0.5;
        f.unitHeight = 0.5;
        f.placedHere = placedHere;
        auto* e = new WindowEntry(f);
        w->addWindow(e);
        return e;
    }
    static QList<Kind> kinds(const QList<SyncRecord>& records) {
        QList<Kind> out;
        for (const auto& r : records)
            out.append(r.kind);
        return out;
    }
    SyncRecord record(Kind kind, const QString& name, const std::optional<QByteArray>& payload) {
        return SyncRecord{kind, name, payload.value_or(QByteArray())};
    }
};

} // namespace

TEST_F(SyncStoreTest, OutgoingRecordsComeInWorkspaceOrderWithStableWindowIdentities) {
    EXPECT_TRUE(current(context(), kMe).isEmpty());
    Workspace* w = addWorkspace("Work");
    w->addLaunchProfile(new LaunchProfile("org.kde.kate", "Kate", 0));
    w->addRule(new AutomationRule(AutomationRule::Trigger(AutomationRule::Trigger::AppLaunched{"org.x"}),
                                  AutomationRule::Action::activateWorkspace, true));
    addWindow(w, "placed");
    addWindow(w, "from elsewhere", false);
    Workspace* empty = addWorkspace("Empty");
    save();

    const QList<SyncRecord> first = current(context(), kMe);
    // Six for Work (itself, one app, one rule, two windows, one placement) and one for Empty.
    ASSERT_EQ(first.size(), 7);
    // The store's order of workspaces decides which comes first; each one's records stay together.
    const int at = first[0].name == json::uuidText(w->id()) ? 0 : 1;
    const QList<SyncRecord> ofWork = at == 0 ? first.mid(0, 6) : first.mid(1, 6);
    EXPECT_EQ(kinds(ofWork), (QList<Kind>{Kind::workspace, Kind::app, Kind::rule, Kind::window, Kind::placement, Kind::window}));
    EXPECT_EQ(ofWork[4].name, ofWork[3].name + "/" + kMe);
    EXPECT_EQ((at == 0 ? first[6] : first[0]).name, json::uuidText(empty->id()));
    // Sync IDs have to be kept on the windows: if each call to current made new ones, the second
    // result would differ from the first in the name of each window.
    for (WindowEntry* e : w->windows())
        EXPECT_TRUE(e->syncID());
    EXPECT_EQ(current(context(), kMe), first);
}

TEST_F(SyncStoreTest, OnlyOwnTimeRecordsAreSentAndOneRecordPerName) {
    const QUuid wid = QUuid::createUuid();
    auto* own = new ActivityRecord(wid, kT0, kT0.addSecs(60));
    // Starts 400 ms after own, so both rows have the same name in whole seconds and only one
    // record may go out for them.
    auto* sameSecond = new ActivityRecord(wid, kT0.addMSecs(400), kT0.addSecs(900));
    auto* tagged = new ActivityRecord(wid, kT0.addSecs(3600), kT0.addSecs(4000));
    tagged->setDeviceID(kMe);
    auto* peer = new ActivityRecord(wid, kT0.addSecs(7200), kT0.addSecs(8000));
    peer->setDeviceID(kPeer);
    for (auto* r : {own, sameSecond, tagged, peer})
        context().insert(r);
    // NaN seconds can't be encoded, so this row yields no record, and it doesn't stop the others.
    context().insert(new AppUsage(wid, "org.x", "X", kT0, std::nan("")));
    save();
    const QList<SyncRecord> records = current(context(), kMe);
    // Five rows, two records: own, which has no device ID and counts as this computer's, shares
    // one with sameSecond, and tagged has the other. The peer's row and the NaN usage give none.
    ASSERT_EQ(records.size(), 2);
    for (const auto& r : records) {
        EXPECT_EQ(r.kind, Kind::activity);
        EXPECT_TRUE(r.name.startsWith(kMe + "/"));
        EXPECT_EQ(decode<ActivityPayload>(r.payload)->deviceID, kMe);
    }
    // The two rows of one second give one record, the same one whatever their order.
    const auto sameName = records[0].name == activityName(kMe, wid, kT0) ? records[0] : records[1];
    // Of the ends at 60 s and 900 s, the later one is sent.
    EXPECT_EQ(decode<ActivityPayload>(sameName.payload)->end, kT0.addSecs(900));
}

TEST_F(SyncStoreTest, ApplyPutsWorkspacesBeforeWindowsBeforePlacements) {
    const QUuid wid = QUuid::createUuid();
    const QUuid sid = QUuid::createUuid();
    WorkspacePayload wp;
    wp.id = wid;
    wp.name = "Remote";
    wp.colorRaw = "purple";
    wp.icon = "globe";
    wp.createdAt = kT0;
    wp.updatedAt = kT0;
    const PlacementPayload peerPlacement{wid, sid, kPeer, "DISPLAY-1", "Left", 1920, 1080, {0, 0, 1, 1}, 4};
    const WindowPayload wnd{wid, sid, "org.kde.kate", "Kate", "notes.txt", QString("/home/u/notes.txt"), {}, {}, {}, {}};
    // The batch is in the wrong order: a window needs its workspace and a placement its window, so
    // apply has to order the records by kind itself.
    const auto outcome = apply({record(Kind::placement, placementName(sid, kPeer), encode(peerPlacement)),
                                record(Kind::window, windowName(sid), encode(wnd)),
                                record(Kind::workspace, workspaceName(wid), encode(wp)),
                                {Kind::rule, "R", "not json"}},
                               {}, context(), kMe);
    // The unreadable rule is in neither list; deferring it would only bring the same bytes back.
    EXPECT_EQ(outcome.applied.size(), 3);
    EXPECT_TRUE(outcome.deferred.isEmpty());
    Workspace* w = context().workspace(wid);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->colorRaw(), "purple");
    EXPECT_TRUE(w->addsLaunchedApps()); // absent in the payload
    ASSERT_EQ(w->windows().size(), 1);
    WindowEntry* e = w->windows().first();
    EXPECT_FALSE(e->placedHere());
    EXPECT_EQ(e->displayName(), "Left"); // a peer's placement applies to a window not placed here
    EXPECT_EQ(e->order(), 4);

    // This computer's own placement takes over; later placements of the peer are ignored.
    const PlacementPayload mine{wid, sid, kMe, {}, "Mine", 1280, 800, {0.5, 0, 0.5, 1}, 1};
    // From here on the window counts as placed here, which is what shuts out the peer's placement
    // in the next call.
    apply({record(Kind::placement, placementName(sid, kMe), encode(mine))}, {}, context(), kMe);
    EXPECT_TRUE(e->placedHere());
    apply({record(Kind::placement, placementName(sid, kPeer), encode(peerPlacement))}, {}, context(), kMe);
    EXPECT_EQ(e->displayName(), "Mine");
    EXPECT_EQ(e->frame(), (UnitRect{0.5, 0, 0.5, 1}));

    // A window record changes content only.
    WindowPayload renamed = wnd;
    // Title and bundle ID both change in the record, but only the title is taken; the entry keeps
    // the application it was made for.
    renamed.title = "other.txt";
    renamed.bundleID = "org.other";
    apply({record(Kind::window, windowName(sid), encode(renamed))}, {}, context(), kMe);
    EXPECT_EQ(e->title(), "other.txt");
    EXPECT_EQ(e->bundleID(), "org.kde.kate");
    EXPECT_EQ(e->displayName(), "Mine");
}

TEST_F(SyncStoreTest, RecordsOfAMissingWorkspaceOrWindowAreDeferredNotDropped) {
    const QUuid wid = QUuid::createUuid();
    const QUuid sid = QUuid::createUuid();
    const WindowPayload wnd{wid, sid, "org.x", "X", "t", {}, {}, {}, {}, {}};
    const PlacementPayload placement{wid, sid, kPeer, {}, "D", 1, 1, {0, 0, 1, 1}, 0};
    const ActivityPayload activity{kPeer, wid, kT0, kT0.addSecs(5)};
    // Nothing was inserted, so neither the workspace nor the window exists. The placement is
    // deferred along with the window it depends on.
    const auto outcome = apply({record(Kind::window, windowName(sid), encode(wnd)),
                                record(Kind::placement, placementName(sid, kPeer), encode(placement)),
                                record(Kind::activity, activityName(kPeer, wid, kT0), encode(activity))},
                               {}, context(), kMe);
    EXPECT_EQ(kinds(outcome.deferred), (QList<Kind>{Kind::window, Kind::placement}));
    EXPECT_EQ(kinds(outcome.applied), (QList<Kind>{Kind::activity})); // time rows need no workspace
}

TEST_F(SyncStoreTest, TimeRecordsMatchTheirSenderAndDeletionsNeverTouchOwnRows) {
    const QUuid wid = QUuid::createUuid();
    auto* own = new ActivityRecord(wid, kT0, kT0.addSecs(60));
    context().insert(own);
    context().insert(new AppUsage(wid, "org.x", "X", kT0, 100));
    save();
    // A peer's session starting in the same second is its own row, not a merge into ours.
    const ActivityPayload peer{kPeer, wid, kT0.addMSecs(300), kT0.addSecs(500)};
    // The name uses kT0 while the payload starts 300 ms later; both fall in the same whole second.
    // Rows are matched by sender as well as by start, so the local row keeps its end.
    apply({record(Kind::activity, activityName(kPeer, wid, kT0), encode(peer))}, {}, context(), kMe);
    EXPECT_EQ(own->end(), kT0.addSecs(60));
    ASSERT_EQ(all<ActivityRecord>().size(), 2);
    // Our own record coming back merges; an earlier end never moves it back.
    apply({record(Kind::activity, "x", encode(ActivityPayload{kMe, wid, kT0, kT0.addSecs(90)}))}, {}, context(), kMe);
    apply({record(Kind::activity, "x", encode(ActivityPayload{kMe, wid, kT0, kT0.addSecs(30)}))}, {}, context(), kMe);
    EXPECT_EQ(own->end(), kT0.addSecs(90));
    // Usage: one row per sender; the larger seconds win, never a sum.
    apply({record(Kind::appUsage, "u", encode(AppUsagePayload{kPeer, wid, "org.x", "X", kT0, 40})),
           record(Kind::appUsage, "u", encode(AppUsagePayload{kPeer, wid, "org.x", "X", kT0, 30}))},
          {}, context(), kMe);
    ASSERT_EQ(all<AppUsage>().size(), 2);

    const QString secs = QString::number(kT0.toSecsSinceEpoch());
    const QString widText = json::uuidText(wid);
    // Names are made of device, workspace, the bundle ID for usage, and seconds. The peer's two
    // rows go. Names with kMe are ignored, since those rows belong to this computer. Too few
    // parts, or a space before the number, make a name unreadable, and it is skipped.
    apply({}, {{Kind::activity, kPeer + "/" + widText + "/" + secs}, {Kind::appUsage, kPeer + "/" + widText + "/org.x/" + secs},
               {Kind::activity, kMe + "/" + widText + "/" + secs}, {Kind::appUsage, kMe + "/" + widText + "/org.x/" + secs},
               {Kind::activity, "too/few"}, {Kind::activity, kPeer + "/" + widText + "/ 12"}},
          context(), kMe);
    ASSERT_EQ(all<ActivityRecord>().size(), 1);
    EXPECT_EQ(all<ActivityRecord>().first(), own);
    ASSERT_EQ(all<AppUsage>().size(), 1);
    EXPECT_FALSE(all<AppUsage>().first()->deviceID());
}

TEST_F(SyncStoreTest, DeletionsRemoveChildrenAndWorkspacesButKeepTimeRows) {
    Workspace* w = addWorkspace("Gone");
    // The bundle ID has a slash of its own, so the record name must be split only at the first
    // slash, after the workspace ID.
    w->addLaunchProfile(new LaunchProfile("a/b", "AB", 0));
    WindowEntry* e = addWindow(w, "x");
    WindowEntry* kept = addWindow(w, "y");
    // A mark to show that deleting this computer's placement record leaves the window's order as
    // it was.
    kept->setOrder(5);
    context().insert(new ActivityRecord(w->id(), kT0, kT0.addSecs(1)));
    save();
    const QUuid sid = e->ensureSyncID();
    apply({}, {{Kind::app, json::uuidText(w->id()) + "/a/b"}, {Kind::window, windowName(sid)},
               {Kind::placement, placementName(kept->ensureSyncID(), kMe)}, {Kind::app, "nouuid/a"}},
          context(), kMe);
    EXPECT_TRUE(w->launchProfiles().isEmpty());
    ASSERT_EQ(w->windows().size(), 1);
    EXPECT_EQ(w->windows().first()->order(), 5);
    apply({}, {{Kind::workspace, "not a uuid"}, {Kind::workspace, json::uuidText(w->id())}}, context(), kMe);
    save();
    EXPECT_TRUE(all<Workspace>().isEmpty());
    EXPECT_TRUE(all<WindowEntry>().isEmpty());
    // Time rows refer to a workspace only by its ID, so they can outlive it.
    EXPECT_EQ(all<ActivityRecord>().size(), 1);
}

TEST_F(SyncStoreTest, IncomingTextsAreCutToTheLimitsOfTheStore) {
    WorkspacePayload ws;
    ws.id = QUuid::createUuid();
    // The long texts and lists in these three payloads exceed the store's limits. Such a record is
    // still applied, only cut, and each size checked below must come out as exactly the limit.
    ws.name = QString(20'000'000, QLatin1Char('n'));
    ws.colorRaw = "teal";
    ws.icon = "star";
    ws.createdAt = ws.updatedAt = kT0;
    ws.keepOtherAppsBundleIDs = QStringList(5000, "org.x");
    AppPayload app{ws.id, "org.x", QString(1000, QLatin1Char('a')), 0, {}, {}, QStringList(3000, "https://x"),
                   QString(100'000, QLatin1Char('c'))};
    const QUuid sid = QUuid::createUuid();
    WindowPayload window{ws.id, sid, "org.x", "X", QString(5000, QLatin1Char('t')), QString(20'000, QLatin1Char('d')),
                         {}, {}, {}, {}};
    const auto outcome = apply({record(Kind::workspace, workspaceName(ws.id), encode(ws)),
                                record(Kind::app, appName(ws.id, "org.x"), encode(app)),
                                record(Kind::window, windowName(sid), encode(window))},
                               {}, context(), kMe);
    ASSERT_EQ(outcome.applied.size(), 3);
    Workspace* w = context().workspace(ws.id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name().size(), StoredTextLimits::maxNameLength);
    EXPECT_EQ(w->keepOtherAppsBundleIDs().size(), StoredTextLimits::maxListLength);
    ASSERT_EQ(w->launchProfiles().size(), 1);
    LaunchProfile* profile = w->launchProfiles().first();
    EXPECT_EQ(profile->appName().size(), StoredTextLimits::maxNameLength);
    EXPECT_EQ(profile->urls().size(), StoredTextLimits::maxListLength);
    EXPECT_EQ(profile->terminalCommand()->size(), StoredTextLimits::maxTextLength);
    ASSERT_EQ(w->windows().size(), 1);
    EXPECT_EQ(w->windows().first()->title().size(), StoredTextLimits::maxTitleLength);
    EXPECT_EQ(w->windows().first()->document()->size(), StoredTextLimits::maxTextLength);
}

TEST_F(SyncStoreTest, ApplyingInSlicesLetsTheEventLoopRunAndLeavesWhatTheUserDeletesMeanwhile) {
    Workspace* kept = addWorkspace("Kept");
    Workspace* doomed = addWorkspace("Doomed");
    save();
    QList<SyncRecord> records;
    for (Workspace* w : {kept, doomed})
        for (int i = 0; i < 3000; ++i) {
            const QUuid sid = QUuid::createUuid();
            const WindowPayload p{w->id(), sid, "org.x", "X", QString("t%1").arg(i), {}, {}, {}, {}, {}};
            records.append(record(Kind::window, windowName(sid), encode(p)));
        }
    int turns = 0;
    // A zero timer fires on each turn of the event loop, so the count shows that the apply let go
    // of the thread between slices.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    // Once the writes have begun, the user deletes one workspace (and the store is saved,
    // which destroys its objects soon after).
    QPointer<Workspace> gone = doomed;
    // Queued, so the deletion runs from the event loop between slices and not inside the write
    // that set it off. The signal may come again; the check on gone makes the deletion happen
    // once.
    QObject::connect(kept, &PersistentModel::changed, &ticker, [&] {
        if (gone && !gone->isDeleted()) {
            context().remove(gone);
            save();
        }
    }, Qt::QueuedConnection);
    const ApplyOutcome outcome =
        QCoro::waitFor(applyInSlices(records, {}, context(), kMe, std::chrono::milliseconds(1)));
    EXPECT_GT(turns, 2);
    EXPECT_FALSE(gone && !gone->isDeleted());
    EXPECT_EQ(kept->windows().size(), 3000);
    save();
    // A slice that went on using a workspace it had found before the deletion would leave windows
    // here with another owner.
    for (WindowEntry* e : all<WindowEntry>())
        EXPECT_EQ(e->workspace(), kept);
    // The doomed workspace's windows not written by the time it went were left out.
    EXPECT_GE(outcome.applied.size(), 3000);
    EXPECT_LT(outcome.applied.size(), 6000);
}

TEST_F(SyncStoreTest, WhatASlicedApplyWroteIsInTheStoreFileItselfWhenItReturns) {
    Workspace* w = addWorkspace("Work");
    save();
    QList<SyncRecord> records;
    for (int i = 0; i < 2000; ++i) {
        const QUuid sid = QUuid::createUuid();
        const WindowPayload p{w->id(), sid, "org.x", "X", QString("t%1").arg(i), {}, {}, {}, {}, {}};
        records.append(record(Kind::window, windowName(sid), encode(p)));
    }
    const ApplyOutcome outcome =
        QCoro::waitFor(applyInSlices(records, {}, context(), kMe, std::chrono::milliseconds(1)));
    ASSERT_EQ(outcome.applied.size(), 2000);
    // The test doesn't save after the apply, so the apply must have done it.
    EXPECT_FALSE(context().hasChanges());

    // Not only in the log beside it: the file alone, as a crash of the computer could leave it.
    const QString copy = m_dir.filePath("copy/default.store");
    QDir().mkpath(m_dir.filePath("copy"));
    // Copies the main file alone. Rows still sitting in the log would be missing from the copy, so
    // finding all 2000 there means they had reached the file before applyInSlices returned.
    ASSERT_TRUE(QFile::copy(m_path, copy));
    auto opened = ModelContainer::openAndLoad(copy);
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    EXPECT_EQ(opened.value()->mainContext()->fetch<WindowEntry>()->size(), 2000);
}
