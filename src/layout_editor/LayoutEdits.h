#pragma once

#include "model/LaunchProfile.h"
#include "model/WindowEntry.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace zenspan {

struct DisplayRef;
class Workspace;

// The edits of a workspace's saved layout. Saved windows are addressed by position: the index
// in the workspace's entries sorted by order (stable; order 0 is the frontmost window). A row
// is the list of positions drawn as one tile or list row (one window, or the windows of one
// native tab group). Positions outside the list are skipped. Every edit ends with commit();
// none saves the context or touches a live window.
namespace LayoutEdits {

using Row = QList<int>;
using Rows = QList<Row>;

// The workspace's entries sorted by order, stable.
QList<WindowEntry*> sortedEntries(const Workspace& workspace);

// Sets updatedAt and records the edit in the timeline: the newest snapshot is rewritten when
// it is a "Layout edited" snapshot less than 120 s old (a negative age counts), else a new
// manual snapshot is appended.
void commit(Workspace& workspace, const QDateTime& now);

// Moves the entries at `positions` to the front, keeping their current order among
// themselves; every entry is renumbered and marked placed here. A position listed twice
// counts once.
void raise(const QList<int>& positions, Workspace& workspace, const QDateTime& now);

// Renumbers every entry so that the rows come first, in sequence, then the positions no row
// mentions. A position listed twice ends with the later index.
void reorder(const Rows& rows, Workspace& workspace, const QDateTime& now);

// Adds a new frontmost window of the application on `display` (centred, half wide, three
// quarters high) and a launch profile when the workspace has none for it.
void addApp(const QString& bundleID, const QString& appName, const DisplayRef& display, Workspace& workspace,
            const QDateTime& now);

// What a removal took away: each entry with the position it had, and the launch profiles
// deleted with them.
struct Removal {
    QList<QPair<int, WindowEntry::Fields>> entries;
    QList<LaunchProfile::Fields> profiles;
    bool isEmpty() const { return entries.isEmpty(); }
};

// Deletes the entries at `positions` (each once), renumbers the rest and deletes the launch
// profiles of applications left without a window. Returns what it deleted.
Removal removeApp(const QList<int>& positions, Workspace& workspace, const QDateTime& now);
// Puts what a removal deleted back: each entry at its former position (or last, when fewer
// are left), and each launch profile whose application has none now.
void restore(const Removal& removal, Workspace& workspace, const QDateTime& now);

// `all` with the rows that also occur in `newRows` refilled in newRows' sequence.
Rows mergeRows(const Rows& newRows, const Rows& all);
// The leading rows of `after` that must be raised for the live windows to take its order.
Rows rowsToRaise(const Rows& before, const Rows& after);
// `rows` with `row` taken out and inserted again at `index` (clamped).
Rows moveRow(const Row& row, const Rows& rows, int index);
// For each position of `rows`, its index in the concatenation of `all` (first occurrence);
// positions not found are skipped.
QList<int> newPositions(const Rows& rows, const Rows& all);

// The title of the snapshot an edit records.
QString editedTitle();

} // namespace LayoutEdits
} // namespace zenspan
