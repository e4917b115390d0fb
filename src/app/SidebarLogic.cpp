/*
 * Filters and reorders the sidebar's workspaces without touching widgets. Searching compares
 * canonical forms of both texts; reordering computes the new order first, then renumbers the
 * workspaces and saves only if the context has changes.
 */
#include "app/SidebarLogic.h"

#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "model/WorkspaceOrdering.h"
#include "support/TextRules.h"

#include <algorithm>

namespace zenspan::SidebarLogic {

QString trimmedSearch(const QString& searchText) { return text::trimmingWhitespaces(searchText); }

namespace {
// Only the haystack is made canonical here; the needle must be already, which matches() does once
// for all its comparisons.
bool contains(const QString& haystack, const QString& needle) {
    return text::canonical(haystack).contains(needle, Qt::CaseInsensitive);
}
} // namespace

bool matches(const Workspace& workspace, const QString& trimmedText) {
    const QString needle = text::canonical(trimmedText);
    if (contains(workspace.name(), needle))
        return true;
    const QStringList apps = workspace.appNames();
    return std::any_of(apps.begin(), apps.end(), [&](const QString& app) { return contains(app, needle); });
}

QList<Workspace*> filtered(const QList<Workspace*>& workspaces, const QString& searchText) {
    const QString trimmed = trimmedSearch(searchText);
    if (trimmed.isEmpty())
        return workspaces;
    QList<Workspace*> kept;
    // Null entries are dropped here, but an empty search returns the list as it came.
    for (Workspace* w : workspaces) {
        if (w && matches(*w, trimmed))
            kept.append(w);
    }
    return kept;
}

// Entries must not be null, as the sort reads each one.
QList<Workspace*> moved(const QList<Workspace*>& workspaces, const QList<int>& sources, int destination) {
    QList<Workspace*> sorted = workspaces;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    QList<int> rows;
    for (int r : sources) {
        // Rows out of range and repeated rows are skipped.
        if (r >= 0 && r < sorted.size() && !rows.contains(r))
            rows.append(r);
    }
    std::sort(rows.begin(), rows.end());
    destination = std::clamp(destination, 0, int(sorted.size()));
    QList<Workspace*> moving;
    QList<Workspace*> rest;
    // Counts the rows that stay and stood before the destination, as moved rows leave gaps. With A
    // B C D, sources 0 and 2 and destination 3, only B counts: insertAt is 1 and the result is B A
    // C D.
    int insertAt = 0;
    for (int i = 0; i < sorted.size(); ++i) {
        if (rows.contains(i)) {
            moving.append(sorted[i]);
        } else {
            if (i < destination)
                ++insertAt;
            rest.append(sorted[i]);
        }
    }
    for (int i = 0; i < moving.size(); ++i)
        rest.insert(insertAt + i, moving[i]);
    return rest;
}

bool reorder(const QList<Workspace*>& workspaces, const QList<int>& sources, int destination,
             ModelContext& context) {
    const QList<Workspace*> order = moved(workspaces, sources, destination);
    WorkspaceOrdering::renumber(order);
    // There is no autosave: the new order is stored now, or it would be lost on quit.
    if (!context.hasChanges())
        return true;
    return context.save().ok();
}

// Busy wins over a hot key, so the two never share the row's end.
Trailing trailing(bool busyHere, bool hasHotkey) {
    if (busyHere)
        return Trailing::spinner;
    return hasHotkey ? Trailing::hotkey : Trailing::none;
}

} // namespace zenspan::SidebarLogic
