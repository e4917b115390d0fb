#pragma once

#include "model/AutomationRule.h"
#include "model/DisplayRef.h"
#include "screens/ScreenEnvironment.h"
#include "services/WiFiMonitor.h"

#include <QDialog>
#include <QPointer>
#include <QTime>
#include <optional>
#include <set>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimeEdit;

namespace zenspan {

class Workspace;

// What the rule editor holds, apart from its widgets: the chosen trigger kind and the fields of
// every kind (kept while the user switches kinds), the action and the shortcut.
struct RuleEditorState {
    enum class Kind { displayConnected, displayDisconnected, schedule, wifi, app };
    static QString title(Kind kind);

    Kind kind = Kind::displayConnected;
    int displayIndex = 0;
    QTime time = QTime(9, 0);
    std::set<qint64> weekdays{2, 3, 4, 5, 6};
    QString ssid;
    std::optional<QString> appBundleID;
    AutomationRule::Action action = AutomationRule::Action::activateWorkspace;
    QString shortcut;

    // The connected displays, then the displays of the workspace's saved windows, each name once.
    static QList<DisplayRef> displayChoices(const QList<DisplayRef>& connected, const QList<DisplayRef>& saved);
    // "Name · 1920 × 1080" (sizes that are not finite whole numbers read 0).
    static QString displayLabel(const DisplayRef& display);
    qint64 minuteOfDay() const { return qint64(time.hour()) * 60 + time.minute(); }
    void toggleDay(qint64 day);
    // The trigger the form describes; none while it is incomplete.
    std::optional<AutomationRule::Trigger> makeTrigger(const QList<DisplayRef>& choices) const;
    // False only for "Only run a shortcut" without a shortcut.
    bool actionIsComplete() const;
    // The rule to store: enabled, with the shortcut when one is chosen. None while incomplete.
    AutomationRule* makeRule(const QList<DisplayRef>& choices) const;
    // The form showing `rule` (its display found by name among `choices`); the defaults where
    // its trigger does not decode.
    static RuleEditorState of(const AutomationRule& rule, const QList<DisplayRef>& choices);
};

// The sheet in which the user adds one automation rule to a workspace (520 × 560): "When"
// (trigger kind and its fields) and "Then" (action and shortcut). Add Rule stores a new,
// enabled rule and saves; Cancel stores nothing. Given a rule of the workspace, the sheet
// ("Edit Rule") shows that rule, and Save writes the form back into it (its id and enabled
// state stay).
//
// Object names: "ruleEditor", "triggerKind", "displayPicker", "timeEdit", "day<N>" (N = 1 for
// Sunday … 7), "networkPicker", "refreshNetworks", "appName", "chooseApp", "actionPicker",
// "shortcutPicker", "createFocusShortcuts" and "focusShortcutsCaption" (on GNOME only, where
// the desktop lets a program switch Do Not Disturb), "refreshShortcuts", "shortcutsCaption",
// "cancelButton", "addRuleButton".
class RuleEditor final : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 560;

    // `editing`: a rule of `workspace` to change; none to add one.
    RuleEditor(Workspace* workspace, ScreenEnvironment environment, QWidget* parent = nullptr,
               AutomationRule* editing = nullptr);

    // Shows the editor as a sheet of `parent`'s window; it deletes itself when closed.
    static RuleEditor* present(Workspace* workspace, ScreenEnvironment environment, QWidget* parent,
                               AutomationRule* editing = nullptr);

    const RuleEditorState& state() const { return m_state; }
    QList<DisplayRef> displayChoices() const;

    // The names of the user's shortcuts, and the Wi-Fi networks (tests call these directly).
    void loadShortcuts();
    QCoro::Task<> loadNetworks();
    void save();

    // Replaces how shortcuts are listed and installed (tests).
    std::function<QStringList()> listShortcuts;
    std::function<QCoro::Task<int>()> installFocusShortcuts;

private:
    void kindChanged();
    void updateEnabled();
    void updateDayButtons();
    void updateAppName();
    void fillNetworkPicker();
    void fillShortcutPicker();
    void chooseApp();
    void createFocusShortcuts();

    QPointer<Workspace> m_workspace;
    ScreenEnvironment m_env;
    QPointer<AutomationRule> m_editing;
    RuleEditorState m_state;
    QStringList m_shortcuts;
    QList<WiFiNetworks::Network> m_networks;
    bool m_loadingNetworks = false;
    bool m_creating = false;

    QComboBox* m_kindPicker = nullptr;
    QStackedWidget* m_fields = nullptr;
    QComboBox* m_displayPicker = nullptr;
    QTimeEdit* m_timeEdit = nullptr;
    QList<QPushButton*> m_dayButtons;
    QComboBox* m_networkPicker = nullptr;
    QLabel* m_appName = nullptr;
    QComboBox* m_actionPicker = nullptr;
    QComboBox* m_shortcutPicker = nullptr;
    QPushButton* m_createFocus = nullptr;
    QPushButton* m_addButton = nullptr;
};

} // namespace zenspan
