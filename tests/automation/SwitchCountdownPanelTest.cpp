#include "automation/SwitchCountdownPanel.h"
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

    ManualClock clock;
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

TEST_F(SwitchCountdownPanelTest, EscAndReturnAnswerOnlyOnceTheUserGivesThePanelTheFocus) {
    // The user types on in their own window: its Esc and Return are its own.
    askWhileUserWorks(QStringLiteral("Office"));
    EXPECT_TRUE(userWindow.isActiveWindow());
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(&userWindow, key);
    EXPECT_TRUE(panel.isCounting());
    EXPECT_TRUE(answers.isEmpty());

    // Given the focus (a click, the window manager's cycling), the keyboard starts on Switch
    // Now; Return presses it, and nothing more comes of the ten seconds ending.
    activate(panel.panel());
    EXPECT_EQ(QApplication::focusWidget(), button("countdownSwitchNow"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    advance(15s);
    EXPECT_EQ(answers, (QList<Answer>{{QStringLiteral("Office"), true}}));

    // Esc cancels; Shift+Tab goes to Cancel, which Return (or the keypad's Enter) then presses.
    struct Case {
        QString name;
        QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        bool answer;
    };
    const QList<Case> cases = {
        {QStringLiteral("esc"), {{Qt::Key_Escape, Qt::NoModifier}}, false},
        {QStringLiteral("enter"), {{Qt::Key_Enter, Qt::KeypadModifier}}, true},
        {QStringLiteral("back-return"), {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier}}, false},
        {QStringLiteral("back-enter"), {{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Enter, Qt::KeypadModifier}}, false},
    };
    for (const Case& c : cases) {
        askWhileUserWorks(c.name);
        activate(panel.panel());
        for (const auto& [key, modifiers] : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(answers.last(), (Answer{c.name, c.answer})) << c.name.toStdString();
        EXPECT_FALSE(panel.isCounting()) << c.name.toStdString();
    }
    EXPECT_EQ(answers.size(), 1 + cases.size());
}

} // namespace
} // namespace zenspan
