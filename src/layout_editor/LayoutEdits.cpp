/*
 * Applies the layout editor's edits to a workspace and records the result in its snapshots.
 * Positions are indexes into sortedEntries() as it was before the edit, so that list is fetched
 * before orders change. The edits renumber the windows from 0 and then call commit(), which stamps
 * the workspace and adds or updates a snapshot. removeApp() hands back what restore() needs to
 * undo it. The functions on Rows at the end just compute lists and touch no workspace.
 */
#include "layout_editor/LayoutEdits.h"

#include "model/DisplayRef.h"
#include "model/LaunchProfile.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/WindowEntry.h"
#include "model/WindowLayout.h"
#include "model/Workspace.h"
#include "support/Localization.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zenspan::LayoutEdits {

namespace {

// Two minutes: an edit sooner than this after the newest edit snapshot updates it instead of
// adding another.
constexpr qint64 coalesceMilliseconds = 120'000;

// The valid positions of `positions` among `count` entries, each once, in first-seen order.
QList<int> validUnique(const QList<int>& positions, qsizetype count) {
    QList<int> out;
    QSet<int> seen;
    for (int p : positions) {
        if (p < 0 || p >= count || seen.contains(p))
            continue;
        seen.insert(p);
        out.append(p);
    }
    return out;
}

// Deletes a child from its context, or, for a workspace outside any context, takes it off the
// workspace and frees it.
void discard(WorkspaceChild* child) {
    if (ModelContext* context = child->modelContext()) {
        context->remove(child);
        return;
    }
    child->setWorkspace(nullptr);
    delete child;
}

} // namespace

// Also the mark by which commit() knows its own snapshots. As it is localized, a snapshot titled
// in another language doesn't match and a new one is started.
QString editedTitle() {
    return localized("Layout edited", "Timeline: an edit on the Layout diagram");
}

QList<WindowEntry*> sortedEntries(const Workspace& workspace) {
    return workspace.windowsInOrder();
}

// Reads the windows afresh, so callers must have finished changing orders and entries before they
// call it.
void commit(Workspace& workspace, const QDateTime& now) {
    const QList<WindowEntry*> entries = sortedEntries(workspace);
    workspace.setUpdatedAt(now);
    QList<WindowLayout> layouts;
    layouts.reserve(entries.size());
    for (const WindowEntry* e : entries)
        layouts.append(e->layout());

    Snapshot* newest = nullptr;
    for (Snapshot* s : workspace.snapshots()) {
        // Goes by date and doesn't rely on the order of the list.
        if (!newest || s->createdAt() > newest->createdAt())
            newest = s;
    }
    const QString title = editedTitle();
    // Just the newest snapshot can be updated, so one with another title in between ends the run.
    // With a matching title, 90 seconds update it and exactly 120 add a new one.
    if (newest && newest->title() && *newest->title() == title &&
        newest->createdAt().msecsTo(now) < coalesceMilliseconds) {
        newest->update(layouts, title, now);
        return;
    }
    workspace.addSnapshot(new Snapshot(Snapshot::Reason::manual, layouts, now, title));
}

void raise(const QList<int>& positions, Workspace& workspace, const QDateTime& now) {
    const QList<WindowEntry*> entries = sortedEntries(workspace);
    QList<int> raised = validUnique(positions, entries.size());
    // Sorting keeps the raised windows in their present order among themselves, whatever order
    // they were given in: positions 3 and 1 of four give 1, 3, 0, 2.
    std::sort(raised.begin(), raised.end());
    QList<WindowEntry*> sequence;
    sequence.reserve(entries.size());
    QSet<int> taken(raised.begin(), raised.end());
    for (int p : raised)
        sequence.append(entries[p]);
    for (int p = 0; p < entries.size(); ++p) {
        if (!taken.contains(p))
            sequence.append(entries[p]);
    }
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        sequence[i]->setOrder(i);
        // Set on all the windows, not just the raised ones, since each is renumbered.
        sequence[i]->setPlacedHere(true);
    }
    commit(workspace, now);
}

// Flattens the rows into one sequence and numbers the windows by it. Positions out of range are
// skipped, and windows not mentioned follow in their old order, so none is lost: rows {2} and {0}
// among four give 2, 0, 1, 3.
void reorder(const Rows& rows, Workspace& workspace, const QDateTime& now) {
    const QList<WindowEntry*> entries = sortedEntries(workspace);
    const qsizetype count = entries.size();
    QList<int> listed;
    QSet<int> mentioned;
    for (const Row& row : rows) {
        for (int p : row) {
            if (p >= 0 && p < count) {
                listed.append(p);
                mentioned.insert(p);
            }
        }
    }
    for (int p = 0; p < count; ++p) {
        if (!mentioned.contains(p))
            listed.append(p);
    }
    for (qsizetype i = 0; i < listed.size(); ++i) {
        entries[listed[i]]->setOrder(i);
        entries[listed[i]]->setPlacedHere(true);
    }
    commit(workspace, now);
}

void addApp(const QString& bundleID, const QString& appName, const DisplayRef& display, Workspace& workspace,
            const QDateTime& now) {
    // Frees order 0 for the new window, which goes in front of the others.
    for (WindowEntry* e : workspace.windows())
        e->setOrder(e->order() + 1);
    WindowEntry::Fields f;
    f.bundleID = bundleID;
    f.appName = appName;
    f.title = QString();
    f.order = 0;
    f.displayUUID = display.uuid;
    f.displayName = display.name;
    f.displayWidth = display.width;
    f.displayHeight = display.height;
    // Centered: half the width leaves 0.25 on either side, three quarters of the height leave
    // 0.125 above and below.
    f.unitX = 0.25;
    f.unitY = 0.125;
    f.unitWidth = 0.5;
    f.unitHeight = 0.75;
    f.placedHere = true;
    workspace.addWindow(new WindowEntry(f));

    workspace.appendLaunchProfile(bundleID, appName);
    commit(workspace, now);
}

Removal removeApp(const QList<int>& positions, Workspace& workspace, const QDateTime& now) {
    const QList<WindowEntry*> entries = sortedEntries(workspace);
    QList<int> valid = validUnique(positions, entries.size());
    // restore() inserts in this order and needs the positions rising.
    std::sort(valid.begin(), valid.end());
    Removal removal;
    QSet<QString> removedApps;
    QList<WindowEntry*> removed;
    for (int p : valid) {
        removed.append(entries[p]);
        removedApps.insert(entries[p]->bundleID());
        // Copied while the entry still exists, as discard() may free it further down.
        WindowEntry::Fields fields = entries[p]->fields();
        fields.syncID.reset();   // a new record when it comes back
        removal.entries.append({p, fields});
    }
    QList<WindowEntry*> remaining;
    QSet<QString> remainingApps;
    for (WindowEntry* e : entries) {
        if (!removed.contains(e)) {
            remaining.append(e);
            // An app with another window left keeps its launch profile; the profile goes with the
            // app's last window.
            remainingApps.insert(e->bundleID());
        }
    }
    for (WindowEntry* e : removed)
        discard(e);
    // Closes the gaps: after removing 1 from 0, 1, 2, the old 2 becomes 1.
    for (qsizetype i = 0; i < remaining.size(); ++i)
        remaining[i]->setOrder(i);

    // A copy, because discard() takes profiles off the workspace while the loop runs.
    const QList<LaunchProfile*> profiles = workspace.launchProfiles();
    for (LaunchProfile* p : profiles) {
        if (removedApps.contains(p->bundleID()) && !remainingApps.contains(p->bundleID())) {
            removal.profiles.append(p->fields());
            discard(p);
        }
    }
    commit(workspace, now);
    return removal;
}

void restore(const Removal& removal, Workspace& workspace, const QDateTime& now) {
    if (removal.isEmpty())
        return;
    // Fetched before entries are added, so the restored ones get in just by the insert below.
    QList<WindowEntry*> entries = sortedEntries(workspace);
    // In rising positions, so that each lands where it was among the ones put back before it.
    for (const auto& [position, fields] : removal.entries) {
        auto* entry = new WindowEntry(fields);
        workspace.addWindow(entry);
        // Removing 1 and 2 from A B C D leaves A D; B goes in at 1, then C at 2, which gives A B C
        // D again. The clamp covers a workspace that has become shorter since the removal.
        entries.insert(std::clamp<qsizetype>(position, 0, entries.size()), entry);
    }
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i]->setOrder(i);
    for (const LaunchProfile::Fields& fields : removal.profiles) {
        const QList<LaunchProfile*>& profiles = workspace.launchProfiles();
        const bool present = std::any_of(profiles.begin(), profiles.end(),
                                         [&](const LaunchProfile* p) { return p->bundleID() == fields.bundleID; });
        // The app may have been given a profile again since, and a second one must not be added.
        if (!present)
            workspace.addLaunchProfile(new LaunchProfile(fields));
    }
    commit(workspace, now);
}

// Puts a reordered part of the rows back into the places that part held, leaving the other rows
// where they are. With A B C D and the new order D B, the places of B and D are filled with D and
// B: A D C B. New rows that `all` lacks are ignored.
Rows mergeRows(const Rows& newRows, const Rows& all) {
    if (all.isEmpty())
        return {};
    Rows placed;
    for (const Row& r : newRows) {
        if (all.contains(r))
            placed.append(r);
    }
    Rows result;
    result.reserve(all.size());
    qsizetype next = 0;
    for (const Row& r : all) {
        // The second test matters when `all` holds the same row more often than the new rows do.
        if (placed.contains(r) && next < placed.size())
            result.append(placed[next++]);
        else
            result.append(r);
    }
    return result;
}

// Finds the rows to raise to turn one order into the other. Walking back from the end, rows whose
// old indexes keep falling are already in the right order and can stay; the rows ahead of them
// must be raised. From A B C D to C A B D, the tail A B D stays and C is raised.
Rows rowsToRaise(const Rows& before, const Rows& after) {
    QHash<Row, qsizetype> index;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!index.contains(before[i]))
            index.insert(before[i], i);
    }
    qsizetype tailStart = after.size();
    // Starts above any index, so the last row passes if it was there before.
    qsizetype nextIndex = std::numeric_limits<qsizetype>::max();
    for (qsizetype i = after.size() - 1; i >= 0; --i) {
        const auto it = index.constFind(after[i]);
        // A row that is new, or was at or after the one that now follows it, ends the tail.
        if (it == index.constEnd() || *it >= nextIndex)
            break;
        nextIndex = *it;
        tailStart = i;
    }
    return after.mid(0, tailStart);
}

Rows moveRow(const Row& row, const Rows& rows, int index) {
    Rows result;
    for (const Row& r : rows) {
        if (r != row)
            result.append(r);
    }
    // The index counts places with the row already taken out: moving A to 1 in A B C gives B A C.
    // Values out of range go to the nearest end.
    const qsizetype at = std::clamp<qsizetype>(index, 0, result.size());
    result.insert(at, row);
    return result;
}

// Translates old positions into new ones: `all` lists the old positions in their new order, and a
// position's place in that flattened list is its new number. With `all` as {2}, {0, 1}, the row
// {0, 1} becomes 1, 2. Positions not in `all` are left out.
QList<int> newPositions(const Rows& rows, const Rows& all) {
    QHash<int, int> first;
    int i = 0;
    for (const Row& r : all) {
        for (int p : r) {
            if (!first.contains(p))
                first.insert(p, i);
            ++i;
        }
    }
    QList<int> out;
    for (const Row& r : rows) {
        for (int p : r) {
            const auto it = first.constFind(p);
            if (it != first.constEnd())
                out.append(*it);
        }
    }
    return out;
}

} // namespace zenspan::LayoutEdits
