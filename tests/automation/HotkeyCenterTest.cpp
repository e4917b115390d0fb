/*
 * Drives a HotkeyCenter and the SystemHotkeyService below it against a fake desktop that records
 * which key combinations are held, taken and released. A plan goes in through setPlan, apply makes
 * the service grab its combinations from the fake, and a simulated press travels back up to
 * onAction. Keys the desktop refuses come back as conflicts, listed after the plan's own.
 * Suspending drops the grabs, and the last matching resume registers whatever plan is then set.
 * The last test leaves the center out and calls the service directly.
 */
#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "fakes/FakeHotKeys.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace zenspan;

namespace {

using M = Hotkey::Modifiers;
const Hotkey ctrlAltC{8, "C", M(3)};
const Hotkey ctrlAlt1{18, "1", M(3)};
const Hotkey ctrlAlt2{19, "2", M(3)};
const QUuid one = QUuid::createUuid();
const QUuid two = QUuid::createUuid();

// Goes through the service's own conversion, so the expected combinations match what the service
// asks of the desktop. The label plays no part in it: two hotkeys that differ only there give the
// same combination.
KeyCombination keys(const Hotkey& h) { return SystemHotkeyService::combination(h); }

struct CenterFixture : ::testing::Test {
    // The order of these members matters: the service works on the desktop and the center on the
    // service, so each is built after the one it uses and destroyed before it.
    FakeHotKeys desktop;
    SystemHotkeyService service{desktop};
    HotkeyCenter center{service};
    QList<HotkeyAction> actions;

    void SetUp() override {
        // Presses are appended as they arrive, so a test can compare their order as well as their
        // number.
        center.onAction = [this](const HotkeyAction& a) { actions.append(a); };
    }
    static HotkeyPlan plan(QHash<Hotkey, HotkeyAction> bindings, QList<HotkeyConflict> conflicts = {}) {
        return HotkeyPlan{std::move(bindings), std::move(conflicts)};
    }
};

} // namespace

TEST_F(CenterFixture, RegistersThePlanAndRoutesPressesToActions)
{
    center.setPlan(plan({{ctrlAltC, HotkeyAction::capture()}, {ctrlAlt1, HotkeyAction::switchTo(one)}}));
    center.apply();
    EXPECT_EQ(desktop.held, (QSet<KeyCombination>{keys(ctrlAltC), keys(ctrlAlt1)}));
    EXPECT_TRUE(center.conflicts().isEmpty());

    EXPECT_TRUE(desktop.press(keys(ctrlAlt1)));
    EXPECT_TRUE(desktop.press(keys(ctrlAltC)));
    // A false result means that nobody holds the combination, so the press reaches no action and
    // the list below has two entries.
    EXPECT_FALSE(desktop.press(keys(ctrlAlt2)));
    EXPECT_EQ(actions, (QList<HotkeyAction>{HotkeyAction::switchTo(one), HotkeyAction::capture()}));
}

TEST_F(CenterFixture, RefusedKeysFollowThePlansConflictsAndReRegisteringOnlyChangesTheDifference)
{
    const HotkeyConflict own{ctrlAlt2, HotkeyAction::switchTo(two), HotkeyConflict::Duplicate{HotkeyAction::switchTo(one)}};
    // The refusal has to be in place before apply, which is when the combinations are asked for.
    desktop.refuse.insert(keys(ctrlAlt1));
    center.setPlan(plan({{ctrlAltC, HotkeyAction::capture()}, {ctrlAlt1, HotkeyAction::switchTo(one)}}, {own}));
    center.apply();
    const HotkeyConflict taken{ctrlAlt1, HotkeyAction::switchTo(one), HotkeyConflict::TakenBySystemOrAnotherApp{}};
    // The plan's own conflict stays first and the desktop's refusal is added after it.
    EXPECT_EQ(center.conflicts(), (QList<HotkeyConflict>{own, taken}));
    EXPECT_EQ(center.conflict(HotkeyAction::switchTo(one)), taken);
    EXPECT_EQ(center.conflict(HotkeyAction::capture()), std::nullopt);

    // The same plan again: nobody is told, nothing held is grabbed twice, the refused key is
    // tried again; once the other program lets go it is in force.
    QSignalSpy planSpy(&center, &HotkeyCenter::planChanged);
    QSignalSpy conflictSpy(&center, &HotkeyCenter::conflictsChanged);
    // Taken before the second apply, so that the difference counts its new grabs alone: one for
    // ctrlAlt1, none for ctrlAltC, which is still held.
    const int taken0 = desktop.taken;
    desktop.refuse.clear();
    center.setPlan(center.plan());
    center.apply();
    EXPECT_EQ(planSpy.count(), 0);
    // The one signal is for the refused key leaving the list. The plan itself is equal to the old
    // one, so planChanged stays silent.
    EXPECT_EQ(conflictSpy.count(), 1);
    EXPECT_EQ(desktop.taken, taken0 + 1);
    EXPECT_EQ(desktop.released, 0);
    EXPECT_EQ(center.conflicts(), (QList<HotkeyConflict>{own}));

    // A new plan releases only what it no longer binds.
    center.setPlan(plan({{ctrlAltC, HotkeyAction::capture()}}));
    center.apply();
    EXPECT_EQ(desktop.released, 1);
    EXPECT_EQ(desktop.held, (QSet<KeyCombination>{keys(ctrlAltC)}));
}

// Keys the keyboard lost with a change of its mapping stay registered and show as taken until the
// mapping has them again; nothing is grabbed or released for it.
TEST_F(CenterFixture, HotKeysLostWithTheKeyboardShowAsTakenUntilTheyComeBack)
{
    center.setPlan(plan({{ctrlAltC, HotkeyAction::capture()}, {ctrlAlt1, HotkeyAction::switchTo(one)}}));
    center.apply();
    const int changes = desktop.changes;
    QSignalSpy conflictSpy(&center, &HotkeyCenter::conflictsChanged);
    desktop.loseKeys({keys(ctrlAlt1)});
    const HotkeyConflict taken{ctrlAlt1, HotkeyAction::switchTo(one), HotkeyConflict::TakenBySystemOrAnotherApp{}};
    EXPECT_EQ(center.conflicts(), (QList<HotkeyConflict>{taken}));
    EXPECT_EQ(conflictSpy.count(), 1);
    EXPECT_EQ(desktop.changes, changes);
    // While suspended nothing is registered, so nothing is reported.
    center.suspend();
    // The argument is the whole set of lost keys, not an addition to it, so an empty set gives
    // every key back.
    desktop.loseKeys({});
    center.resume();
    EXPECT_TRUE(center.conflicts().isEmpty());
    desktop.loseKeys({keys(ctrlAlt1)});
    EXPECT_EQ(center.conflicts(), (QList<HotkeyConflict>{taken}));
    desktop.loseKeys({});
    EXPECT_TRUE(center.conflicts().isEmpty());
    EXPECT_EQ(actions, QList<HotkeyAction>{});
}

TEST_F(CenterFixture, SuspensionsNestAndTheLastResumeRegistersTheCurrentPlan)
{
    center.setPlan(plan({{ctrlAlt1, HotkeyAction::switchTo(one)}}));
    center.apply();
    center.resume(); // unmatched: nothing
    // An unmatched resume must not push the count below zero, or a later suspend would only bring
    // it back to zero and leave the keys registered.
    EXPECT_EQ(center.suspendCount(), 0);
    EXPECT_EQ(desktop.held.size(), 1);

    center.suspend();
    center.suspend();
    EXPECT_TRUE(desktop.held.isEmpty());
    EXPECT_FALSE(desktop.press(keys(ctrlAlt1)));
    center.setPlan(plan({{ctrlAlt2, HotkeyAction::switchTo(two)}}));
    // The count goes from 2 to 1 here, so still nothing is held. The next resume brings it to 0
    // and registers ctrlAlt2, the plan set in between, not ctrlAlt1.
    center.resume();
    EXPECT_TRUE(desktop.held.isEmpty());
    center.resume();
    EXPECT_EQ(desktop.held, (QSet<KeyCombination>{keys(ctrlAlt2)}));
    EXPECT_TRUE(desktop.press(keys(ctrlAlt2)));
    EXPECT_EQ(actions, (QList<HotkeyAction>{HotkeyAction::switchTo(two)}));
}

TEST(SystemHotkeyService, SameKeysUnderAnotherLabelAreRefusedAndLabelChangesNeedNoNewGrab)
{
    FakeHotKeys desktop;
    SystemHotkeyService service(desktop);
    QList<Hotkey> fired;
    service.onTrigger = [&](const Hotkey& h) { fired.append(h); };
    const Hotkey bang{18, "!", M(3)};
    // Both hotkeys come down to one combination, which can be grabbed once: ctrlAlt1 gets it and
    // bang is returned as refused.
    EXPECT_EQ(service.registerHotkeys({ctrlAlt1, bang}), (QSet<Hotkey>{bang}));
    EXPECT_EQ(desktop.taken, 1);
    // The call replaces the whole set. The combination is already held, so it passes to bang with
    // no grab or release, and a press then reports the new label.
    EXPECT_TRUE(service.registerHotkeys({bang}).isEmpty());
    EXPECT_EQ(desktop.taken, 1);
    EXPECT_EQ(desktop.released, 0);
    desktop.press(keys(bang));
    EXPECT_EQ(fired, (QList<Hotkey>{bang}));
    EXPECT_TRUE(service.registerHotkeys({}).isEmpty());
    EXPECT_TRUE(desktop.held.isEmpty());
}
