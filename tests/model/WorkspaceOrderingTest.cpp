/*
 * Checks how the sidebar list picks a new selection after a deletion and how it repairs sort
 * indices. Workspaces are built from bare index numbers, which also become their names. The
 * renumbering tests put a signal spy on the workspaces before the call, because a setter notifies
 * even for an equal value: a silent spy therefore proves that nothing was written.
 */
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zenspan;

namespace {

// The unique_ptrs own the workspaces and list holds plain pointers to them in the same order, so
// the pointers are good only while the Sidebar lives.
struct Sidebar {
    // Workspaces named by their sortIndex, listed in the given order.
    explicit Sidebar(std::initializer_list<qint64> indices) {
        for (qint64 i : indices) {
            owned.push_back(std::make_unique<Workspace>(QString::number(i), WorkspaceColor::blue,
                                                        "star", i, QDateTime::currentDateTimeUtc()));
            list.append(owned.back().get());
        }
    }
    // Gives null for an index that is not there; callers use the result at once, so they ask only
    // for indices they listed.
    Workspace* withIndex(qint64 i) const {
        for (Workspace* w : list)
            if (w->sortIndex() == i)
                return w;
        return nullptr;
    }
    std::vector<std::unique_ptr<Workspace>> owned;
    QList<Workspace*> list;
};

} // namespace

TEST(WorkspaceOrdering, SelectionAfterDeletingTakesTheNeighbourThatMovesUp)
{
    Sidebar one{0};
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(one.list[0], one.list), std::nullopt);

    Sidebar three{2, 0, 1};   // listed out of order: sorted by sortIndex first
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(three.withIndex(0), three.list),
              three.withIndex(1)->id());
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(three.withIndex(1), three.list),
              three.withIndex(2)->id());
    // The last one has nothing below it to move up, so the selection goes to the one above.
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(three.withIndex(2), three.list),
              three.withIndex(1)->id());

    // A workspace that is not in the list leads to the lowest sortIndex, here 0, although 2 is
    // listed first.
    Sidebar elsewhere{5};
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(elsewhere.list[0], three.list),
              three.withIndex(0)->id());
    EXPECT_EQ(WorkspaceOrdering::selectionAfterDeleting(elsewhere.list[0], {}), std::nullopt);
}

TEST(WorkspaceOrdering, RenumberWritesOnlyWhatDiffers)
{
    Sidebar inOrder{0, 1, 2};
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (Workspace* w : inOrder.list)
        spies.push_back(std::make_unique<QSignalSpy>(w, &PersistentModel::changed));
    WorkspaceOrdering::renumber(inOrder.list);
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);

    // The list position becomes the index: 0, 2, 1, 7 turns into 0, 1, 2, 3, and the first one is
    // already right.
    Sidebar moved{0, 2, 1, 7};
    QSignalSpy first(moved.list[0], &PersistentModel::changed);
    WorkspaceOrdering::renumber(moved.list);
    EXPECT_EQ(first.count(), 0);
    for (qsizetype p = 0; p < moved.list.size(); ++p)
        EXPECT_EQ(moved.list[p]->sortIndex(), p);
}

TEST(WorkspaceOrdering, SeparatingCollisionsKeepsGapsAndMovesOnlyWhatCollides)
{
    struct Case {
        std::initializer_list<qint64> given;
        QList<qint64> expected; // per given position
    };
    // In 0, 1, 1, 2 the second 1 becomes 2, which now collides with the old 2 and pushes it to 3.
    const Case cases[] = {
        {{0, 2, 5}, {0, 2, 5}},       // gaps stay
        {{3, 1, 1}, {3, 1, 2}},       // the later of two equal ones moves up
        {{0, 1, 1, 2}, {0, 1, 2, 3}}, // and pushes the next one only when it must
        {{}, {}},
    };
    for (const Case& c : cases) {
        Sidebar sidebar(c.given);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (Workspace* w : sidebar.list)
            spies.push_back(std::make_unique<QSignalSpy>(w, &PersistentModel::changed));
        WorkspaceOrdering::separateCollisions(sidebar.list);
        for (qsizetype i = 0; i < sidebar.list.size(); ++i) {
            EXPECT_EQ(sidebar.list[i]->sortIndex(), c.expected[i]);
            // A notification is expected exactly where the index differs from the given one.
            const bool moved = c.expected[i] != *(c.given.begin() + i);
            EXPECT_EQ(spies[size_t(i)]->count() > 0, moved) << i;
        }
    }
}
