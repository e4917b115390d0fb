/*
 * Decides which stored hot key gets which action. make() goes through the claims in order of
 * precedence, the capture hot key and then the workspaces from inSidebarOrder(), and each claim
 * ends up as a binding or as a conflict with its reason. It registers nothing, so refusals by the
 * desktop are not known here.
 */
#include "automation/HotkeyPlan.h"

#include "model/Workspace.h"

#include <algorithm>

namespace zenspan {

// Translates bit by bit instead of copying the raw value, so a modifier outside these four cannot
// spoil the exact comparison in isSystemShortcut().
quint32 HotkeyPlan::systemModifiers(Hotkey::Modifiers modifiers) {
    quint32 mask = 0;
    if (modifiers.contains(Hotkey::Modifiers::command))
        mask |= SystemShortcut::command;
    if (modifiers.contains(Hotkey::Modifiers::shift))
        mask |= SystemShortcut::shift;
    if (modifiers.contains(Hotkey::Modifiers::option))
        mask |= SystemShortcut::option;
    if (modifiers.contains(Hotkey::Modifiers::control))
        mask |= SystemShortcut::control;
    return mask;
}

bool HotkeyPlan::isSystemShortcut(const Hotkey& hotkey, const QSet<SystemShortcut>& shortcuts) {
    return shortcuts.contains(SystemShortcut{hotkey.keyCode, systemModifiers(hotkey.modifiers)});
}

// Null entries are dropped, so callers can dereference every result.
QList<Workspace*> HotkeyPlan::inSidebarOrder(const QList<Workspace*>& workspaces) {
    QList<Workspace*> sorted;
    sorted.reserve(workspaces.size());
    for (Workspace* w : workspaces) {
        if (w)
            sorted.append(w);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    return sorted;
}

HotkeyPlan HotkeyPlan::make(const QList<Workspace*>& workspaces, const std::optional<Hotkey>& captureHotkey,
                            const QSet<SystemShortcut>& systemShortcuts) {
    HotkeyPlan plan;
    if (captureHotkey) {
        // A reserved capture hot key is not bound, so a workspace with the same keys is reported
        // as reserved too, not as a duplicate.
        if (isSystemShortcut(*captureHotkey, systemShortcuts))
            plan.conflicts.append({*captureHotkey, HotkeyAction::capture(), HotkeyConflict::ReservedByDesktop{}});
        else
            plan.bindings.insert(*captureHotkey, HotkeyAction::capture());
    }
    for (Workspace* w : inSidebarOrder(workspaces)) {
        const std::optional<Hotkey> hotkey = w->hotkey();
        if (!hotkey)
            continue;
        const HotkeyAction action = HotkeyAction::switchTo(w->id());
        if (isSystemShortcut(*hotkey, systemShortcuts)) {
            plan.conflicts.append({*hotkey, action, HotkeyConflict::ReservedByDesktop{}});
            continue;
        }
        // Looked up before inserting, since insert() would overwrite the earlier owner. If
        // workspaces A, B and C share a hot key in that order, A is bound, and B and C each get a
        // Duplicate that names A.
        const auto bound = plan.bindings.constFind(*hotkey);
        if (bound != plan.bindings.constEnd()) {
            plan.conflicts.append({*hotkey, action, HotkeyConflict::Duplicate{*bound}});
            continue;
        }
        plan.bindings.insert(*hotkey, action);
    }
    return plan;
}

QStringList HotkeyPlan::workspacesSharingHotkey(const Workspace& workspace, const QList<Workspace*>& all) {
    const std::optional<Hotkey> hotkey = workspace.hotkey();
    if (!hotkey)
        return {};
    QStringList names;
    for (Workspace* other : inSidebarOrder(all)) {
        // The workspace is recognised by id, not by pointer.
        if (other->id() == workspace.id())
            continue;
        if (other->hotkey() == hotkey)
            names.append(other->name());
    }
    return names;
}

} // namespace zenspan
