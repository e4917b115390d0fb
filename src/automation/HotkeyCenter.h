#pragma once

#include "automation/HotkeyPlan.h"

#include <QObject>
#include <functional>
#include <optional>

namespace zenspan {

class HotkeyService;

// The hot-key plan in force: registers its bindings through the service, publishes the
// conflicts the screens show (the plan's own, then the hot keys the desktop refused), routes a
// pressed hot key to its action, and lets a recorder switch every hot key off while it records.
// Main thread only.
class HotkeyCenter final : public QObject {
    Q_OBJECT
public:
    explicit HotkeyCenter(HotkeyService& service, QObject* parent = nullptr);
    ~HotkeyCenter() override;

    const HotkeyPlan& plan() const { return m_plan; }
    // An equal plan is kept without notifying.
    void setPlan(const HotkeyPlan& plan);
    const QList<HotkeyConflict>& conflicts() const { return m_conflicts; }
    void setConflicts(const QList<HotkeyConflict>& conflicts);
    int suspendCount() const { return m_suspendCount; }

    std::function<void(const HotkeyAction&)> onAction;

    // Registers the current plan and recomputes the conflicts.
    void apply();
    // The first conflict of this action, if any.
    std::optional<HotkeyConflict> conflict(const HotkeyAction& action) const;
    // Why `hotkey` cannot be given to `action`: another action of the plan has it, or the
    // desktop refuses it (tried now); none when it is free.
    std::optional<HotkeyConflict> takenFor(const Hotkey& hotkey, const HotkeyAction& action);
    // Suspensions nest: the first unregisters everything, the last registers the current plan.
    void suspend();
    void resume();

    // The trigger path (the service's onTrigger).
    void handle(const Hotkey& hotkey);

signals:
    void planChanged();
    void conflictsChanged();
    void suspendCountChanged();

private:
    HotkeyService& m_service;
    HotkeyPlan m_plan;
    QList<HotkeyConflict> m_conflicts;
    int m_suspendCount = 0;
};

} // namespace zenspan
