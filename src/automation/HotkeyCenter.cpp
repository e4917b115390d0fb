/*
 * Keeps the current hot-key plan and mirrors it into the service. setPlan() only stores a plan;
 * apply() registers its bindings and turns refusals into conflicts. A press comes back through the
 * service's onTrigger to handle(), which looks up the action and passes it to onAction. The
 * suspend count gates registration when refusals change and on resume().
 */
#include "automation/HotkeyCenter.h"

#include "automation/HotkeyService.h"

#include <QPointer>
#include <algorithm>
#include <tuple>

namespace zenspan {

HotkeyCenter::HotkeyCenter(HotkeyService& service, QObject* parent) : QObject(parent), m_service(service) {
    QPointer<HotkeyCenter> self = this;
    m_service.onTrigger = [self](const Hotkey& hotkey) {
        if (self)
            self->handle(hotkey);
    };
    // While suspended nothing is registered, so the change can wait: the last resume() applies the
    // plan anyway.
    m_service.onRefusedChanged = [self] {
        if (self && self->m_suspendCount == 0)
            self->apply();
    };
}

// The service is held by reference and written to here, so it must outlive this object.
HotkeyCenter::~HotkeyCenter() {
    m_service.onTrigger = nullptr;
    m_service.onRefusedChanged = nullptr;
}

// Registers nothing itself; the caller follows with apply(), or leaves that to resume() while
// suspended.
void HotkeyCenter::setPlan(const HotkeyPlan& plan) {
    if (plan == m_plan)
        return;
    m_plan = plan;
    emit planChanged();
}

void HotkeyCenter::setConflicts(const QList<HotkeyConflict>& conflicts) {
    if (conflicts == m_conflicts)
        return;
    m_conflicts = conflicts;
    emit conflictsChanged();
}

void HotkeyCenter::apply() {
    const QList<Hotkey> bound = m_plan.bindings.keys();
    const QSet<Hotkey> refused = m_service.registerHotkeys(bound);
    // Starts afresh from the plan's own conflicts, so repeated calls do not pile up old refusals.
    QList<HotkeyConflict> conflicts = m_plan.conflicts;
    // In a fixed order, so that the same refusals give an equal list.
    QList<Hotkey> taken;
    for (const Hotkey& hotkey : refused) {
        if (m_plan.bindings.contains(hotkey))
            taken.append(hotkey);
    }
    std::sort(taken.begin(), taken.end(), [](const Hotkey& a, const Hotkey& b) {
        return std::tuple(a.keyCode, a.modifiers.rawValue(), a.keyLabel) <
               std::tuple(b.keyCode, b.modifiers.rawValue(), b.keyLabel);
    });
    for (const Hotkey& hotkey : std::as_const(taken))
        conflicts.append({hotkey, m_plan.bindings.value(hotkey), HotkeyConflict::TakenBySystemOrAnotherApp{}});
    setConflicts(conflicts);
}

std::optional<HotkeyConflict> HotkeyCenter::conflict(const HotkeyAction& action) const {
    for (const HotkeyConflict& c : m_conflicts) {
        if (c.action == action)
            return c;
    }
    return std::nullopt;
}

// A binding that `action` itself holds is passed over, so recording its present hot key again is
// no duplicate.
std::optional<HotkeyConflict> HotkeyCenter::takenFor(const Hotkey& hotkey, const HotkeyAction& action) {
    // The same physical keys with another label are the same hot key.
    for (auto it = m_plan.bindings.cbegin(); it != m_plan.bindings.cend(); ++it) {
        if (it.key().keyCode == hotkey.keyCode && it.key().modifiers == hotkey.modifiers && !(it.value() == action))
            return HotkeyConflict{hotkey, action, HotkeyConflict::Duplicate{it.value()}};
    }
    if (!m_service.canRegister(hotkey))
        return HotkeyConflict{hotkey, action, HotkeyConflict::TakenBySystemOrAnotherApp{}};
    return std::nullopt;
}

// With two recorders open the count is 2; closing one leaves 1, and the hot keys stay off until it
// reaches 0.
void HotkeyCenter::suspend() {
    ++m_suspendCount;
    emit suspendCountChanged();
    if (m_suspendCount == 1)
        m_service.unregisterAll();
}

void HotkeyCenter::resume() {
    // An unmatched resume() is ignored, which keeps the count from going negative.
    if (m_suspendCount < 1)
        return;
    --m_suspendCount;
    emit suspendCountChanged();
    if (m_suspendCount == 0)
        apply();
}

void HotkeyCenter::handle(const Hotkey& hotkey) {
    const auto bound = m_plan.bindings.constFind(hotkey);
    if (bound == m_plan.bindings.constEnd())
        return;
    // Copied out of the hash, because onAction may lead to a new plan that replaces the bindings.
    const HotkeyAction action = *bound;
    if (onAction)
        onAction(action);
}

} // namespace zenspan
