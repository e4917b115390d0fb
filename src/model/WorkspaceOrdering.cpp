/*
 * Works out which workspace to select after a deletion and repairs sortIndex values. The functions
 * that need sortIndex order sort a copy of the list, so the caller's list keeps its order while
 * index changes land on the shared workspaces.
 */
#include "model/WorkspaceOrdering.h"

#include "model/Workspace.h"

#include <algorithm>
#include <limits>

namespace zenspan::WorkspaceOrdering {

std::optional<QUuid> selectionAfterDeleting(const Workspace* deleted,
                                            const QList<Workspace*>& workspaces)
{
    QList<Workspace*> sorted = workspaces;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Workspace* a, const Workspace* b) {
        return a->sortIndex() < b->sortIndex();
    });
    const auto it = std::find_if(sorted.begin(), sorted.end(),
                                 [&](const Workspace* w) { return w->id() == deleted->id(); });
    if (it == sorted.end()) {
        if (sorted.isEmpty())
            return std::nullopt;
        return sorted.first()->id();
    }
    // Removing the entry shifts its successor into position i. With A, B, C, deleting B (i = 1)
    // selects C; deleting C (i = 2) is clamped to 1 and selects B.
    const qsizetype i = it - sorted.begin();
    const QUuid deletedID = deleted->id();
    sorted.removeIf([&](const Workspace* w) { return w->id() == deletedID; });
    if (sorted.isEmpty())
        return std::nullopt;
    return sorted.at(std::min(i, sorted.size() - 1))->id();
}

// Positions come from the list as passed, with no sorting: indexes 0, 5, 2 become 0, 1, 2 with a
// single write.
void renumber(const QList<Workspace*>& workspaces)
{
    for (qsizetype p = 0; p < workspaces.size(); ++p) {
        if (workspaces[p]->sortIndex() != p)
            workspaces[p]->setSortIndex(p);
    }
}

void separateCollisions(const QList<Workspace*>& workspaces)
{
    QList<Workspace*> sorted = workspaces;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Workspace* a, const Workspace* b) {
        return a->sortIndex() < b->sortIndex();
    });
    for (qsizetype p = 1; p < sorted.size(); ++p) {
        // Read after the previous step's write, so a raise carries on: 3, 3, 4, 9 becomes 3, 4, 5,
        // 9. At the largest qint64 nothing is raised, since adding one would overflow.
        const qint64 before = sorted[p - 1]->sortIndex();
        if (sorted[p]->sortIndex() <= before && before < std::numeric_limits<qint64>::max())
            sorted[p]->setSortIndex(before + 1);
    }
}

} // namespace zenspan::WorkspaceOrdering
