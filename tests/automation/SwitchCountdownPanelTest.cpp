#include "automation/HotkeyService.h"
#include "automation/SwitchCountdownPanel.h"
#include "fakes/FakeHotKeys.h"
#include "support/ManualClock.h"

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

namespace zenspan {
namespace {

using namespace std::chrono_literals;

// The countdown panel on the manual clock. Every answer is recorded with the name of the
// workspace it was asked for, so a test sees which countdown answered, how and how often.
class SwitchCountdownPanelTest : public ::testing::Test {
protected:
    void TearDown() override {
        panel.dismiss();
        clock.advance(0s); // lets the cancelled countdown end
    }

    void ask(const QString& name) {
        panel.show(PendingSwitch{QUuid::createUuid(), name, clock.now()},
                   [this, name](bool value) { answers.append({name, value}); });
    }

    // Moves time on in steps finer than the countdown's checks.
    void advance(Duration total) {
        for (Duration t{0}; t < total; t += 50ms)
            clock.advance(std::min<Duration>(50ms, total - t));
        QCoreApplication::processEvents();
    }

    QPushButton* button(const char* name) const {
        return panel.panel() ? panel.panel()->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
    }

    // The number the panel shows once it has read the clock.
    QString subtitle() const {
        auto* view = qobject_cast<CountdownView*>(panel.panel());
        if (!view)
            return {};
        view->refresh();
        return view->findChild<QLabel*>(QStringLiteral("countdownSubtitle"))->text();
    }

    using Answer = std::pair<QString, bool>;

    // The panel shows, and the user's own window keeps (or gets back) the focus.
    void askWhileUserWorks(const QString& name) {
        ask(name);
        userWindow.show();
        activate(&userWindow);
    }
    // As the desktop makes a window active (the user clicks it).
    static void activate(QWidget* window) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    static constexpr KeyCombination escape{53, 0};
    static constexpr KeyCombination returnKey{36, 0};
    static constexpr KeyCombination enter{76, 0};

    ManualClock clock;
    FakeHotKeys keys;
    SystemHotkeyService service{keys};
    QWidget userWindow;
    SwitchCountdownPanel panel{clock};
    QList<Answer> answers;
};

TEST_F(SwitchCountdownPanelTest, TheSubtitleCountsTheWholeSecondsLeftDown) {
    ask(QStringLiteral("Office"));
    auto* title = panel.panel()->findChild<QLabel*>(QStringLiteral("countdownTitle"));
    EXPECT_EQ(title->text(), QStringLiteral("Switching to \u201cOffice\u201d"));

    // Elapsed time → seconds shown: a second begun still counts in full.
    const QList<std::pair<Duration, int>> steps = {
        {0ms, 10}, {400ms, 10}, {1000ms, 9}, {1200ms, 9}, {5000ms, 5}, {8900ms, 2}, {9000ms, 1}, {9750ms, 1},
    };
    Duration elapsed{0};
    for (const auto& [at, seconds] : steps) {
        advance(at - elapsed);
        elapsed = at;
        EXPECT_EQ(subtitle(), QStringLiteral("in %1 s \u2014 automation rule").arg(seconds))
            << std::chrono::duration_cast<std::chrono::milliseconds>(at).count() << " ms";
    }
    EXPECT_TRUE(answers.isEmpty());
    advance(250ms);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), true}}));
    EXPECT_FALSE(panel.isCounting());
}

TEST_F(SwitchCountdownPanelTest, SwitchNowRacingTheEndOfTheCountdownSwitchesExactlyOnce) {
    ask(QStringLiteral("Office"));
    advance(9750ms);
    // The ten seconds are up on the wall clock, but the countdown has not looked yet when the
    // user presses Switch Now (twice, before the panel is gone).
    clock.setWallTime(clock.now().addMSecs(250));
    QPointer<QPushButton> now = button("countdownSwitchNow");
    ASSERT_TRUE(now);
    now->click();
    if (now)
        now->click();
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), true}}));
    EXPECT_FALSE(panel.isCounting());
    // The countdown's next check finds its time up and must stay quiet.
    advance(5s);
    EXPECT_EQ(answers.size(), 1);
}

TEST_F(SwitchCountdownPanelTest, CancelAtThreeSecondsNeverSwitches) {
    ask(QStringLiteral("Office"));
    advance(3s);
    EXPECT_EQ(subtitle(), QStringLiteral("in 7 s \u2014 automation rule"));
    button("countdownCancel")->click();
    EXPECT_FALSE(panel.isCounting());
    advance(20s);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), false}}));
}

TEST_F(SwitchCountdownPanelTest, ACountdownReplacedByAnotherNeverAnswers) {
    ask(QStringLiteral("A"));
    advance(5s);
    ask(QStringLiteral("B"));
    EXPECT_EQ(subtitle(), QStringLiteral("in 10 s \u2014 automation rule"));
    // A's ten seconds end at 10 s, B's at 15 s: nothing answers in between, A never.
    advance(9900ms);
    EXPECT_TRUE(answers.isEmpty());
    advance(200ms);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("B"), true}}));

    // Replaced three seconds in, then cancelled: only the newest countdown answers.
    ask(QStringLiteral("A"));
    advance(3s);
    ask(QStringLiteral("C"));
    button("countdownCancel")->click();
    advance(20s);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("B"), true}, {QStringLiteral("C"), false}}));
}

TEST_F(SwitchCountdownPanelTest, EscCancelsAndReturnSwitchesNowWhereverTheFocusIsExactlyOnce) {
    panel.setKeys(&service);
    askWhileUserWorks(QStringLiteral("Office"));
    EXPECT_TRUE(userWindow.isActiveWindow());
    EXPECT_EQ(keys.held, (QSet<KeyCombination>{escape, returnKey, enter}));
    ASSERT_TRUE(keys.press(escape));
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), false}}));
    // Gone with the panel: the next Esc is the user's window's again.
    EXPECT_FALSE(panel.isCounting());
    EXPECT_TRUE(keys.held.isEmpty());
    EXPECT_FALSE(keys.press(escape));

    // Return switches now; pressed again (or the ten seconds ending) nothing more happens.
    askWhileUserWorks(QStringLiteral("Home"));
    ASSERT_TRUE(keys.press(returnKey));
    EXPECT_FALSE(keys.press(returnKey));
    advance(15s);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), false}, {QStringLiteral("Home"), true}}));

    // A replaced countdown hands the keys to the new one; the keypad's Enter switches too.
    askWhileUserWorks(QStringLiteral("A"));
    askWhileUserWorks(QStringLiteral("B"));
    ASSERT_TRUE(keys.press(enter));
    EXPECT_EQ(answers.last(), (Answer{QStringLiteral("B"), true}));
    EXPECT_EQ(answers.size(), 3);
    EXPECT_TRUE(keys.held.isEmpty());

    // Another program holding Esc leaves the buttons (and Return) to answer.
    keys.refuse = {escape};
    askWhileUserWorks(QStringLiteral("C"));
    EXPECT_EQ(keys.held, (QSet<KeyCombination>{returnKey, enter}));
    button("countdownCancel")->click();
    EXPECT_EQ(answers.last(), (Answer{QStringLiteral("C"), false}));
    EXPECT_TRUE(keys.held.isEmpty());
}

TEST_F(SwitchCountdownPanelTest, InsideThePanelTabPicksTheButtonThatReturnPresses) {
    panel.setKeys(&service);
    askWhileUserWorks(QStringLiteral("Office"));
    // A click on the panel gives it the focus, on Switch Now; Shift+Tab goes to Cancel, and
    // Return (still taken from the desktop) presses it.
    activate(panel.panel());
    EXPECT_EQ(keys.held.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), button("countdownSwitchNow"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), button("countdownCancel"));
    ASSERT_TRUE(keys.press(returnKey));
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), false}}));

    askWhileUserWorks(QStringLiteral("Home"));
    activate(panel.panel());
    ASSERT_TRUE(keys.press(returnKey));
    EXPECT_EQ(answers.last(), (Answer{QStringLiteral("Home"), true}));

    // When another program holds the keys, the panel's own keys answer once it has the focus.
    keys.refuse = {escape, returnKey, enter};
    askWhileUserWorks(QStringLiteral("Away"));
    EXPECT_TRUE(keys.held.isEmpty());
    activate(panel.panel());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(answers.last(), (Answer{QStringLiteral("Away"), false}));
    askWhileUserWorks(QStringLiteral("Back"));
    activate(panel.panel());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(answers.last(), (Answer{QStringLiteral("Back"), true}));
    EXPECT_EQ(answers.size(), 4);
}

} // namespace
} // namespace zenspan
