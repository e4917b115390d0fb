/*
 * Restores snapshots into their workspace and checks what is replaced, what is kept and when
 * nothing may happen. A test builds a workspace with saved windows, adds a snapshot holding a
 * different list, and runs either the whole restore, which also makes the workspace active, or
 * just replaceWindows, whose outcome tells why it did or did not act. All of them share one
 * context and a clock that moves only when told to, so times can be compared exactly.
 */
#include "ScreensWorld.h"

#include "model/Snapshot.h"
#include "screens/TimelineRestore.h"

namespace zenspan::screenstest {
namespace {

class TimelineRestoreTest : public ScreensWorld {
protected:
    WindowLayout doc(const QString& bundle, const QString& title, const QString& document) {
        WindowLayout l = layout(bundle, title);
        l.document = document;
        return l;
    }
    // Pictures belong to windows by position, and the list may be shorter than the windows. The
    // snapshot is saved here so that a test starts the restore with nothing of its own setup
    // pending.
    Snapshot* snapshotOf(Workspace* w, const QList<WindowLayout>& windows, const QList<std::optional<QByteArray>>& pictures = {}) {
        auto* s = new Snapshot(Snapshot::Reason::autoSave, windows, clock.now().addSecs(-600), QStringLiteral("old"));
        if (!pictures.isEmpty())
            s->setThumbnails(pictures);
        w->addSnapshot(s);
        EXPECT_TRUE(context().save().ok());
        return s;
    }
};

// The old windows are "one" with a document, "Notes" and "gone". "Notes" is found again by its
// title, "renamed" by its document although the title differs, "brand new" matches nothing, and
// "gone" has no successor, so its id disappears.
TEST_F(TimelineRestoreTest, ReplacesTheWindowsCarryingIdsOverAndSwitches) {
    const QUuid docID = QUuid::createUuid(), titleID = QUuid::createUuid(), goneID = QUuid::createUuid();
    Workspace* w = addWorkspace("Work", 0, {"Editor"},
                                {doc("org.example.Editor", "one", "file:///a.txt"), layout("org.example.Editor", "Notes"),
                                 layout("org.example.Gone", "gone")});
    const auto entries = w->windowsInOrder();
    entries[0]->setSyncID(docID);
    entries[1]->setSyncID(titleID);
    entries[2]->setSyncID(goneID);
    ASSERT_TRUE(context().save().ok());

    // The snapshot: a new window first, the titled one, the document one (renamed).
    Snapshot* s = snapshotOf(w, {layout("org.example.Editor", "brand new"), layout("org.example.Editor", "Notes"),
                                 doc("org.example.Editor", "renamed", "file:///a.txt")},
                             {QByteArray("jpeg0"), std::nullopt});
    const qsizetype snapshotsBefore = w->snapshots().size();
    // Moves past the setup's own saves, so that updatedAt can equal now only if the restore wrote
    // it.
    clock.advance(std::chrono::seconds(5));
    const QDateTime now = clock.now();

    ASSERT_TRUE(finish(TimelineRestore::restore(s, w, controller.get(), &context())));
    const auto after = w->windowsInOrder();
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0]->title(), "brand new");
    EXPECT_EQ(after[0]->order(), 0);
    EXPECT_EQ(after[1]->order(), 1);
    EXPECT_EQ(after[2]->order(), 2);
    EXPECT_EQ(after[1]->syncID(), std::optional<QUuid>(titleID));   // by title
    EXPECT_EQ(after[2]->syncID(), std::optional<QUuid>(docID));     // by document
    // Pictures only where the snapshot has one at that position.
    EXPECT_EQ(after[0]->thumbnailData(), std::optional<QByteArray>("jpeg0"));
    // An empty entry at position 1 and a missing one at position 2 both leave the window without a
    // picture.
    EXPECT_EQ(after[1]->thumbnailData(), std::nullopt);
    EXPECT_EQ(after[2]->thumbnailData(), std::nullopt);
    EXPECT_EQ(w->updatedAt(), now);
    EXPECT_EQ(w->snapshots().size(), snapshotsBefore);   // no snapshot of its own
    EXPECT_EQ(w->launchProfiles().size(), 1);
    // The restore has saved its own changes; the caller need not.
    EXPECT_FALSE(context().hasChanges());
    // Then switched to.
    EXPECT_EQ(appState->activeWorkspaceID(), std::optional<QUuid>(w->id()));
}

TEST_F(TimelineRestoreTest, NothingChangesWhileBusyOrForUndecodableData) {
    Workspace* w = addWorkspace("Work", 0, {}, {layout("org.example.Editor", "kept")});
    Snapshot* s = snapshotOf(w, {layout("org.example.Editor", "other")});
    const QDateTime updated = w->updatedAt();
    SqliteSnapshotStore store(context());

    // A random id, not this workspace's: work on any other workspace blocks the replacement too.
    controller->setBusyWorkspaceID(QUuid::createUuid());
    EXPECT_EQ(TimelineRestore::replaceWindows(*s, *w, *controller, store, clock.now()), TimelineRestore::Outcome::busy);
    controller->setBusyWorkspaceID(std::nullopt);

    // Broken data and a truly empty list both read as no windows, so the two must be told apart by
    // decoding, or a damaged snapshot would wipe the layout.
    s->setWindowsData(QByteArray("{not json"));
    ASSERT_TRUE(context().save().ok());
    ASSERT_TRUE(s->windows().isEmpty());
    EXPECT_EQ(TimelineRestore::replaceWindows(*s, *w, *controller, store, clock.now()),
              TimelineRestore::Outcome::undecodable);
    ASSERT_TRUE(finish(TimelineRestore::restore(s, w, controller.get(), &context())));
    ASSERT_EQ(w->windows().size(), 1);
    EXPECT_EQ(w->windows().first()->title(), "kept");
    EXPECT_EQ(w->updatedAt(), updated);
    // A restore that replaced nothing does not switch to the workspace either.
    EXPECT_FALSE(appState->activeWorkspaceID().has_value());

    // A snapshot that truly holds no windows restores to an empty layout.
    s->setWindowsData(WindowLayout::encodeList({}));
    EXPECT_EQ(TimelineRestore::replaceWindows(*s, *w, *controller, store, clock.now()), TimelineRestore::Outcome::replaced);
    EXPECT_TRUE(w->windows().isEmpty());
}

} // namespace
} // namespace zenspan::screenstest
