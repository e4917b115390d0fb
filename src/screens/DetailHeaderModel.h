#pragma once

#include "widgets/HoverButtonStyle.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace zenspan {

class AppState;
class AppVolumeService;
class ModelContext;
class Workspace;

// What the detail header shows and does, apart from drawing it.
namespace DetailHeaderModel {

enum class ActionKind { turnOff, turnOn, switchTo };

// The header's action button.
struct Action {
    ActionKind kind = ActionKind::turnOn;
    QString title;
    HoverButtonStyle::Look look = HoverButtonStyle::Look::prominent;
    QString help;
    bool enabled = true;

    friend bool operator==(const Action&, const Action&) = default;
};

// "Turn Off" on the active workspace; "Turn On" when no workspace is active; "Switch" when
// another one is. Disabled while any workspace is busy.
Action action(bool isActive, bool anyWorkspaceActive, bool controllerBusy);

// "Apps only" without saved windows, else "N window(s) on M display(s)".
QString countPart(int windowCount, int displayCount);
// "[Active now · ]<count part> · updated <relative date>".
QString subtitle(bool isActive, int windowCount, int displayCount, const QDateTime& updatedAt,
                 const QDateTime& now);
// The delete confirmation's title: "Delete “name”?".
QString deleteTitle(const QString& name);

// Deletes the workspace as the confirmed "Delete Workspace" does: calls `onDelete` (the main
// window moves its selection away), clears the active workspace when it is this one, and one
// turn of the event loop later deletes the workspace and saves. The others keep their sortIndex
// (the gap stays); only two that share one are set apart. When by then the workspace or the
// context is gone, or the workspace has been deleted meanwhile, that later step does nothing.
// A failed fetch skips setting them apart;
// a failed save leaves the deletion pending for the next save. Deleting the active workspace
// also returns every application to full volume through `volumes` (when given), as Turn Off
// does: its volumes would otherwise stay applied with no workspace active.
void deleteWorkspace(Workspace& workspace, AppState& appState, ModelContext& context,
                     const std::function<void()>& onDelete, AppVolumeService* volumes = nullptr);

} // namespace DetailHeaderModel

} // namespace zenspan
