#pragma once

#include "model/AutomationRule.h"
#include "screens/RuleDescriptions.h"
#include "screens/ScreenEnvironment.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace zenspan {

class CardView;
class Workspace;

// One rule in the Automation tab: its trigger icon, the trigger and action sentences, the
// Enabled switch (writes and saves at once) and a delete button. A double click on the row, or
// Return while it has the keyboard focus (shown by a ring), opens the rule (`onOpen`).
//
// Object names: "ruleRow", "ruleIcon" (property "symbol"), "ruleTrigger", "ruleAction",
// "ruleEnabled", "ruleDelete".
class RuleRow final : public QWidget {
    Q_OBJECT
public:
    RuleRow(AutomationRule* rule, QString workspaceName, RuleDescriptions::AppNamer appName,
            std::function<void()> onDelete, std::function<void()> save, QWidget* parent = nullptr);

    std::function<void()> onOpen;

    // The trigger's symbol: "display", "clock", "wifi", "app.badge", "questionmark" (none).
    static QString iconName(const std::optional<AutomationRule::Trigger>& trigger);
    // The trigger sentence ("—" when the trigger does not decode) and the action sentence.
    static std::pair<QString, QString> summary(const AutomationRule& rule, const QString& workspaceName,
                                               const RuleDescriptions::AppNamer& appName);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AutomationRule> m_rule;
    QString m_workspaceName;
    RuleDescriptions::AppNamer m_appName;
    QLabel* m_icon = nullptr;
    QLabel* m_trigger = nullptr;
    QLabel* m_action = nullptr;
    QCheckBox* m_enabled = nullptr;
};

// The Automation tab of the detail view: the workspace's rules, one row each, with Add Rule
// (the rule editor as a sheet) and a warning while automation is off for the whole app.
//
// Object names: "automationTab", "addRuleButton", "autoSwitchOffNote", "rulesCard",
// "noRulesText", the rows and "ruleDivider" after each.
class AutomationTabView final : public QWidget {
    Q_OBJECT
public:
    AutomationTabView(Workspace* workspace, ScreenEnvironment environment, QWidget* parent = nullptr);

    // Opens the rule editor on `rule`, or to add one when it is null; tests replace it.
    std::function<void(Workspace&, AutomationRule* rule)> openEditor;

    // The workspace's rules ordered by the text of their ids.
    static QList<AutomationRule*> sortedRules(const Workspace& workspace);

    // Removes the rule from the workspace and the store, and saves.
    void deleteRule(AutomationRule* rule);

private:
    void edit(AutomationRule* rule);
    void rebuildRows();
    void updateNote();
    void save();

    QPointer<Workspace> m_workspace;
    ScreenEnvironment m_env;
    QLabel* m_note = nullptr;
    CardView* m_card = nullptr;
    QWidget* m_rows = nullptr;
    bool m_rebuildQueued = false;
};

} // namespace zenspan
