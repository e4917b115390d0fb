/*
 * Checks that a workspace's newest snapshot survives every kind of deletion, and that other
 * deletions reach the store with one save per call. A test stores a workspace whose snapshots
 * differ by minute offsets, hands the delete functions a counting wrapper around the real store,
 * and then compares the recorded ids, the number of saves and the snapshots left. Where the stored
 * result matters, the store is reopened and read again, which is why ids are copied beforehand and
 * compared in place of pointers.
 */
#include "capture/TimelineGroups.h"

#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "model/StoreFixture.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zenspan;

namespace {

const QDateTime kT0(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);

// The real store, with its saves counted and, on demand, failing.
class CountingStore final : public SnapshotStore {
public:
    // The wrapped store works on the fixture's own context, so a deletion made through it shows in
    // the workspace objects the test already holds.
    explicit CountingStore(ModelContext& context) : m_real(context) {}

    StoreResult<QList<Workspace*>> workspacesBySortIndex() override { return m_real.workspacesBySortIndex(); }
    void insertWorkspace(Workspace* w) override { m_real.insertWorkspace(w); }
    void deleteWorkspace(Workspace* w) override { m_real.deleteWorkspace(w); }
    void deleteSnapshot(Snapshot* s) override {
        // The id is taken before the call because the snapshot may not be usable after it.
        // Repeated deletions would be listed twice, in the order they came.
        deleted.append(s->id());
        m_real.deleteSnapshot(s);
    }
    void deleteWindowEntry(WindowEntry* e) override { m_real.deleteWindowEntry(e); }
    void deleteLaunchProfile(LaunchProfile* p) override { m_real.deleteLaunchProfile(p); }
    StoreResult<void> save() override {
        // Counted before the failure check, so failed attempts are included.
        ++saves;
        // Returns before the real save, so nothing is stored and the changes stay in the context.
        if (failSave)
            return StoreError{"disk full"};
        return m_real.save();
    }

    int saves = 0;
    bool failSave = false;
    QList<QUuid> deleted;

private:
    SqliteSnapshotStore m_real;
};

class TimelineDeletion : public zenspan::testing::StoreFixture {
protected:
    // A stored workspace with snapshots created at kT0 plus these minutes, in this stored
    // order.
    Workspace* makeWorkspace(const QList<int>& minutes) {
        auto* w = new Workspace("Work", WorkspaceColor::blue, "briefcase", 0, kT0);
        for (int m : minutes)
            w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {}, kT0.addSecs(60 * m), QString::number(m)));
        // Inserted with its snapshots already attached, so one save stores them together and
        // leaves nothing pending for the test to trip over.
        context().insert(w);
        save();
        return w;
    }

    // Reads the ids back from the stored data, oldest first, after dropping what was in memory. It
    // looks at the first workspace only, so use it in tests that make just one.
    QList<QUuid> storedSnapshotIDs() {
        reopen();
        auto workspaces = context().fetchWorkspaces();
        EXPECT_TRUE(workspaces.ok());
        QList<QUuid> ids;
        // A failed fetch has already been reported above; the check keeps it from being
        // dereferenced and gives an empty list.
        if (workspaces.ok() && !workspaces->isEmpty()) {
            for (const Snapshot* s : workspaces->first()->snapshotsByDate())
                ids.append(s->id());
        }
        return ids;
    }
};

QList<QUuid> ids(const QList<Snapshot*>& list) {
    QList<QUuid> out;
    for (const Snapshot* s : list)
        out.append(s->id());
    return out;
}

} // namespace

TEST_F(TimelineDeletion, NewestIsTheGreatestDateAndTheEarlierOfEqualDates) {
    Workspace* w = makeWorkspace({5, 20, 1, 20});
    const QList<Snapshot*> s = w->snapshots();
    EXPECT_FALSE(TimelineGroups::isNewestSnapshot(*s[0], *w));
    EXPECT_TRUE(TimelineGroups::isNewestSnapshot(*s[1], *w));
    EXPECT_FALSE(TimelineGroups::isNewestSnapshot(*s[3], *w));   // same date, later in the list
    // The newest is left out however often it is asked for, and the others keep the order of the
    // request.
    EXPECT_EQ(ids(TimelineGroups::deletableSnapshots({s[3], s[1], s[0], s[1]}, *w)), ids({s[3], s[0]}));

    // A snapshot of another workspace is not this one's newest; a workspace without snapshots
    // has none.
    Workspace* empty = makeWorkspace({});
    EXPECT_FALSE(TimelineGroups::isNewestSnapshot(*s[1], *empty));
    // Without a newest snapshot nothing is held back, so all four come through, even though they
    // belong to another workspace.
    EXPECT_EQ(TimelineGroups::deletableSnapshots(s, *empty).size(), 4);
}

TEST_F(TimelineDeletion, DeletingTheNewestAloneChangesAndSavesNothing) {
    Workspace* w = makeWorkspace({0, 10, 5});
    const QList<Snapshot*> before = w->snapshots();
    CountingStore store(context());
    // Position 1 is minute 10, the newest. The refusal counts as success, so a caller can't tell
    // it from a deletion by the result.
    EXPECT_TRUE(TimelineGroups::deleteSnapshot(before[1], *w, store).ok());
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(store.deleted.isEmpty());
    EXPECT_EQ(w->snapshots(), before);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(TimelineDeletion, DeletingOneOlderSnapshotReachesTheStore) {
    Workspace* w = makeWorkspace({0, 10, 5});
    const QList<Snapshot*> s = w->snapshots();
    const QList<QUuid> all = ids(s);
    CountingStore store(context());
    // Minute 5 is last in the list but not the newest: the date decides, not the position.
    EXPECT_TRUE(TimelineGroups::deleteSnapshot(s[2], *w, store).ok());
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(ids(w->snapshots()), (QList<QUuid>{all[0], all[1]}));
    EXPECT_EQ(storedSnapshotIDs(), (QList<QUuid>{all[0], all[1]}));
}

TEST_F(TimelineDeletion, DeletingAGroupKeepsItsNewest) {
    Workspace* w = makeWorkspace({0, 30, 10, 20});
    const QList<Snapshot*> s = w->snapshots();
    const QList<QUuid> all = ids(s);
    CountingStore store(context());
    // The group holds the newest (30) and two others; 0 is outside the group.
    EXPECT_TRUE(TimelineGroups::deleteSnapshots({s[1], s[2], s[3], s[2]}, *w, store).ok());
    EXPECT_EQ(store.saves, 1);
    // Position 2 was asked for twice but is deleted once, position 1 is held back as the newest,
    // and the whole group takes a single save.
    EXPECT_EQ(store.deleted, (QList<QUuid>{all[2], all[3]}));
    EXPECT_EQ(ids(w->snapshots()), (QList<QUuid>{all[0], all[1]}));
    EXPECT_EQ(storedSnapshotIDs(), (QList<QUuid>{all[0], all[1]}));
}

TEST_F(TimelineDeletion, ASingleSnapshotIsNeverLost) {
    Workspace* w = makeWorkspace({7});
    Snapshot* only = w->snapshots().first();
    const QUuid id = only->id();
    CountingStore store(context());
    // The only snapshot is also the newest, so both ways of deleting have to leave it alone.
    EXPECT_TRUE(TimelineGroups::deleteSnapshot(only, *w, store).ok());
    EXPECT_TRUE(TimelineGroups::deleteSnapshots({only}, *w, store).ok());
    EXPECT_TRUE(store.deleted.isEmpty());
    EXPECT_EQ(storedSnapshotIDs(), QList<QUuid>{id});
}

TEST_F(TimelineDeletion, AFailedSaveIsReturnedAndTheChangesStayPending) {
    Workspace* w = makeWorkspace({0, 10, 5});
    Workspace* other = makeWorkspace({0, 1});
    const QList<Snapshot*> s = w->snapshots();
    CountingStore store(context());
    store.failSave = true;
    const auto result = TimelineGroups::deleteSnapshots({s[0], s[2]}, *w, store);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().description, "disk full");
    // The two older snapshots are gone from the workspace even though the save failed. Nothing is
    // rolled back, so a later save that succeeds would store the deletion.
    EXPECT_EQ(ids(w->snapshots()), ids({s[1]}));
    EXPECT_TRUE(context().hasChanges());

    // Minute 0 is the older of the two here, so the deletion goes ahead and the error comes from
    // the save.
    const auto single = TimelineGroups::deleteSnapshot(other->snapshots().first(), *other, store);
    ASSERT_FALSE(single.ok());
    EXPECT_EQ(single.error().description, "disk full");
    EXPECT_EQ(store.saves, 2);
}
