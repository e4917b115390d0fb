#pragma once

#include "capture/SystemShortcut.h"
#include "model/Hotkey.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <variant>

namespace zenspan {

class Workspace;

// What a hot key does: switch to a workspace (its id) or ask for the capture sheet.
class HotkeyAction {
public:
    // Capture (what containers default to).
    HotkeyAction() = default;
    static HotkeyAction capture() { return HotkeyAction(); }
    static HotkeyAction switchTo(const QUuid& id) { return HotkeyAction(id); }

    bool isCapture() const { return m_id.isNull(); }
    // The workspace of a switch; null for capture.
    const QUuid& workspaceID() const { return m_id; }

    friend bool operator==(const HotkeyAction&, const HotkeyAction&) = default;

private:
    explicit HotkeyAction(const QUuid& id) : m_id(id) {}
    QUuid m_id;
};

inline size_t qHash(const HotkeyAction& a, size_t seed = 0) noexcept { return qHash(a.workspaceID(), seed); }

// One stored hot key that is not in force, and why.
struct HotkeyConflict {
    struct Duplicate {
        HotkeyAction owner; // holds the same hot key, earlier in the plan's order
        friend bool operator==(const Duplicate&, const Duplicate&) = default;
    };
    struct TakenBySystemOrAnotherApp {
        friend bool operator==(const TakenBySystemOrAnotherApp&, const TakenBySystemOrAnotherApp&) = default;
    };
    struct ReservedByDesktop {
        friend bool operator==(const ReservedByDesktop&, const ReservedByDesktop&) = default;
    };
    using Reason = std::variant<Duplicate, TakenBySystemOrAnotherApp, ReservedByDesktop>;

    Hotkey hotkey;
    HotkeyAction action;
    Reason reason;

    friend bool operator==(const HotkeyConflict&, const HotkeyConflict&) = default;
};

// The bindings from hot keys to actions, with the stored hot keys that cannot be in force.
struct HotkeyPlan {
    QHash<Hotkey, HotkeyAction> bindings;
    QList<HotkeyConflict> conflicts; // the capture hot key's first, then in sidebar order

    friend bool operator==(const HotkeyPlan&, const HotkeyPlan&) = default;

    // The plan for the stored hot keys. Pure: reads each workspace's sortIndex, id and hot-key
    // fields. The capture hot key wins over every workspace, a workspace higher in the sidebar
    // over a lower one; a desktop shortcut is reported before a duplicate. A workspace whose
    // stored hot key is incomplete or out of range counts as having none.
    static HotkeyPlan make(const QList<Workspace*>& workspaces, const std::optional<Hotkey>& captureHotkey,
                           const QSet<SystemShortcut>& systemShortcuts);
    // The hot key equals a shortcut of the set (same key code, exactly the same modifiers).
    static bool isSystemShortcut(const Hotkey& hotkey, const QSet<SystemShortcut>& shortcuts);
    // The system modifier mask of a hot key's modifiers (only the four modifier bits).
    static quint32 systemModifiers(Hotkey::Modifiers modifiers);
    // The names of the other workspaces with the same hot key, in sidebar order.
    static QStringList workspacesSharingHotkey(const Workspace& workspace, const QList<Workspace*>& all);
    // Sidebar order: ascending sortIndex, stable.
    static QList<Workspace*> inSidebarOrder(const QList<Workspace*>& workspaces);
};

} // namespace zenspan
