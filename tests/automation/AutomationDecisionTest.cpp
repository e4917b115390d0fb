/*
 * Feeds hand-made events and rule snapshots to the rule choice and checks which decision comes
 * back, or that none does. The last arguments of `decide` are the active workspace, whether
 * automation is on and whether it is busy, so each case can be set up in one call. One test goes
 * below `decide` and checks `triggerMatches` on its own; the others use a launch trigger that
 * fits, so that order, flags and actions alone settle the result. Values go in and a value comes
 * out: no clock, store or event loop is involved.
 */
#include "automation/AutomationDecision.h"

#include <gtest/gtest.h>

namespace zenspan {
namespace {

using Action = AutomationRule::Action;
using Trigger = AutomationRule::Trigger;

// The expected results tell the workspaces apart by these ids alone, so the two must stay
// different.
const QUuid A = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000a}"));
const QUuid B = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000b}"));

// Passing `std::nullopt` as the uuid gives a display that can be recognised by name and size only.
DisplayRef display(std::optional<QString> uuid, QString name, double w, double h) { return {std::move(uuid), std::move(name), w, h}; }

// The defaults give an enabled rule that activates its workspace and has no shortcut. A missing
// shortcut and an empty one are different inputs, and the tests below use both.
RuleSnapshot rule(QUuid ws, qint64 sortIndex, Trigger trigger, Action action = Action::activateWorkspace,
                  std::optional<QString> shortcut = std::nullopt, bool enabled = true) {
    // The fields are filled by position, and `enabled` comes before the shortcut here, the reverse
    // of the parameter order above.
    return RuleSnapshot{ws, sortIndex, std::move(trigger), action, enabled, std::move(shortcut)};
}

Trigger launched(const QString& id) { return Trigger(Trigger::AppLaunched{id}); }

TEST(AutomationDecision, OffOrBusyDecidesNothing) {
    const QList<RuleSnapshot> rules{rule(A, 0, launched(QStringLiteral("xterm")))};
    const auto event = AutomationEvent::appLaunched(QStringLiteral("xterm"));
    // The control case: this event and rule do decide when automation is on and idle, so each
    // empty result below comes from the one argument that was changed.
    EXPECT_TRUE(AutomationDecision::decide(event, rules, std::nullopt, true, false));
    EXPECT_FALSE(AutomationDecision::decide(event, rules, std::nullopt, false, false));
    EXPECT_FALSE(AutomationDecision::decide(event, rules, std::nullopt, true, true));
    // With no rules at all the answer is an empty optional, the same as for rules that do not
    // match.
    EXPECT_FALSE(AutomationDecision::decide(event, {}, std::nullopt, true, false));
}

TEST(AutomationDecision, WorkspaceOrderThenListOrderAndDisabledRulesIgnored) {
    const auto event = AutomationEvent::appLaunched(QStringLiteral("xterm"));
    // sortIndex 3 comes first in the list, but sortIndex 1 wins.
    QList<RuleSnapshot> rules{rule(A, 3, launched(QStringLiteral("xterm"))), rule(B, 1, launched(QStringLiteral("xterm")))};
    // The list is given unsorted on purpose: `decide` has to order by sortIndex itself and may not
    // rely on the caller for it.
    EXPECT_EQ(AutomationDecision::decide(event, rules, std::nullopt, true, false)->workspaceID, B);
    // Equal sortIndex: the earlier one in the list.
    rules = {rule(A, 1, launched(QStringLiteral("xterm"))), rule(B, 1, launched(QStringLiteral("xterm")))};
    // The ordering must be stable. With both at 1, an unstable sort could put B ahead of A.
    EXPECT_EQ(AutomationDecision::decide(event, rules, std::nullopt, true, false)->workspaceID, A);
    // A disabled rule is ignored; the next one wins.
    rules = {rule(A, 0, launched(QStringLiteral("xterm")), Action::activateWorkspace, std::nullopt, false),
             rule(B, 5, launched(QStringLiteral("xterm")))};
    // A would win with 0 against 5 if it were enabled, so this fails when disabled rules are
    // dropped only after the choice.
    EXPECT_EQ(AutomationDecision::decide(event, rules, std::nullopt, true, false)->workspaceID, B);
}

TEST(AutomationDecision, TriggerMatching) {
    // Minutes count from midnight, so 540 is 09:00. Weekday 1 is Sunday and 2 is Monday, which
    // makes 2 to 6 the working week.
    const Trigger nineOnWeekdays(Trigger::Schedule{540, {2, 3, 4, 5, 6}});
    // An empty set of days means no day, not every day.
    const Trigger neverScheduled(Trigger::Schedule{540, {}});
    const DisplayRef studio = display(QStringLiteral("U1"), QStringLiteral("Studio"), 2560, 1440);
    struct Case {
        const char* what;
        Trigger trigger;
        AutomationEvent event;
        bool matches;
    };
    // A display matches when the uuids are equal or, failing that, when name and size agree: "U2"
    // against "U1" still matches through "Studio" at 2560 by 1440, while a width of 2560.5 does
    // not. Text is compared by canonical equivalence, so "é" as one code point equals "e" followed
    // by a combining accent, but case still counts. In the uuid row with accents, names and sizes
    // differ, so only the uuid can give the match.
    const std::vector<Case> cases{
        {"schedule on its minute and day", nineOnWeekdays, AutomationEvent::minute(2, 540), true},
        {"schedule on another day", nineOnWeekdays, AutomationEvent::minute(1, 540), false},
        {"schedule on another minute", nineOnWeekdays, AutomationEvent::minute(2, 541), false},
        {"schedule with no days", neverScheduled, AutomationEvent::minute(2, 540), false},
        {"display without uuid, same name and size", Trigger(Trigger::DisplayConnected{display(std::nullopt, "Studio", 2560, 1440)}),
         AutomationEvent::displayConnected(studio), true},
        {"same uuid, other name", Trigger(Trigger::DisplayConnected{display(QStringLiteral("U1"), "Other", 1, 1)}),
         AutomationEvent::displayConnected(studio), true},
        {"other uuid, same name and size", Trigger(Trigger::DisplayConnected{display(QStringLiteral("U2"), "Studio", 2560, 1440)}),
         AutomationEvent::displayConnected(studio), true},
        {"same name, width off by 0.5", Trigger(Trigger::DisplayConnected{display(std::nullopt, "Studio", 2560.5, 1440)}),
         AutomationEvent::displayConnected(studio), false},
        {"connect trigger, disconnect event", Trigger(Trigger::DisplayConnected{studio}),
         AutomationEvent::displayDisconnected(studio), false},
        {"disconnect trigger, connect event", Trigger(Trigger::DisplayDisconnected{studio}),
         AutomationEvent::displayConnected(studio), false},
        {"wifi case matters", Trigger(Trigger::WifiNetwork{QStringLiteral("Office")}),
         AutomationEvent::wifiJoined(QStringLiteral("office")), false},
        {"wifi canonically equal", Trigger(Trigger::WifiNetwork{QStringLiteral("Caf\u00e9")}),
         AutomationEvent::wifiJoined(QStringLiteral("Cafe\u0301")), true},
        {"wifi decomposed in the rule", Trigger(Trigger::WifiNetwork{QStringLiteral("Cafe\u0301")}),
         AutomationEvent::wifiJoined(QStringLiteral("Caf\u00e9")), true},
        {"launch canonically equal", launched(QStringLiteral("org.caf\u00e9")), AutomationEvent::appLaunched(QStringLiteral("org.cafe\u0301")), true},
        {"display name canonically equal", Trigger(Trigger::DisplayConnected{display(std::nullopt, "Caf\u00e9", 2560, 1440)}),
         AutomationEvent::displayConnected(display(QStringLiteral("U1"), QStringLiteral("Cafe\u0301"), 2560, 1440)), true},
        {"display uuid canonically equal", Trigger(Trigger::DisplayDisconnected{display(QStringLiteral("Cafe\u0301"), "A", 1, 1)}),
         AutomationEvent::displayDisconnected(display(QStringLiteral("Caf\u00e9"), QStringLiteral("B"), 2, 2)), true},
        {"launch of another app", launched(QStringLiteral("xterm")), AutomationEvent::appLaunched(QStringLiteral("xclock")), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggerMatches(c.trigger, c.event), c.matches) << c.what;
}

TEST(AutomationDecision, ActionsThatCannotActArePassedOver) {
    const auto event = AutomationEvent::appLaunched(QStringLiteral("xterm"));
    // Every rule in this test shares this trigger, so the action, the shortcut and the active
    // workspace are all that can change the result.
    const Trigger t = launched(QStringLiteral("xterm"));
    // Activate for the active workspace with a shortcut: only the shortcut runs.
    auto d = AutomationDecision::decide(event, {rule(A, 0, t, Action::activateWorkspace, QStringLiteral("Focus"))}, A, true, false);
    ASSERT_TRUE(d);
    // A is active already, so the activation falls away and the decision turns into `runShortcut`
    // for the same workspace.
    EXPECT_EQ(*d, (AutomationDecision{A, Action::runShortcut, QStringLiteral("Focus")}));
    // Without a shortcut (or an empty one) the next rule decides.
    d = AutomationDecision::decide(event,
                                   {rule(A, 0, t, Action::activateWorkspace, QString()), rule(B, 1, t)}, A, true, false);
    // A's rule comes first but has nothing left to do: its workspace is active and its shortcut
    // name is empty. It must not block B's rule behind it.
    EXPECT_EQ(*d, (AutomationDecision{B, Action::activateWorkspace, std::nullopt}));
    // The same useless rule with nothing behind it gives no decision at all.
    EXPECT_FALSE(AutomationDecision::decide(event, {rule(A, 0, t)}, A, true, false));
    // Activate another workspace with an empty shortcut name: no shortcut.
    d = AutomationDecision::decide(event, {rule(B, 0, t, Action::activateWorkspace, QString())}, A, true, false);
    // The empty name leaves as `std::nullopt`, so whoever carries out the decision need not treat
    // an empty string as a case of its own.
    EXPECT_EQ(*d, (AutomationDecision{B, Action::activateWorkspace, std::nullopt}));
    // Rearrange names the active workspace, whichever owns the rule; passed over with none active.
    d = AutomationDecision::decide(event, {rule(A, 0, t, Action::rearrangeForBuiltInDisplay)}, B, true, false);
    // The rule belongs to A, yet the decision carries B, because the windows to rearrange are
    // those of the active workspace.
    EXPECT_EQ(*d, (AutomationDecision{B, Action::rearrangeForBuiltInDisplay, std::nullopt}));
    EXPECT_FALSE(AutomationDecision::decide(event, {rule(A, 0, t, Action::rearrangeForBuiltInDisplay)}, std::nullopt, true, false));
    // A shortcut rule without a name is passed over.
    EXPECT_FALSE(AutomationDecision::decide(event, {rule(A, 0, t, Action::runShortcut, QString())}, std::nullopt, true, false));
    // Unlike a rearrangement, a shortcut decision keeps the rule's own workspace: A is reported
    // although B is active.
    d = AutomationDecision::decide(event, {rule(A, 0, t, Action::runShortcut, QStringLiteral("Lights"))}, B, true, false);
    EXPECT_EQ(*d, (AutomationDecision{A, Action::runShortcut, QStringLiteral("Lights")}));
}

} // namespace
} // namespace zenspan
