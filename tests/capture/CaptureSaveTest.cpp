#include "CaptureFakes.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace zenspan;
using namespace zenspan::capturetest;

namespace {

const QString kA = QStringLiteral("org.example.browser");
const QString kB = QStringLiteral("org.example.editor");
const QString kC = QStringLiteral("org.example.terminal");
const QString kD = QStringLiteral("org.example.viewer");

CaptureCandidate row(int id, const QString& bundleID, const QString& title, bool included,
                     std::optional<WindowState> state = std::nullopt) {
    CaptureCandidate c;
    c.id = id;
    c.bundleID = bundleID;
    c.appName = bundleID.section(QLatin1Char('.'), -1);
    c.title = title;
    c.displayName = leftDisplay().ref.name;
    WindowLayout l = layout(bundleID, title, {0.1 * id, 0, 0.5, 0.5});
    l.state = std::move(state);
    c.position = WindowPosition(l.frame);
    c.layout = l;
    c.isIncluded = included;
    c.windowIdentity = WindowIdentity::text(QStringLiteral("%1#%2").arg(100 + id).arg(id));
    return c;
}

class CaptureSaveTest : public CaptureWorld {
protected:
    // Three stored workspaces with sort indices 0, 1 and 5.
    void storeExisting() {
        for (qint64 index : {0, 1, 5}) {
            Workspace* w = storedWorkspace(QStringLiteral("Old %1").arg(index), {});
            w->setSortIndex(index);
        }
        ASSERT_TRUE(context().save().ok());
    }
};

} // namespace

TEST_F(CaptureSaveTest, DraftBecomesAWorkspaceWithWindowsProfilesHotkeyAndFirstSnapshot) {
    storeExisting();
    const QDateTime date = clock.now();
    CaptureDraft draft;
    draft.name = QStringLiteral("  Work  ");
    draft.color = WorkspaceColor::teal;
    draft.hotkey = Hotkey{20, QStringLiteral("3"), Hotkey::Modifiers(3)};
    draft.disabledStateOptions = {SavedStateOption::terminalFolders, SavedStateOption::browserTabs};
    draft.candidates = {
        row(0, kA, "a1", true, browserState({"https://a.example"})),
        row(1, kB, "b1", true),
        row(2, kA, "a2", true),
        row(3, kC, "c1", false),  // left out, while another window of C is included
        row(4, kC, "c2", true),
        row(5, kD, "d1", false),  // the only window of D, left out
    };
    const WindowIdentitySet excluded = {*draft.candidates[3].windowIdentity, *draft.candidates[5].windowIdentity};
    EXPECT_EQ(draft.excludedIdentities(), excluded);

    SqliteSnapshotStore store(context());
    const CaptureResult<Workspace*> saved = coordinator()->save(draft, store, date);
    ASSERT_TRUE(saved.ok()) << saved.failure().localizedDescription().toStdString();
    const QUuid id = (*saved)->id();

    reopenStore();
    Workspace* w = context().workspace(id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->name(), QStringLiteral("Work"));
    EXPECT_EQ(w->sortIndex(), 6);
    EXPECT_EQ(w->color(), WorkspaceColor::teal);
    EXPECT_EQ(w->icon(), QStringLiteral("rectangle.3.group"));
    EXPECT_EQ(w->createdAt(), date);
    EXPECT_EQ(w->updatedAt(), date);
    EXPECT_EQ(w->hotkey(), draft.hotkey);
    EXPECT_EQ(w->disabledStateOptionsRaw(), (QStringList{"browserTabs", "terminalFolders"}));
    EXPECT_TRUE(w->autoSaveEnabled());

    const QList<WindowEntry*> entries = w->windowsInOrder();
    ASSERT_EQ(entries.size(), 4);
    const QStringList titles = {"a1", "b1", "a2", "c2"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries[i]->title(), titles[i]);
        EXPECT_EQ(entries[i]->order(), i);
        EXPECT_TRUE(entries[i]->placedHere());
        EXPECT_FALSE(entries[i]->syncID());
    }
    EXPECT_FALSE(entries[0]->state()); // browser tabs switched off
    EXPECT_EQ(entries[1]->frame(), (UnitRect{0.1, 0, 0.5, 0.5}));

    const QList<LaunchProfile*> profiles = w->launchProfilesInOrder();
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0]->bundleID(), kA);
    EXPECT_EQ(profiles[1]->bundleID(), kB);
    EXPECT_EQ(profiles[2]->bundleID(), kC);
    EXPECT_EQ(profiles[2]->order(), 2);
    EXPECT_EQ(profiles[2]->appName(), QStringLiteral("terminal"));
    EXPECT_FALSE(profiles[0]->folderPath());
    EXPECT_TRUE(profiles[0]->urls().isEmpty());

    ASSERT_EQ(w->snapshots().size(), 1);
    Snapshot* first = w->snapshots().first();
    EXPECT_EQ(first->reason(), Snapshot::Reason::manual);
    EXPECT_EQ(first->title(), QStringLiteral("Workspace captured"));
    EXPECT_EQ(first->createdAt(), date);
    const QList<WindowLayout> snapshotWindows = first->windows();
    ASSERT_EQ(snapshotWindows.size(), 4);
    EXPECT_FALSE(snapshotWindows[0].state);
}

TEST_F(CaptureSaveTest, LimitedDraftSavesApplicationsOnly) {
    CaptureDraft draft;
    draft.name = QStringLiteral("Apps");
    draft.isLimited = true;
    for (int i = 0; i < 3; ++i) {
        CaptureCandidate c;
        c.id = i;
        c.bundleID = i == 0 ? kA : kB;   // a second row of the same application adds no profile
        c.appName = c.bundleID;
        draft.candidates.append(c);
    }
    SqliteSnapshotStore store(context());
    const CaptureResult<Workspace*> saved = coordinator(false)->save(draft, store, clock.now());
    ASSERT_TRUE(saved.ok());
    Workspace* w = *saved;
    EXPECT_EQ(w->sortIndex(), 0); // the first workspace
    EXPECT_EQ(w->launchProfilesInOrder().size(), 2);
    EXPECT_TRUE(w->windows().isEmpty());
    EXPECT_TRUE(w->snapshots().isEmpty());
    EXPECT_FALSE(w->hotkeyKeyCode());
    EXPECT_FALSE(w->hotkeyKeyLabel());
    EXPECT_FALSE(w->hotkeyModifiers());
    EXPECT_TRUE(draft.excludedIdentities().isEmpty());
}

TEST_F(CaptureSaveTest, InvalidDraftWritesNothing) {
    CaptureDraft draft;
    draft.name = QStringLiteral("   ");
    draft.candidates = {row(0, kA, "a", true)};
    FlakyStore store(context());
    const CaptureResult<Workspace*> saved = coordinator()->save(draft, store, clock.now());
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure().captureError(), CaptureError::invalidDraft());
    EXPECT_EQ(saved.failure().localizedDescription(),
              QStringLiteral("Give the workspace a name and include at least one window or app."));
    EXPECT_EQ(store.saves, 0);
    EXPECT_TRUE(workspaces().isEmpty());
}

TEST_F(CaptureSaveTest, FailedSaveTakesTheWorkspaceOutSoARetryStoresOnlyOne) {
    CaptureDraft draft;
    draft.name = QStringLiteral("Work");
    draft.candidates = {row(0, kA, "a", true), row(1, kB, "b", true)};
    FlakyStore store(context());
    store.failures = 1;

    const CaptureResult<Workspace*> failed = coordinator()->save(draft, store, clock.now());
    ASSERT_FALSE(failed.ok());
    ASSERT_TRUE(failed.failure().storeError());
    EXPECT_EQ(failed.failure().localizedDescription(), QStringLiteral("disk full"));
    // Nothing of it is left in the context, not even as a pending insert.
    EXPECT_TRUE(workspaces().isEmpty());
    auto entries = context().fetch<WindowEntry>();
    ASSERT_TRUE(entries.ok());
    EXPECT_TRUE(entries->isEmpty());

    const CaptureResult<Workspace*> retried = coordinator()->save(draft, store, clock.now());
    ASSERT_TRUE(retried.ok());
    reopenStore();
    const QList<Workspace*> stored = workspaces();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0]->windows().size(), 2);
    EXPECT_EQ(stored[0]->snapshots().size(), 1);
    EXPECT_EQ(stored[0]->launchProfiles().size(), 2);
}
