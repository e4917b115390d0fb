#include "automation/AutomationDecision.h"

#include "support/TextRules.h"

#include <algorithm>

namespace zenspan {

bool sameDisplay(const DisplayRef& a, const DisplayRef& b) {
    if (a.uuid && b.uuid && text::equal(*a.uuid, *b.uuid))
        return true;
    return text::equal(a.name, b.name) && a.width == b.width && a.height == b.height;
}

bool triggerMatches(const AutomationRule::Trigger& trigger, const AutomationEvent& event) {
    using T = AutomationRule::Trigger;
    using E = AutomationEvent;
    if (const auto* t = trigger.get<T::DisplayConnected>()) {
        const auto* e = event.get<E::DisplayConnected>();
        return e && sameDisplay(t->display, e->display);
    }
    if (const auto* t = trigger.get<T::DisplayDisconnected>()) {
        const auto* e = event.get<E::DisplayDisconnected>();
        return e && sameDisplay(t->display, e->display);
    }
    if (const auto* t = trigger.get<T::Schedule>()) {
        const auto* e = event.get<E::Minute>();
        return e && t->minuteOfDay == e->minuteOfDay && !t->weekdays.empty() && t->weekdays.count(e->weekday) > 0;
    }
    if (const auto* t = trigger.get<T::WifiNetwork>()) {
        const auto* e = event.get<E::WifiJoined>();
        return e && text::equal(t->ssid, e->ssid);
    }
    if (const auto* t = trigger.get<T::AppLaunched>()) {
        const auto* e = event.get<E::AppLaunched>();
        return e && text::equal(t->bundleID, e->bundleID);
    }
    return false;
}

std::optional<AutomationDecision> AutomationDecision::decide(const AutomationEvent& event,
                                                             const QList<RuleSnapshot>& rules,
                                                             const std::optional<QUuid>& activeWorkspaceID,
                                                             bool enabled, bool busy) {
    if (!enabled || busy)
        return std::nullopt;
    QList<const RuleSnapshot*> matching;
    for (const RuleSnapshot& rule : rules) {
        if (rule.isEnabled && triggerMatches(rule.trigger, event))
            matching.append(&rule);
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const RuleSnapshot* a, const RuleSnapshot* b) { return a->sortIndex < b->sortIndex; });
    using Action = AutomationRule::Action;
    for (const RuleSnapshot* rule : matching) {
        std::optional<QString> shortcut = rule->shortcut;
        if (shortcut && shortcut->isEmpty())
            shortcut.reset();
        switch (rule->action) {
        case Action::activateWorkspace:
            if (!activeWorkspaceID || *activeWorkspaceID != rule->workspaceID)
                return AutomationDecision{rule->workspaceID, Action::activateWorkspace, shortcut};
            if (shortcut)
                return AutomationDecision{rule->workspaceID, Action::runShortcut, shortcut};
            break;
        case Action::rearrangeForBuiltInDisplay:
            if (activeWorkspaceID)
                return AutomationDecision{*activeWorkspaceID, Action::rearrangeForBuiltInDisplay, shortcut};
            break;
        case Action::runShortcut:
            if (shortcut)
                return AutomationDecision{rule->workspaceID, Action::runShortcut, shortcut};
            break;
        }
    }
    return std::nullopt;
}

} // namespace zenspan
