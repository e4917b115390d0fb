/*
 * Checks the edits that change a saved workspace: raising, reordering, adding and removing
 * windows, and the snapshot that records them. An edit names windows by their position from front
 * to back, renumbers the orders and ends in a commit at the time passed in, which either rewrites
 * a recent snapshot or adds one. Times are explicit, so the coalescing rule can be checked to the
 * second. The row functions at the end work on plain lists of positions and need no workspace.
 */
#include "layout_editor/LayoutEdits.h"

#include "model/DisplayRef.h"
#include "model/LaunchProfile.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "support/Localization.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <memory>

namespace zenspan {
namespace {

using LayoutEdits::Rows;

// A fixed start time in UTC keeps the second counts below independent of the clock and the time
// zone of the machine.
const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

class LayoutEditsTest : public ::testing::Test {
protected:
    void SetUp() override { installTranslations(); }

    // A workspace outside any store with entries of orders 0...n-1 named A, B, C, ...
    std::unique_ptr<Workspace> workspace(int n, const QStringList& bundles = {}) {
        auto w = std::make_unique<Workspace>(QStringLiteral("W"), WorkspaceColor::blue, QStringLiteral("star"), 0, t0);
        for (int i = 0; i < n; ++i) {
            WindowEntry::Fields f;
            // Entries without a given bundle get one of their own, so no two of them belong to the
            // same app by accident.
            f.bundleID = i < bundles.size() ? bundles[i] : QStringLiteral("app.%1").arg(i);
            f.appName = f.bundleID;
            f.title = QString(QChar('A' + i));
            f.order = i;
            // Starts as false so that a later true can only come from the edit under test.
            f.placedHere = false;
            w->addWindow(new WindowEntry(f));
        }
        return w;
    }

    // Titles front to back.
    static QString titles(const Workspace& w) {
        QString s;
        // Goes by the order field and not by insertion, so the string shows the result of an edit:
        // "CABD" means that the third window is now in front. An entry with an empty title leaves
        // no trace in it.
        for (const WindowEntry* e : w.windowsInOrder())
            s += e->title();
        return s;
    }
    // Read together with the titles, this reveals gaps and duplicates in the numbering that the
    // titles alone would hide.
    static QList<qint64> orders(const Workspace& w) {
        QList<qint64> out;
        for (const WindowEntry* e : w.windowsInOrder())
            out.append(e->order());
        return out;
    }
    static bool allPlaced(const Workspace& w) {
        // Uses the plain list, as the answer does not depend on the order. It is true for a
        // workspace without windows.
        for (const WindowEntry* e : w.windows())
            if (!e->placedHere())
                return false;
        return true;
    }
};

TEST_F(LayoutEditsTest, CommitsCoalesceWithinTwoMinutes) {
    auto w = workspace(2);
    LayoutEdits::commit(*w, t0);
    ASSERT_EQ(w->snapshots().size(), 1);
    Snapshot* first = w->snapshots().first();
    EXPECT_EQ(first->reason(), Snapshot::Reason::manual);
    EXPECT_EQ(first->title(), std::optional<QString>(QStringLiteral("Layout edited")));
    EXPECT_EQ(first->createdAt(), t0);
    EXPECT_EQ(first->windows().size(), 2);
    EXPECT_EQ(w->updatedAt(), t0);
    const QUuid id = first->id();

    // Each commit moves the snapshot's date forward, so the limit counts from the last edit and
    // not from the first. The commit at 238 s is 119 s after the previous one and is still merged,
    // although the snapshot was begun 238 s earlier.
    LayoutEdits::commit(*w, t0.addSecs(119));
    LayoutEdits::commit(*w, t0.addSecs(238));
    ASSERT_EQ(w->snapshots().size(), 1);
    // The same object is rewritten in place, so its id and any pointer to it stay valid.
    EXPECT_EQ(first->id(), id);
    EXPECT_EQ(first->createdAt(), t0.addSecs(238));

    // Exactly 120 s later starts a new one.
    LayoutEdits::commit(*w, t0.addSecs(358));
    EXPECT_EQ(w->snapshots().size(), 2);

    // A clock set back counts as less than 120 s.
    LayoutEdits::commit(*w, t0);
    // The newest snapshot is dated 358 s ahead of this commit. The difference is negative, so it
    // is rewritten and its date goes back to the commit time.
    EXPECT_EQ(w->snapshots().size(), 2);
    EXPECT_EQ(w->snapshots().last()->createdAt(), t0);
}

TEST_F(LayoutEditsTest, CommitOnlyRewritesTheNewestLayoutEditedSnapshot) {
    struct Case {
        const char* name;
        Snapshot::Reason reason;
        std::optional<QString> title;
    };
    const QList<Case> cases{{"auto save", Snapshot::Reason::autoSave, QStringLiteral("Auto Save")},
                            {"other title", Snapshot::Reason::manual, QStringLiteral("Before trip")},
                            {"no title", Snapshot::Reason::manual, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = workspace(1);
        LayoutEdits::commit(*w, t0);
        // The added snapshot is 10 s old at the next commit and so within the time limit. Only its
        // title keeps it from being overwritten, and the older edit snapshot behind it is not
        // considered either.
        w->addSnapshot(new Snapshot(c.reason, {}, t0.addSecs(10), c.title));
        LayoutEdits::commit(*w, t0.addSecs(20));
        EXPECT_EQ(w->snapshots().size(), 3);
    }
    // Ties: the first of two snapshots with the newest date is the one considered.
    auto w = workspace(1);
    // Both carry the same date, and the first has another title. The commit looks at that one
    // alone and so adds a third snapshot, even though the second would have qualified.
    w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {}, t0, QStringLiteral("Other")));
    w->addSnapshot(new Snapshot(Snapshot::Reason::manual, {}, t0, QStringLiteral("Layout edited")));
    LayoutEdits::commit(*w, t0.addSecs(5));
    EXPECT_EQ(w->snapshots().size(), 3);
    // An updated snapshot keeps its reason and pictures.
    auto v = workspace(1);
    // The title decides whether a snapshot may be rewritten, not the reason: this one was made by
    // a rule and is updated all the same. It starts without windows and has one after the commit.
    auto* s = new Snapshot(Snapshot::Reason::rule, {}, t0, QStringLiteral("Layout edited"));
    s->setThumbnails({QByteArray("jpeg")});
    v->addSnapshot(s);
    LayoutEdits::commit(*v, t0.addSecs(5));
    ASSERT_EQ(v->snapshots().size(), 1);
    EXPECT_EQ(s->reason(), Snapshot::Reason::rule);
    EXPECT_EQ(s->thumbnails().size(), 1);
    EXPECT_EQ(s->windows().size(), 1);
}

TEST_F(LayoutEditsTest, RaiseReorderOnFourEntries) {
    auto w = workspace(4);
    LayoutEdits::raise({2}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("CABD"));
    EXPECT_EQ(orders(*w), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_TRUE(allPlaced(*w));

    w = workspace(4);
    // Raised windows keep their order among themselves, whatever the order of the list: B was in
    // front of D and stays there, although 3 is named before 1.
    LayoutEdits::raise({3, 1}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("BDAC"));

    // Repeated and invalid positions: raised once, no gap.
    w = workspace(4);
    LayoutEdits::raise({3, 3, -1, 9}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("DABC"));
    EXPECT_EQ(orders(*w), (QList<qint64>{0, 1, 2, 3}));

    w = workspace(4);
    // Raising nothing is still an edit: the order stays, but the entries are marked as placed and
    // a snapshot is taken.
    LayoutEdits::raise({}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("ABCD"));
    EXPECT_TRUE(allPlaced(*w));
    EXPECT_EQ(w->snapshots().size(), 1);

    w = workspace(4);
    // Rows not mentioned follow the listed ones in their old order, here B and D after C and A.
    LayoutEdits::reorder({{2}, {0}}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("CABD"));
    EXPECT_TRUE(allPlaced(*w));
    // A position listed twice ends with the later index.
    w = workspace(4);
    LayoutEdits::reorder({{2}, {0}, {2}}, *w, t0);
    QList<qint64> byTitle;
    for (const WindowEntry* e : w->windows())
        byTitle.append(e->order());
    // The plain list keeps insertion order, so these are the orders of A, B, C and D. C gets 0
    // first and then 2, A gets 1, and the unlisted B and D continue with 3 and 4. Order 0 stays
    // unused, so callers should pass each position once.
    EXPECT_EQ(byTitle, (QList<qint64>{1, 3, 2, 4}));
}

TEST_F(LayoutEditsTest, AddAppShiftsOrdersAndAddsAProfileOnlyWhenMissing) {
    auto w = workspace(2, {QStringLiteral("org.a"), QStringLiteral("org.b")});
    w->addLaunchProfile(new LaunchProfile(QStringLiteral("org.a"), QStringLiteral("A"), 0));
    // The order 4 leaves a gap on purpose: it separates "highest order plus one" from "number of
    // profiles" when the next profile is added.
    w->addLaunchProfile(new LaunchProfile(QStringLiteral("org.b"), QStringLiteral("B"), 4));
    const DisplayRef display{QStringLiteral("UUID-1"), QStringLiteral("Left"), 1920, 1080};
    LayoutEdits::addApp(QStringLiteral("org.a"), QStringLiteral("A"), display, *w, t0);
    EXPECT_EQ(w->launchProfiles().size(), 2);
    // The new window goes in front with order 0 and the existing ones move back by one. It has no
    // title, which is why the titles below still read "AB" while there are three orders.
    const WindowEntry* added = w->windowsInOrder().first();
    EXPECT_EQ(added->order(), 0);
    EXPECT_EQ(added->title(), QString());
    EXPECT_EQ(added->frame(), (UnitRect{0.25, 0.125, 0.5, 0.75}));
    EXPECT_EQ(added->display(), display);
    EXPECT_TRUE(added->placedHere());
    EXPECT_EQ(titles(*w), QStringLiteral("AB"));
    EXPECT_EQ(orders(*w), (QList<qint64>{0, 1, 2}));

    LayoutEdits::addApp(QStringLiteral("org.c"), QStringLiteral("C"), display, *w, t0.addSecs(1));
    ASSERT_EQ(w->launchProfiles().size(), 3);
    // The highest existing order is 4, so the new profile gets 5. Counting the profiles would have
    // given 2. A workspace without profiles starts at 0.
    EXPECT_EQ(w->launchProfiles().last()->order(), 5);
    EXPECT_EQ(w->launchProfiles().last()->urls(), QStringList());
    // Both edits in one snapshot.
    EXPECT_EQ(w->snapshots().size(), 1);

    auto empty = workspace(0);
    LayoutEdits::addApp(QStringLiteral("org.c"), QStringLiteral("C"), display, *empty, t0);
    EXPECT_EQ(empty->launchProfiles().first()->order(), 0);
}

TEST_F(LayoutEditsTest, RemoveAppDeletesOnceAndDropsProfilesLeftWithoutWindows) {
    auto w = workspace(4, {QStringLiteral("org.a"), QStringLiteral("org.b"), QStringLiteral("org.b"),
                           QStringLiteral("org.c")});
    for (const char* b : {"org.a", "org.b", "org.c", "org.d"})
        w->addLaunchProfile(new LaunchProfile(QString::fromLatin1(b), QString::fromLatin1(b), 0));
    // Position 0 twice: deleted once, no gap.
    LayoutEdits::removeApp({0, 1, 0, 7}, *w, t0);
    EXPECT_EQ(titles(*w), QStringLiteral("CD"));
    EXPECT_EQ(orders(*w), (QList<qint64>{0, 1}));
    QStringList profiles;
    for (const LaunchProfile* p : w->launchProfiles())
        profiles.append(p->bundleID());
    // org.a lost its only window; org.b keeps one; org.d had none removed.
    EXPECT_EQ(profiles, (QStringList{"org.b", "org.c", "org.d"}));
    EXPECT_EQ(w->snapshots().size(), 1);
    // The snapshot is taken after the removal, so it holds C and D only.
    EXPECT_EQ(w->snapshots().first()->windows().size(), 2);
}

TEST(LayoutRowAlgebra, MergeRaiseMoveAndNewPositions) {
    // Only the places held by the named rows are refilled. Rows 2 and 5 sit at indices 1 and 3,
    // which receive 5 and 2 in turn, while 0 and 3 stay where they are. This lets one display's
    // rows change without disturbing those of other displays.
    EXPECT_EQ(LayoutEdits::mergeRows({{5}, {2}}, {{0}, {2}, {3}, {5}}), (Rows{{0}, {5}, {3}, {2}}));
    EXPECT_EQ(LayoutEdits::mergeRows({{5}}, {}), Rows{});
    // A new row not among all rows is left out.
    EXPECT_EQ(LayoutEdits::mergeRows({{9}, {2}, {0}}, {{0}, {1}, {2}}), (Rows{{2}, {1}, {0}}));

    const Rows before{{1}, {2}, {3}};  // a, b, c
    EXPECT_EQ(LayoutEdits::rowsToRaise(before, {{1}, {2}, {3}}), Rows{});
    // Raising puts rows in front and leaves the rest in their old order, so only the leading rows
    // up to a tail that is already in order have to be raised. For 3, 1, 2 the tail 1, 2 is in
    // order and 3 is enough; for 1, 3, 2 only the 2 can stay.
    EXPECT_EQ(LayoutEdits::rowsToRaise(before, {{3}, {1}, {2}}), Rows{{3}});
    EXPECT_EQ(LayoutEdits::rowsToRaise(before, {{2}, {1}, {3}}), Rows{{2}});
    EXPECT_EQ(LayoutEdits::rowsToRaise(before, {{1}, {3}, {2}}), (Rows{{1}, {3}}));
    // Row 9 was not there before, so it has no old place to keep and is raised together with the
    // row in front of it.
    EXPECT_EQ(LayoutEdits::rowsToRaise(before, {{1}, {9}}), (Rows{{1}, {9}}));

    const Rows three{{0}, {1}, {2}};
    EXPECT_EQ(LayoutEdits::moveRow({7}, three, 10), (Rows{{0}, {1}, {2}, {7}}));
    EXPECT_EQ(LayoutEdits::moveRow({7}, three, -1), (Rows{{7}, {0}, {1}, {2}}));
    // The row is taken out first and the index applies to what is left: without 0 the list is 1,
    // 2, and index 2 is its end. Indices outside the list are limited to its ends.
    EXPECT_EQ(LayoutEdits::moveRow({0}, three, 2), (Rows{{1}, {2}, {0}}));

    // Positions are counted through all rows laid end to end: 0, 5, 6, 2 become 0, 1, 2, 3. So 5
    // is now at 1, and a row such as 9 that is not in the list gives no position.
    EXPECT_EQ(LayoutEdits::newPositions({{5}}, {{0}, {5, 6}, {2}}), QList<int>{1});
    EXPECT_EQ(LayoutEdits::newPositions({{5, 6}, {9}, {2}}, {{0}, {5, 6}, {2}}), (QList<int>{1, 2, 3}));
}

} // namespace
} // namespace zenspan
