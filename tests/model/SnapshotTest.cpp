/*
 * Covers Snapshot as a plain object and the store class that the workspace screens use on top of a
 * context. The first tests need no database: they check how layouts and pictures are encoded, how
 * unreadable data falls back to empty, and which changes are announced. The last one runs inserts,
 * sorted fetches and deletes through SqliteSnapshotStore, then reopens the file to see what
 * remains.
 */
#include "StoreFixture.h"

#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"

#include <QSignalSpy>

using namespace zenspan;

namespace {

const QDateTime t0 = QDateTime(QDate(2026, 2, 1), QTime(12, 0), Qt::UTC);

// Layouts from here differ only in their title, which is enough to make them unequal.
WindowLayout layout(const QString& title)
{
    WindowLayout l;
    l.bundleID = "org.mozilla.firefox";
    l.appName = "Firefox";
    l.title = title;
    l.display = DisplayRef{std::nullopt, "Built-in", 1440, 900};
    l.frame = UnitRect{0, 0, 1, 1};
    return l;
}

using SnapshotStoreTest = zenspan::testing::StoreFixture;

} // namespace

TEST(Snapshot, ANewSnapshotHoldsItsLayouts)
{
    Snapshot s(Snapshot::Reason::autoSave, {layout("a"), layout("b")}, t0, QStringLiteral("Moved"));
    EXPECT_FALSE(s.id().isNull());
    EXPECT_EQ(s.reasonRaw(), "autoSave");
    EXPECT_EQ(s.title(), "Moved");
    EXPECT_EQ(s.windows(), (QList<WindowLayout>{layout("a"), layout("b")}));
    EXPECT_EQ(s.thumbnailsData(), std::nullopt);
    EXPECT_EQ(s.workspace(), nullptr);

    Snapshot empty(Snapshot::Reason::manual, {}, t0, std::nullopt);
    // No windows is stored as an empty JSON array, not as missing data.
    EXPECT_EQ(empty.windowsData(), QByteArray("[]"));
    EXPECT_TRUE(empty.windows().isEmpty());
    // Data that cannot be parsed reads as no windows, so a damaged row does not stop the caller.
    empty.setWindowsData(QByteArray("garbage"));
    EXPECT_TRUE(empty.windows().isEmpty());
}

TEST(Snapshot, UnknownReasonsReadAsManual)
{
    Snapshot s(Snapshot::Reason::rule, {}, t0, std::nullopt);
    EXPECT_EQ(s.reason(), Snapshot::Reason::rule);
    // "auto" is close to the valid "autoSave" but matches nothing, and the reason falls back to
    // manual.
    s.setReasonRaw("auto");
    EXPECT_EQ(s.reason(), Snapshot::Reason::manual);
}

TEST(Snapshot, UpdateRewritesInPlace)
{
    Snapshot s(Snapshot::Reason::autoSave, {layout("a")}, t0, QStringLiteral("First"));
    const QUuid id = s.id();
    QSignalSpy spy(&s, &PersistentModel::changed);
    s.update({layout("b")}, QStringLiteral("Second"), t0.addSecs(60));
    EXPECT_EQ(s.id(), id);
    EXPECT_EQ(s.reason(), Snapshot::Reason::autoSave);
    EXPECT_EQ(s.windows(), QList<WindowLayout>{layout("b")});
    EXPECT_EQ(s.title(), "Second");
    EXPECT_EQ(s.createdAt(), t0.addSecs(60));
    // One signal per rewritten property, in this order; the id and the reason stay as they were
    // and send none.
    ASSERT_EQ(spy.count(), 3);
    EXPECT_STREQ(spy.at(0).at(0).value<const char*>(), "windowsData");
    EXPECT_STREQ(spy.at(1).at(0).value<const char*>(), "title");
    EXPECT_STREQ(spy.at(2).at(0).value<const char*>(), "createdAt");
}

TEST(Snapshot, PicturesAreNoneUnlessOneIsPresent)
{
    Snapshot s(Snapshot::Reason::manual, {}, t0, std::nullopt);
    // A list without a single picture is stored as nothing at all, so it cannot be told apart from
    // pictures never taken.
    s.setThumbnails({std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(s.thumbnailsData(), std::nullopt);
    EXPECT_TRUE(s.thumbnails().isEmpty());

    s.setThumbnails({std::nullopt, QByteArray("\xff\xd8pic")});
    // A missing picture becomes null, which keeps later ones at the right index. The five bytes of
    // the other turn into eight base64 characters, the last being padding.
    EXPECT_EQ(s.thumbnailsData(), QByteArray("[null,\"/9hwaWM=\"]"));
    EXPECT_EQ(s.thumbnails(), (QList<std::optional<QByteArray>>{std::nullopt, QByteArray("\xff\xd8pic")}));

    // An object, a wrong element type, invalid base64 and plain garbage are all read as no
    // pictures.
    for (const char* bad : {"{}", "[1]", "[\"not base64!\"]", "nope"}) {
        s.setThumbnailsData(QByteArray(bad));
        EXPECT_TRUE(s.thumbnails().isEmpty()) << bad;
    }
    s.setThumbnails({});
    EXPECT_EQ(s.thumbnailsData(), std::nullopt);
}

TEST_F(SnapshotStoreTest, WorkspacesComeSortedAndDeletesCascade)
{
    SqliteSnapshotStore store(context());
    QList<Workspace*> made;
    // Inserted out of order on purpose: made[0] has index 2, made[1] has 0 and made[2] has 1, so
    // the sorted result is made[1], made[2], made[0].
    for (qint64 index : {2, 0, 1}) {
        auto* w = new Workspace(QString("W%1").arg(index), WorkspaceColor::blue, "star", index, t0);
        w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {layout("x")}, t0, std::nullopt));
        w->addWindow(new WindowEntry(layout("x"), 0));
        store.insertWorkspace(w);
        made.append(w);
    }
    auto sorted = store.workspacesBySortIndex();
    ASSERT_TRUE(sorted.ok());
    EXPECT_EQ(sorted.value(), (QList<Workspace*>{made[1], made[2], made[0]}));
    ASSERT_TRUE(store.save().ok());

    // Deleting from the workspace screens: delete, fetch, set apart what collides, save.
    store.deleteWorkspace(made[1]);
    // The deletion is not saved yet, but the fetch must already leave the workspace out.
    auto rest = store.workspacesBySortIndex();
    ASSERT_TRUE(rest.ok());
    EXPECT_EQ(rest.value(), (QList<Workspace*>{made[2], made[0]}));
    // The remaining indexes, 1 and 2, do not collide, so nothing is renumbered and 0 stays unused.
    WorkspaceOrdering::separateCollisions(rest.value());
    // W1 loses its snapshot and W2 its window, so that after reopening each workspace lacks a
    // different child.
    store.deleteSnapshot(made[2]->snapshots().first());
    store.deleteWindowEntry(made[0]->windows().first());
    ASSERT_TRUE(store.save().ok());

    reopen();
    // reopen() brings a new context, so the store object has to be made again on top of it.
    SqliteSnapshotStore again(context());
    auto reread = again.workspacesBySortIndex();
    ASSERT_TRUE(reread.ok());
    ASSERT_EQ(reread->size(), 2);
    EXPECT_EQ(reread->at(0)->name(), "W1");
    EXPECT_EQ(reread->at(0)->sortIndex(), 1); // the gap stays
    EXPECT_EQ(reread->at(1)->sortIndex(), 2);
    EXPECT_TRUE(reread->at(0)->snapshots().isEmpty());
    EXPECT_TRUE(reread->at(1)->windows().isEmpty());
    EXPECT_EQ(reread->at(1)->snapshots().size(), 1);
    // Three snapshots were made: one went with its workspace, one was deleted directly, and W2's
    // is left.
    EXPECT_EQ(all<Snapshot>().size(), 1);   // none of the deleted workspace's
}
