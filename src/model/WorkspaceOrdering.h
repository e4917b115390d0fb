#pragma once

#include <QList>
#include <QUuid>
#include <optional>

namespace zenspan {

class Workspace;

// Sidebar order of workspaces (by sortIndex). Neither operation saves the context.
namespace WorkspaceOrdering {

// The id to select after `deleted` goes: the workspace that moves into its place in sortIndex
// order, else the new last one; the first when `deleted` is not listed; none when nothing is
// left.
std::optional<QUuid> selectionAfterDeleting(const Workspace* deleted,
                                            const QList<Workspace*>& workspaces);

// Gives each workspace its position as sortIndex, writing only those that differ.
void renumber(const QList<Workspace*>& workspaces);

// What is left after a deletion keeps its sortIndex values, gaps included: only a workspace
// whose sortIndex equals (or, in the given order, falls below) the one before it is moved up
// to the next free number. Workspaces in `workspaces` are taken in sortIndex order, equal ones
// in their given order. Rewriting the others would make each one an edit of its own that other
// computers' edits of it then meet.
void separateCollisions(const QList<Workspace*>& workspaces);

} // namespace WorkspaceOrdering

} // namespace zenspan
