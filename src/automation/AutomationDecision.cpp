/*
 * Picks at most one action for an event. An event and a trigger match only when they are of the
 * same kind; texts are compared in canonical form, schedules by weekday and minute. decide()
 * canonicalizes the event once, gathers the enabled rules that match, orders them by workspace and
 * walks them until one has something to do in the current state. Nothing is kept between calls, so
 * the outcome depends on the arguments alone.
 */
#include "automation/AutomationDecision.h"

#include "support/TextRules.h"

#include <algorithm>

namespace zenspan {

namespace {

// The event with its texts in canonical form: compared with every rule, each text is normalized
// once, not once per rule.
AutomationEvent canonicalEvent(const AutomationEvent& event) {
    using E = AutomationEvent;
    auto display = [](DisplayRef d) {
        if (d.uuid)
            d.uuid = text::canonical(*d.uuid);
        d.name = text::canonical(d.name);
        return d;
    };
    if (const auto* e = event.get<E::DisplayConnected>())
        return E::displayConnected(display(e->display));
    if (const auto* e = event.get<E::DisplayDisconnected>())
        return E::displayDisconnected(display(e->display));
    if (const auto* e = event.get<E::AppLaunched>())
        return E::appLaunched(text::canonical(e->bundleID));
    if (const auto* e = event.get<E::WifiJoined>())
        return E::wifiJoined(text::canonical(e->ssid));
    return event;
}

// sameDisplay() with b's texts in canonical form.
bool sameDisplayCanonical(const DisplayRef& a, const DisplayRef& b) {
    // Equal UUIDs settle it, but different ones do not rule a match out: name and exact size can
    // still agree. Only b has to be canonical; a comes straight from the rule's trigger.
    if (a.uuid && b.uuid && text::equalToCanonical(*a.uuid, *b.uuid))
        return true;
    return a.width == b.width && a.height == b.height && text::equalToCanonical(a.name, b.name);
}

// triggerMatches() for an event from canonicalEvent().
bool matchesCanonical(const AutomationRule::Trigger& trigger, const AutomationEvent& event) {
    using T = AutomationRule::Trigger;
    using E = AutomationEvent;
    if (const auto* t = trigger.get<T::DisplayConnected>()) {
        const auto* e = event.get<E::DisplayConnected>();
        return e && sameDisplayCanonical(t->display, e->display);
    }
    if (const auto* t = trigger.get<T::DisplayDisconnected>()) {
        const auto* e = event.get<E::DisplayDisconnected>();
        return e && sameDisplayCanonical(t->display, e->display);
    }
    // Weekday and minute must both fit: a trigger for minute 540 on weekday 2 fires at 9:00 on
    // Monday (9 * 60 = 540). An empty set of weekdays never fires, rather than standing for every
    // day.
    if (const auto* t = trigger.get<T::Schedule>()) {
        const auto* e = event.get<E::Minute>();
        return e && t->minuteOfDay == e->minuteOfDay && !t->weekdays.empty() && t->weekdays.count(e->weekday) > 0;
    }
    if (const auto* t = trigger.get<T::WifiNetwork>()) {
        const auto* e = event.get<E::WifiJoined>();
        return e && text::equalToCanonical(t->ssid, e->ssid);
    }
    if (const auto* t = trigger.get<T::AppLaunched>()) {
        const auto* e = event.get<E::AppLaunched>();
        return e && text::equalToCanonical(t->bundleID, e->bundleID);
    }
    return false;
}

} // namespace

bool sameDisplay(const DisplayRef& a, const DisplayRef& b) {
    if (a.uuid && b.uuid && text::equal(*a.uuid, *b.uuid))
        return true;
    return text::equal(a.name, b.name) && a.width == b.width && a.height == b.height;
}

bool triggerMatches(const AutomationRule::Trigger& trigger, const AutomationEvent& event) {
    return matchesCanonical(trigger, canonicalEvent(event));
}

std::optional<AutomationDecision> AutomationDecision::decide(const AutomationEvent& event,
                                                             const QList<RuleSnapshot>& rules,
                                                             const std::optional<QUuid>& activeWorkspaceID,
                                                             bool enabled, bool busy) {
    if (!enabled || busy)
        return std::nullopt;
    const AutomationEvent canonical = canonicalEvent(event);
    QList<const RuleSnapshot*> matching;
    for (const RuleSnapshot& rule : rules) {
        if (rule.isEnabled && matchesCanonical(rule.trigger, canonical))
            matching.append(&rule);
    }
    // Stable, so rules with the same sortIndex, such as those of one workspace, keep their order
    // in the list and the earlier one wins.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const RuleSnapshot* a, const RuleSnapshot* b) { return a->sortIndex < b->sortIndex; });
    using Action = AutomationRule::Action;
    for (const RuleSnapshot* rule : matching) {
        std::optional<QString> shortcut = rule->shortcut;
        // An empty name counts as no shortcut, so that the checks below need only ask whether
        // there is one.
        if (shortcut && shortcut->isEmpty())
            shortcut.reset();
        switch (rule->action) {
        // Switching to the workspace that is already active is pointless, so the rule is reduced
        // to its shortcut; without one it yields to the next match. With workspace A active, a
        // matching rule of A without a shortcut lets a later rule of B switch to B.
        case Action::activateWorkspace:
            if (!activeWorkspaceID || *activeWorkspaceID != rule->workspaceID)
                return AutomationDecision{rule->workspaceID, Action::activateWorkspace, shortcut};
            if (shortcut)
                return AutomationDecision{rule->workspaceID, Action::runShortcut, shortcut};
            break;
        // Aims at the active workspace, not at the rule's own. With none active there is nothing
        // to rearrange and the next rule is tried.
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
