/*
 * Tests the texts that describe an automation rule, the tab that lists a workspace's rules, and
 * the editor that adds or changes one. Each screen is built over a workspace of the shared fixture
 * and driven through its widgets' object names, and the checks then look both at what is shown and
 * at the rules the workspace holds. The screens save by themselves, so several tests end by asking
 * whether the context still has changes. Wi-Fi comes from an in-memory fake or from a fake
 * NetworkManager that answers on its own thread over a private bus, where a slow answer can be
 * timed.
 */
#include "ScreensWorld.h"

#include "common/PrivateBus.h"
#include "common/WaitUntil.h"
#include "fakes/FakeNetworkManager.h"
#include "fakes/FakeWiFiClient.h"
#include "model/AutomationRule.h"
#include "platform/linux/NetworkManagerWiFi.h"
#include "screens/AutomationTabView.h"
#include "screens/RuleDescriptions.h"
#include "screens/RuleEditor.h"
#include "services/WiFiMonitor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace zenspan::screenstest {
namespace {

using Action = AutomationRule::Action;
using Trigger = AutomationRule::Trigger;

// Weekdays are numbered from Sunday as 1 to Saturday as 7, so {7, 1} is the weekend and {2, 4} is
// Monday and Wednesday. The texts list Monday first and Sunday last, which is why {1, 2} reads
// "Mon, Sun" although the set itself iterates 1 before 2.
TEST(RuleDescriptions, SchedulesTimesAndActions) {
    struct Case {
        qint64 minute;
        std::set<qint64> days;
        const char* text;
    };
    // The minute counts from midnight: 545 is 9 * 60 + 5, hence 09:05. Nothing is wrapped or
    // clamped, so 5000 gives 83 hours and 20 minutes, and an empty set leaves the gap between "On"
    // and "at".
    for (const Case& c : {Case{0, {1, 2, 3, 4, 5, 6, 7}, "Every day at 00:00"}, Case{1439, {2, 3, 4, 5, 6}, "On weekdays at 23:59"},
                          Case{545, {7, 1}, "On weekends at 09:05"}, Case{545, {2, 4}, "On Mon, Wed at 09:05"},
                          Case{545, {1, 2}, "On Mon, Sun at 09:05"},
                          Case{60, {2, 3, 4, 5, 6, 7}, "On Mon, Tue, Wed, Thu, Fri, Sat at 01:00"},
                          Case{60, {}, "On  at 01:00"}, Case{5000, {1}, "On Sun at 83:20"}}) {
        EXPECT_EQ(RuleDescriptions::scheduleDescription(c.minute, c.days), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(RuleDescriptions::actionDescription(Action::activateWorkspace, "Work", QString()), "Switch to Work");
    EXPECT_EQ(RuleDescriptions::actionDescription(Action::activateWorkspace, "Work", QStringLiteral("Focus")),
              QString::fromUtf8("Switch to Work and run shortcut “Focus”"));
    // A null shortcut name is handled by action. Switching to a workspace drops the shortcut
    // clause, as checked above, while running a shortcut keeps the clause and puts a dash in the
    // quotes.
    EXPECT_EQ(RuleDescriptions::actionDescription(Action::runShortcut, "Work", QString()), QString::fromUtf8("Run shortcut “—”"));
    // Rearranging acts on whichever workspace is active, so the workspace name passed in does not
    // appear in the text.
    EXPECT_EQ(RuleDescriptions::actionDescription(Action::rearrangeForBuiltInDisplay, "Work", QStringLiteral("F")),
              QString::fromUtf8("Rearrange the active workspace's windows for the displays connected now and run shortcut "
                                "“F”"));
    // The namer returns an identifier it doesn't know unchanged. The description prints whatever
    // the namer returns, so an unknown application still gets a readable line.
    const auto namer = [](const QString& id) { return id == "org.example.Mail" ? QStringLiteral("Mail") : id; };
    EXPECT_EQ(RuleDescriptions::triggerDescription(Trigger(Trigger::AppLaunched{"org.example.Mail"}), namer), "When Mail launches");
    EXPECT_EQ(RuleDescriptions::triggerDescription(Trigger(Trigger::AppLaunched{"com.unknown"}), namer), "When com.unknown launches");
    EXPECT_EQ(RuleDescriptions::triggerDescription(Trigger(Trigger::WifiNetwork{"Office"}), namer),
              QString::fromUtf8("When joining Wi-Fi “Office”"));
}

// Extends the shared screens fixture with an editor whose Wi-Fi source the test chooses.
class AutomationScreens : public ScreensWorld {
protected:
    // A rule editor for a new rule of `w`, with `client` as the Wi-Fi interface.
    std::unique_ptr<RuleEditor> editorWithWiFi(Workspace* w, WiFiClient& client) {
        // Works on a copy of the fixture's services with one entry replaced, so the editor still
        // shares everything else, such as storage, with the rest of the test.
        AppDependencies::Services services = dependencies->services();
        services.wifi = std::make_shared<WiFiMonitor>(client);
        // The environment holds a plain pointer to these dependencies, so the fixture has to own
        // them for as long as the editor lives. A second call would destroy the set an earlier
        // editor was given.
        m_withWiFi = std::make_unique<AppDependencies>(services);
        ScreenEnvironment env = environment();
        env.dependencies = m_withWiFi.get();
        return std::make_unique<RuleEditor>(w, env);
    }

private:
    // As a member of the derived fixture this is destroyed before the base's members, and after
    // the editors, which are locals of the test bodies.
    std::unique_ptr<AppDependencies> m_withWiFi;
};

TEST_F(AutomationScreens, TabListsRulesTogglesDeletesAndWarnsWhenAutomationIsOff) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    AutomationTabView empty(w, environment());
    EXPECT_TRUE(shown(&empty, "noRulesText"));
    EXPECT_EQ(empty.findChildren<QFrame*>(QStringLiteral("ruleDivider")).size(), 0);

    auto* rule = new AutomationRule(Trigger(Trigger::WifiNetwork{QStringLiteral("Office")}), Action::activateWorkspace, true);
    w->addRule(rule);
    // Built from raw stored fields: the trigger bytes are not valid JSON and the action is no
    // known name. Such a rule must still get a row, with a dash as its trigger, so that the user
    // can see and delete it.
    auto* broken = new AutomationRule(AutomationRule::Fields{QUuid::createUuid(), true, QByteArray("{"), "bogus", {}});
    w->addRule(broken);
    ASSERT_TRUE(context().save().ok());
    settle();
    AutomationTabView tab(w, environment());
    tab.show();
    EXPECT_FALSE(shown(&tab, "noRulesText"));
    EXPECT_EQ(tab.findChildren<RuleRow*>().size(), 2);
    // Two rows have two dividers, so there is one for each row and not just one between
    // neighbours. The empty tab above has none.
    EXPECT_EQ(tab.findChildren<QFrame*>(QStringLiteral("ruleDivider")).size(), 2);
    // The texts are collected first and then looked up, so the test doesn't depend on the order of
    // the rows.
    QStringList triggers;
    for (RuleRow* row : tab.findChildren<RuleRow*>())
        triggers.append(row->findChild<QLabel*>(QStringLiteral("ruleTrigger"))->text());
    EXPECT_TRUE(triggers.contains(QString::fromUtf8("When joining Wi-Fi “Office”")));
    EXPECT_TRUE(triggers.contains(QStringLiteral("—")));

    // The switch writes and saves at once.
    RuleRow* officeRow = nullptr;
    for (RuleRow* row : tab.findChildren<RuleRow*>())
        if (row->findChild<QLabel*>(QStringLiteral("ruleTrigger"))->text().contains("Office"))
            officeRow = row;
    ASSERT_TRUE(officeRow);
    officeRow->findChild<QCheckBox*>(QStringLiteral("ruleEnabled"))->click();
    EXPECT_FALSE(rule->isEnabled());
    EXPECT_FALSE(context().hasChanges());

    // The tab stays open here: the note has to follow the application state as it changes, without
    // the view being built again.
    appState->setAutoSwitchEnabled(false);
    EXPECT_TRUE(shown(&tab, "autoSwitchOffNote"));
    appState->setAutoSwitchEnabled(true);
    EXPECT_FALSE(shown(&tab, "autoSwitchOffNote"));

    // Deleting both brings the empty text back.
    tab.deleteRule(broken);
    // The damaged rule went first, which shows that a rule whose content can't be read can be
    // deleted like any other.
    tab.deleteRule(rule);
    settle();
    EXPECT_TRUE(w->rules().isEmpty());
    EXPECT_FALSE(context().hasChanges());
    EXPECT_TRUE(shown(&tab, "noRulesText"));
}

TEST_F(AutomationScreens, ARuleRowOpensTheEditorWhichChangesThatRuleInPlace) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    // The rule starts disabled on purpose. A new rule is stored enabled, so a save that built a
    // fresh rule, or reset the flag, would show at the end of the test.
    auto* rule = new AutomationRule(Trigger(Trigger::Schedule{9 * 60 + 30, {2, 4}}), Action::activateWorkspace, false);
    w->addRule(rule);
    ASSERT_TRUE(context().save().ok());
    AutomationTabView tab(w, environment());
    QList<AutomationRule*> opened;
    // Replaces the step that opens the editor with one that records its argument, so no dialog
    // appears and the test can see which rule was asked for.
    tab.openEditor = [&](Workspace&, AutomationRule* r) { opened.append(r); };
    tab.show();
    RuleRow* row = tab.findChild<RuleRow*>();
    ASSERT_TRUE(row);
    QTest::mouseDClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(opened, (QList<AutomationRule*>{rule, rule}));
    child<QPushButton>(&tab, "addRuleButton")->click();
    // A null rule asks for a new one; a row passes its own rule.
    EXPECT_EQ(opened.last(), nullptr);

    // The editor shows the rule; Save writes the form back into the same rule.
    RuleEditor editor(w, environment(), nullptr, rule);
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Edit Rule"));
    EXPECT_EQ(editor.state().kind, RuleEditorState::Kind::schedule);
    // The trigger picker is addressed by position throughout: 2 is the schedule, 3 the Wi-Fi
    // network and 4 the application. Reordering its entries breaks these tests.
    EXPECT_EQ(child<QComboBox>(&editor, "triggerKind")->currentIndex(), 2);
    EXPECT_EQ(child<QTimeEdit>(&editor, "timeEdit")->time(), QTime(9, 30));
    EXPECT_TRUE(child<QPushButton>(&editor, "day4")->isChecked());
    EXPECT_FALSE(child<QPushButton>(&editor, "day3")->isChecked());
    // The button has the same object name for a new and an existing rule; its text is what
    // changes. The "&" marks the mnemonic letter and is part of the text Qt returns.
    auto* save = child<QPushButton>(&editor, "addRuleButton");
    EXPECT_EQ(save->text(), QStringLiteral("Sa&ve"));
    child<QPushButton>(&editor, "day6")->click();
    save->click();
    ASSERT_EQ(w->rules().size(), 1);
    // Comparing pointers shows that the rule was changed in place. Ticking day 6 turned its days
    // {2, 4} into {2, 4, 6}, with the time left at 9 * 60 + 30.
    EXPECT_EQ(w->rules().first(), rule);
    EXPECT_EQ(rule->trigger(), Trigger(Trigger::Schedule{9 * 60 + 30, {2, 4, 6}}));
    EXPECT_FALSE(rule->isEnabled());
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(AutomationScreens, EditorStartsReadyAndItsEnablingRulesFollowTheForm) {
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    // A window saved on a display that is not connected, and one on a display of the same name.
    WindowLayout away = layout(QStringLiteral("org.example.Mail"), QStringLiteral("Mail"));
    away.display = DisplayRef{QStringLiteral("U9"), QStringLiteral("Projector"), 1280, 800};
    WindowLayout twin = layout(QStringLiteral("org.example.Mail"), QStringLiteral("Mail 2"));
    // The name stays that of a connected display while the identifier differs, which makes it a
    // duplicate by name but not by identifier.
    twin.display.uuid = QStringLiteral("OTHER");
    w->addWindow(new WindowEntry(away, 0));
    w->addWindow(new WindowEntry(twin, 1));
    ASSERT_TRUE(context().save().ok());

    ScreenEnvironment env = environment();
    QStringList chosen{QStringLiteral("org.example.Mail")};
    env.chooseApplication = [&chosen](QWidget*, const QString&, std::function<void(const QStringList&)> done) { done(chosen); };
    RuleEditor editor(w, env);
    // The source has to be replaced before the shortcuts are loaded, since the load is what fills
    // the picker with "Lights".
    editor.listShortcuts = [] { return QStringList{QStringLiteral("Lights")}; };
    editor.loadShortcuts();
    auto* add = child<QPushButton>(&editor, "addRuleButton");
    EXPECT_EQ(editor.state().kind, RuleEditorState::Kind::displayConnected);
    EXPECT_EQ(editor.state().weekdays, (std::set<qint64>{2, 3, 4, 5, 6}));
    EXPECT_EQ(editor.state().minuteOfDay(), 540);
    EXPECT_TRUE(add->isEnabled());
    // Connected displays first, then the projector; the twin of LEFT is offered once.
    const QList<DisplayRef> choices = editor.displayChoices();
    // Two connected displays and the projector make three. Had the twin been told apart by its
    // identifier, there would be four.
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[2].name, QStringLiteral("Projector"));

    // Schedule: no days disables; 07:30 is minute 450.
    child<QComboBox>(&editor, "triggerKind")->setCurrentIndex(2);
    // Monday to Friday are ticked by default, so clicking each of the five clears the whole
    // selection.
    for (qint64 day : {2, 3, 4, 5, 6})
        child<QPushButton>(&editor, QStringLiteral("day%1").arg(day))->click();
    EXPECT_FALSE(add->isEnabled());
    child<QPushButton>(&editor, "day7")->click();
    child<QTimeEdit>(&editor, "timeEdit")->setTime(QTime(7, 30));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(editor.state().minuteOfDay(), 450);

    // Only run a shortcut needs one.
    child<QComboBox>(&editor, "actionPicker")->setCurrentIndex(2);
    EXPECT_FALSE(add->isEnabled());
    child<QComboBox>(&editor, "shortcutPicker")->setCurrentIndex(1);
    EXPECT_TRUE(add->isEnabled());

    // App: the chooser's first answer; cancelling it keeps the application chosen before.
    child<QComboBox>(&editor, "actionPicker")->setCurrentIndex(0);
    child<QComboBox>(&editor, "triggerKind")->setCurrentIndex(4);
    // The action is back to switching workspaces, where a shortcut is optional, so the missing
    // application is what disables the button.
    EXPECT_FALSE(add->isEnabled());
    EXPECT_EQ(text(&editor, "appName"), QStringLiteral("None"));
    child<QPushButton>(&editor, "chooseApp")->click();
    EXPECT_TRUE(add->isEnabled());
    const QString chosenName = text(&editor, "appName");
    EXPECT_NE(chosenName, QStringLiteral("None"));
    // Keeps a copy of the answer, because clearing the list below is what makes the next choice a
    // cancelled one.
    const QStringList answer = chosen;
    chosen.clear();
    child<QPushButton>(&editor, "chooseApp")->click();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_EQ(text(&editor, "appName"), chosenName);
    EXPECT_EQ(editor.state().appBundleID, answer.value(0));

    // Back to the schedule: its fields were kept. Saving stores an enabled rule with the shortcut.
    child<QComboBox>(&editor, "triggerKind")->setCurrentIndex(2);
    child<QComboBox>(&editor, "shortcutPicker")->setCurrentIndex(1);
    add->click();
    ASSERT_EQ(w->rules().size(), 1);
    const AutomationRule* rule = w->rules().first();
    EXPECT_TRUE(rule->isEnabled());
    EXPECT_EQ(rule->shortcutName(), QStringLiteral("Lights"));
    EXPECT_EQ(rule->trigger(), Trigger(Trigger::Schedule{450, {7}}));
    EXPECT_FALSE(context().hasChanges());
}

// The Focus shortcuts are offered only on a desktop whose Do Not Disturb they can switch.
TEST_F(AutomationScreens, EditorOffersTheFocusShortcutsOnlyWhereTheyCanWork) {
    Workspace* w = addWorkspace(QStringLiteral("Home"), 0);
    const QByteArray before = qgetenv("XDG_CURRENT_DESKTOP");
    // The variable is a colon-separated list and its entries are compared whole: "ubuntu:GNOME"
    // counts through its second entry, while "GNOME-Flashback" does not count for merely starting
    // with GNOME.
    for (const auto& [desktops, offered] : {std::pair{"GNOME", true}, std::pair{"ubuntu:GNOME", true},
                                            std::pair{"", false}, std::pair{"openbox", false},
                                            std::pair{"XFCE", false}, std::pair{"GNOME-Flashback:Unity", false}}) {
        qputenv("XDG_CURRENT_DESKTOP", desktops);
        RuleEditor editor(w, environment());
        // A child of a window that isn't shown reports itself as not visible, so without this the
        // cases that offer the shortcuts would fail.
        editor.show();
        for (const char* name : {"createFocusShortcuts", "focusShortcutsCaption"})
            EXPECT_EQ(child<QWidget>(&editor, name)->isVisible(), offered) << name << " on \"" << desktops << '"';
    }
    qputenv("XDG_CURRENT_DESKTOP", before);
}

TEST_F(AutomationScreens, EditorNetworkListMergesCurrentSavedAndNearbyAndPreselectsTheCurrent) {
    FakeWiFiClient client;
    // "Home" is both the current network and a saved one, and must be listed once, as connected.
    // With " Work " and the two nearby names that makes four entries.
    client.ssid = QStringLiteral("Home");
    client.saved = {QStringLiteral(" Work "), QStringLiteral("Home")};
    client.nearby = QStringList{QStringLiteral("cafe"), QStringLiteral("Airport")};
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    std::unique_ptr<RuleEditor> made = editorWithWiFi(w, client);
    RuleEditor& editor = *made;
    child<QComboBox>(&editor, "triggerKind")->setCurrentIndex(3);
    settle();
    auto* picker = child<QComboBox>(&editor, "networkPicker");
    ASSERT_EQ(picker->count(), 4);
    EXPECT_EQ(picker->itemText(0), QString::fromUtf8("Home — connected"));
    // The picker shows the saved name as it is: the second of the two spaces before the dash
    // belongs to the separator, the first to the name.
    EXPECT_EQ(picker->itemText(1), QString::fromUtf8(" Work  — saved"));
    // The nearby names are sorted: the client reported "cafe" before "Airport".
    EXPECT_EQ(picker->itemText(2), QStringLiteral("Airport"));
    EXPECT_EQ(editor.state().ssid, QStringLiteral("Home"));
    // A name with spaces around it is stored without them.
    picker->setCurrentIndex(1);
    child<QPushButton>(&editor, "addRuleButton")->click();
    ASSERT_EQ(w->rules().size(), 1);
    EXPECT_EQ(w->rules().first()->trigger(), Trigger(Trigger::WifiNetwork{QStringLiteral("Work")}));
}

TEST_F(AutomationScreens, EditorWaitsForASlowNetworkServiceWithoutHoldingTheWindow) {
    testkit::PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "needs dbus-daemon";
    testkit::FakeBusThread fake;
    fake.address = bus.address();
    {
        QMutexLocker lock(&fake.nm.mutex);
        fake.nm.accessPoints = {QStringLiteral("Office")};
        fake.nm.active = 0;
        fake.nm.saved = {QStringLiteral("Home"), QStringLiteral("Lab")};
        // "Cafe" turns up only after a scan, so its entry in the picker shows that the editor took
        // in the scan's result and not just the first list.
        fake.nm.afterScan = {QStringLiteral("Office"), QStringLiteral("Cafe")};
    }
    fake.start();
    fake.ready.acquire();
    // Stops and joins the service thread however the test ends, including an early return from a
    // failed ASSERT; destroying a QThread that still runs is fatal. It is declared before the
    // client and the editor, so both are gone by the time the service stops.
    struct Stop {
        testkit::FakeBusThread& thread;
        ~Stop() { thread.quit(); thread.wait(); }
    } stop{fake};
    ASSERT_TRUE(fake.registered);
    NetworkManagerWiFi client(bus.connect(QStringLiteral("client")));
    Workspace* w = addWorkspace(QStringLiteral("Work"), 0);
    std::unique_ptr<RuleEditor> made = editorWithWiFi(w, client);
    RuleEditor& editor = *made;
    {
        // The delay is set after the client and the editor exist, so it falls on the lookup being
        // measured and not on the setup. The lock is needed because the service thread is already
        // running.
        QMutexLocker lock(&fake.nm.mutex);
        fake.nm.answerDelayMs = 2000;
    }

    // The longest time between two ticks of a 10 ms timer is the longest the window was held.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    // Ticks run on the same event loop as the editor, so a blocking call delays them. A tick at
    // 100 ms followed by one at 340 ms records a gap of 240 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    clock.start();
    ticker.start();
    child<QComboBox>(&editor, "triggerKind")->setCurrentIndex(3);
    auto* picker = child<QComboBox>(&editor, "networkPicker");
    // The placeholder has to be there as soon as the trigger is chosen, long before the first
    // answer can arrive.
    EXPECT_EQ(picker->itemText(0), QString::fromUtf8("Looking for networks…"));
    ASSERT_TRUE(testkit::waitUntil([&] { return picker->count() == 4; }, 60000, 5));
    ticker.stop();
    EXPECT_EQ(picker->itemText(0), QString::fromUtf8("Office — connected"));
    EXPECT_EQ(picker->itemText(1), QString::fromUtf8("Home — saved"));
    EXPECT_EQ(picker->itemText(2), QString::fromUtf8("Lab — saved"));
    EXPECT_EQ(picker->itemText(3), QStringLiteral("Cafe"));
    // Confirms that the slow answers were really waited for; otherwise a short gap would prove
    // nothing.
    EXPECT_GE(clock.elapsed(), 2000);
    // Below even one call that gives up after half a second, yet loose enough for a machine with
    // every core busy.
    EXPECT_LT(longestGap, 450);
}

} // namespace
} // namespace zenspan::screenstest
