#pragma once

#include <QList>
#include <QString>

namespace zenspan {

class ModelContext;
class Workspace;

// What the sidebar lists and how it reorders, apart from drawing it.
namespace SidebarLogic {

// The search text with spaces, tabs and other space separators trimmed from both ends (line
// breaks stay).
QString trimmedSearch(const QString& searchText);
// Whether a workspace matches a trimmed, non-empty search: its name contains the text, or one
// of its application names does (case-insensitive, anywhere in the name).
bool matches(const Workspace& workspace, const QString& trimmedText);
// The workspaces (in the given order) that the search text lists: all of them when the trimmed
// text is empty.
QList<Workspace*> filtered(const QList<Workspace*>& workspaces, const QString& searchText);

// Rows move only while the list shows every workspace: the search text is exactly empty.
inline bool canReorder(const QString& searchText) { return searchText.isEmpty(); }

// `workspaces` (stable-)sorted by sortIndex, with the rows at `sources` moved before the row
// that stood at `destination` (0…count; count moves them to the end), keeping their order.
QList<Workspace*> moved(const QList<Workspace*>& workspaces, const QList<int>& sources, int destination);
// The list's move action: moves the rows, gives every workspace its new position as sortIndex
// (only those whose position changed are written) and saves the store; a failed save leaves the
// change pending for the next save. Returns whether anything was saved without error.
bool reorder(const QList<Workspace*>& workspaces, const QList<int>& sources, int destination,
             ModelContext& context);

// The trailing part of a row: the spinner while the workspace is busy, else its hot key when it
// has one, else nothing.
enum class Trailing { none, spinner, hotkey };
Trailing trailing(bool busyHere, bool hasHotkey);

} // namespace SidebarLogic

} // namespace zenspan
