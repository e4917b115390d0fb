/*
 * Lets the user build or change one automation rule in a dialog, with the values held apart from
 * the widgets. Widget handlers write into a RuleEditorState, then re-evaluate whether the form can
 * be stored; the refill methods go the other way and push the state into the widgets with signals
 * blocked, so a refill never counts as a user choice. Storing turns the state back into a trigger,
 * action and shortcut, either on the rule being edited or on a new one added to the workspace.
 * Networks and Focus shortcuts arrive through coroutines that can finish after the dialog is gone,
 * so they check a QPointer before touching it.
 */
#include "screens/RuleEditor.h"

#include "automation/FocusShortcuts.h"
#include "automation/ShortcutsRunner.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/WindowEntry.h"
#include "model/Workspace.h"
#include "screens/RuleDescriptions.h"
#include "services/AppDependencies.h"
#include "support/Coroutines.h"
#include "support/Localization.h"
#include "support/TextRules.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/HoverButtonStyle.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace zenspan {

namespace {

using Kind = RuleEditorState::Kind;
// The order is also the item order of the trigger picker: its index is looked up here to get a
// kind, and a kind is looked up here to get its index. Adding a kind also needs a title, a case in
// makeTrigger() and of(), and a page number in kindChanged().
const QList<Kind> kAllKinds{Kind::displayConnected, Kind::displayDisconnected, Kind::schedule, Kind::wifi, Kind::app};

// A display size as a whole number for a label: non-finite values read 0, the rest are clamped
// to the integer range.
qint64 wholeNumber(double v) {
    if (!std::isfinite(v))
        return 0;
    // double cannot hold every 64-bit integer, so the bound is computed as a double and the
    // comparison stays in floating point until the final conversion.
    const double limit = double(std::numeric_limits<qint64>::max());
    // Fractions are cut, not rounded: 1919.6 reads 1919.
    return qint64(std::clamp(std::trunc(v), -limit, limit));
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    AppStyle::makeCaption(label);
    return label;
}

} // namespace

QString RuleEditorState::title(Kind kind) {
    switch (kind) {
    case Kind::displayConnected:
        return localized("A display connects");
    case Kind::displayDisconnected:
        return localized("A display disconnects");
    case Kind::schedule:
        return localized("At a time");
    case Kind::wifi:
        return localized("Joining a Wi-Fi network");
    case Kind::app:
        return localized("An app launches");
    }
    // Reached only for a value outside the enumeration; having no default case lets the compiler
    // warn when a new kind has no title.
    return {};
}

// Walks the connected list first, so when both lists hold a display of the same name the connected
// one is kept with its size. For example, connected A, B and saved B, C, C give A, B, C. The
// position in the result is what displayIndex means, so callers must pass lists built the same way
// to of() and makeTrigger().
QList<DisplayRef> RuleEditorState::displayChoices(const QList<DisplayRef>& connected, const QList<DisplayRef>& saved) {
    QList<DisplayRef> choices;
    QSet<QString> names;
    for (const QList<DisplayRef>* list : {&connected, &saved}) {
        for (const DisplayRef& display : *list) {
            if (names.contains(display.name))
                continue;
            names.insert(display.name);
            choices.append(display);
        }
    }
    return choices;
}

QString RuleEditorState::displayLabel(const DisplayRef& display) {
    // One arg() call with three values substitutes them in a single pass. With chained calls, a
    // display name that itself contains "%2" would be filled in with the width.
    return localized("%1 · %2 × %3")
        .arg(display.name, QString::number(wholeNumber(display.width)), QString::number(wholeNumber(display.height)));
}

// Removing the last day is allowed. The set is then empty, and makeTrigger() gives no trigger
// until a day is chosen again.
void RuleEditorState::toggleDay(qint64 day) {
    if (weekdays.count(day))
        weekdays.erase(day);
    else
        weekdays.insert(day);
}

// Looks only at the fields of the current kind, so leftovers from another kind neither block the
// rule nor get into it. Both the enabled state of the store button and the storing itself rely on
// this result, which keeps the two in agreement about what a complete trigger is.
std::optional<AutomationRule::Trigger> RuleEditorState::makeTrigger(const QList<DisplayRef>& choices) const {
    using T = AutomationRule::Trigger;
    switch (kind) {
    case Kind::displayConnected:
    case Kind::displayDisconnected:
        // The index can be out of range: of() gives -1 for a display that is not among the
        // choices, the picker reports -1 when nothing is selected, and the default 0 is already
        // too large for an empty list.
        if (displayIndex < 0 || displayIndex >= choices.size())
            return std::nullopt;
        if (kind == Kind::displayConnected)
            return T(T::DisplayConnected{choices[displayIndex]});
        return T(T::DisplayDisconnected{choices[displayIndex]});
    case Kind::schedule:
        if (weekdays.empty())
            return std::nullopt;
        return T(T::Schedule{minuteOfDay(), weekdays});
    case Kind::wifi: {
        // Outer whitespace is dropped before the test, so a name made only of spaces counts as
        // missing and " Home " is stored as "Home".
        const QString name = text::trimmingWhitespaces(ssid);
        if (name.isEmpty())
            return std::nullopt;
        return T(T::WifiNetwork{name});
    }
    case Kind::app:
        if (!appBundleID)
            return std::nullopt;
        return T(T::AppLaunched{*appBundleID});
    }
    return std::nullopt;
}

bool RuleEditorState::actionIsComplete() const {
    return !(action == AutomationRule::Action::runShortcut && shortcut.isEmpty());
}

// Gives null when the trigger is incomplete, otherwise a rule fresh from new that the caller has
// to hand on; save() passes it straight to the workspace. An unchosen shortcut is stored as no
// value, not as an empty name, which is the form of() reads back.
AutomationRule* RuleEditorState::makeRule(const QList<DisplayRef>& choices) const {
    const std::optional<AutomationRule::Trigger> trigger = makeTrigger(choices);
    if (!trigger)
        return nullptr;
    auto* rule = new AutomationRule(*trigger, action, true);
    rule->setShortcutName(shortcut.isEmpty() ? std::nullopt : std::optional<QString>(shortcut));
    return rule;
}

// Action and shortcut are copied before the trigger is examined, so a rule whose trigger does not
// decode still shows those two, while the trigger fields keep their defaults. Only the fields of
// the rule's own kind are filled; the other kinds start from their defaults if the user switches
// to them.
RuleEditorState RuleEditorState::of(const AutomationRule& rule, const QList<DisplayRef>& choices) {
    using T = AutomationRule::Trigger;
    RuleEditorState state;
    state.action = rule.action();
    state.shortcut = rule.shortcutName().value_or(QString());
    const std::optional<T> trigger = rule.trigger();
    if (!trigger)
        return state;
    // Compares names alone, as displayChoices() does when it drops duplicates, so a display stored
    // with another size still matches. Gives -1 when the name is not found.
    auto displayAt = [&](const DisplayRef& display) {
        for (int i = 0; i < choices.size(); ++i)
            if (choices[i].name == display.name)
                return i;
        return -1;
    };
    if (const auto* connected = trigger->get<T::DisplayConnected>()) {
        state.kind = Kind::displayConnected;
        state.displayIndex = displayAt(connected->display);
    } else if (const auto* disconnected = trigger->get<T::DisplayDisconnected>()) {
        state.kind = Kind::displayDisconnected;
        state.displayIndex = displayAt(disconnected->display);
    } else if (const auto* schedule = trigger->get<T::Schedule>()) {
        state.kind = Kind::schedule;
        // Splits minutes since midnight into hour and minute: 570 gives 9 and 30. The modulo 24
        // wraps values past one day, so 1510 gives 25 hours, which wraps to 1, and 10 minutes.
        state.time = QTime(int(schedule->minuteOfDay / 60 % 24), int(schedule->minuteOfDay % 60));
        state.weekdays = schedule->weekdays;
    } else if (const auto* wifi = trigger->get<T::WifiNetwork>()) {
        state.kind = Kind::wifi;
        state.ssid = wifi->ssid;
    } else if (const auto* app = trigger->get<T::AppLaunched>()) {
        state.kind = Kind::app;
        state.appBundleID = app->bundleID;
    }
    return state;
}

// Returns at once without waiting for the user. The returned pointer is valid only until the sheet
// closes, so a caller that keeps it needs a QPointer. Modality is set before show() because Qt
// does not apply a change of modality to a window that is already visible.
RuleEditor* RuleEditor::present(Workspace* workspace, ScreenEnvironment environment, QWidget* parent,
                                AutomationRule* editing) {
    auto* editor = new RuleEditor(workspace, std::move(environment), parent ? parent->window() : nullptr, editing);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    editor->show();
    return editor;
}

// Builds the widgets first and loads the state into them at the end. The order matters: handlers
// call updateEnabled(), which uses the store button created last, so nothing may fire them before
// that button exists.
RuleEditor::RuleEditor(Workspace* workspace, ScreenEnvironment environment, QWidget* parent, AutomationRule* editing)
    : QDialog(parent), m_workspace(workspace), m_env(std::move(environment)), m_editing(editing) {
    setObjectName(QStringLiteral("ruleEditor"));
    // displayChoices() reads the workspace, the environment and the edited rule, all set by the
    // initializer list. The same list fills the display picker below, so the index found here
    // points at the same entry there.
    if (m_editing)
        m_state = RuleEditorState::of(*m_editing, displayChoices());
    const QString title = m_editing ? localized("Edit Rule") : localized("Add Rule");
    setWindowTitle(title);
    setFixedSize(sheetWidth, sheetHeight);
    // Set before loadShortcuts() runs at the end of the constructor, so the first listing uses
    // this default. A replacement assigned from outside takes effect from the next loadShortcuts()
    // on.
    listShortcuts = [] { return ShortcutsRunner::list(); };
    installFocusShortcuts = [] { return FocusShortcuts::install(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto* heading = new QLabel(title, this);
    heading->setFont(AppStyle::font(AppStyle::TextStyle::title2, QFont::DemiBold));
    column->addWidget(heading);

    // When
    auto* when = new QGroupBox(localized("When"), this);
    auto* whenForm = new QFormLayout(when);
    m_kindPicker = new QComboBox(when);
    m_kindPicker->setObjectName(QStringLiteral("triggerKind"));
    for (Kind kind : kAllKinds)
        m_kindPicker->addItem(RuleEditorState::title(kind));
    whenForm->addRow(localized("&Trigger"), m_kindPicker);
    // Page numbers follow the order of the addWidget() calls: displays 0, schedule 1, Wi-Fi 2, app
    // 3. The table in kindChanged() has to match.
    m_fields = new QStackedWidget(when);
    whenForm->addRow(m_fields);

    // Displays (both display kinds share the page).
    auto* displayPage = new QWidget(m_fields);
    auto* displayForm = new QFormLayout(displayPage);
    displayForm->setContentsMargins(0, 0, 0, 0);
    m_displayPicker = new QComboBox(displayPage);
    m_displayPicker->setObjectName(QStringLiteral("displayPicker"));
    for (const DisplayRef& display : displayChoices())
        m_displayPicker->addItem(RuleEditorState::displayLabel(display));
    displayForm->addRow(localized("&Display"), m_displayPicker);
    // Connected only after the items are in, because a combo box selects its first item as soon as
    // one is added, and that would overwrite the display index of an edited rule with 0.
    connect(m_displayPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.displayIndex = index;
        updateEnabled();
    });
    m_fields->addWidget(displayPage);

    // Schedule
    auto* schedulePage = new QWidget(m_fields);
    auto* scheduleForm = new QFormLayout(schedulePage);
    scheduleForm->setContentsMargins(0, 0, 0, 0);
    m_timeEdit = new QTimeEdit(m_state.time, schedulePage);
    m_timeEdit->setObjectName(QStringLiteral("timeEdit"));
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm"));
    // Does not call updateEnabled(), since makeTrigger() puts no condition on the time.
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, [this](QTime t) { m_state.time = t; });
    scheduleForm->addRow(localized("T&ime"), m_timeEdit);
    auto* days = new QWidget(schedulePage);
    auto* dayRow = new QHBoxLayout(days);
    dayRow->setContentsMargins(0, 0, 0, 0);
    dayRow->setSpacing(4);
    // Stored days count from Sunday = 1, and the row starts on Monday, which puts 1 at the end.
    for (const qint64 day : {2, 3, 4, 5, 6, 7, 1}) {
        // Qt counts from Monday = 1 to Sunday = 7: stored 2 becomes 1, stored 7 becomes 6, and
        // stored 1 becomes 7.
        const int qtDay = day == 1 ? 7 : int(day) - 1;
        auto* button = new HoverButton(QLocale().dayName(qtDay, QLocale::NarrowFormat), HoverButtonStyle::Look::bordered, days);
        button->setObjectName(QStringLiteral("day%1").arg(day));
        button->setCheckable(true);
        // updateDayButtons() reads this property to know which day a button stands for.
        button->setProperty("day", day);
        // A checkable button flips itself on a click; the state is toggled separately and then
        // written back to the buttons, so the state decides what they show.
        connect(button, &QPushButton::clicked, this, [this, day] {
            m_state.toggleDay(day);
            updateDayButtons();
            updateEnabled();
        });
        dayRow->addWidget(button);
        m_dayButtons.append(button);
    }
    dayRow->addStretch(1);
    scheduleForm->addRow(localized("Days"), days);
    m_fields->addWidget(schedulePage);

    // Wi-Fi
    auto* wifiPage = new QWidget(m_fields);
    auto* wifiForm = new QFormLayout(wifiPage);
    wifiForm->setContentsMargins(0, 0, 0, 0);
    m_networkPicker = new QComboBox(wifiPage);
    m_networkPicker->setObjectName(QStringLiteral("networkPicker"));
    connect(m_networkPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index of -1 means no selection and leaves the chosen network alone. The name comes
        // from the item data because the visible label may carry a suffix such as "— connected".
        if (index >= 0)
            m_state.ssid = m_networkPicker->itemData(index).toString();
        updateEnabled();
    });
    wifiForm->addRow(localized("&Network"), m_networkPicker);
    auto* refresh = new HoverButton(localized("R&efresh"), HoverButtonStyle::Look::automatic, wifiPage);
    refresh->setObjectName(QStringLiteral("refreshNetworks"));
    connect(refresh, &QPushButton::clicked, this, [this] { detach(loadNetworks()); });
    wifiForm->addRow(QString(), refresh);
    wifiForm->addRow(caption(localized("The rule only waits for the computer to join this network — you connect as "
                                       "usual, with the passwords your network settings keep."),
                             wifiPage));
    m_fields->addWidget(wifiPage);

    // App
    auto* appPage = new QWidget(m_fields);
    auto* appForm = new QFormLayout(appPage);
    appForm->setContentsMargins(0, 0, 0, 0);
    auto* appRow = new QWidget(appPage);
    auto* appLayout = new QHBoxLayout(appRow);
    appLayout->setContentsMargins(0, 0, 0, 0);
    m_appName = new QLabel(appRow);
    m_appName->setObjectName(QStringLiteral("appName"));
    m_appName->setTextFormat(Qt::PlainText);
    AppStyle::setTextColor(m_appName, AppStyle::secondary(this));
    appLayout->addWidget(m_appName);
    auto* choose = new HoverButton(localized("&Choose…"), HoverButtonStyle::Look::automatic, appRow);
    choose->setObjectName(QStringLiteral("chooseApp"));
    connect(choose, &QPushButton::clicked, this, &RuleEditor::chooseApp);
    appLayout->addWidget(choose);
    appLayout->addStretch(1);
    appForm->addRow(localized("App"), appRow);
    m_fields->addWidget(appPage);
    column->addWidget(when);

    // Then
    auto* then = new QGroupBox(localized("Then"), this);
    auto* thenForm = new QFormLayout(then);
    m_actionPicker = new QComboBox(then);
    m_actionPicker->setObjectName(QStringLiteral("actionPicker"));
    // The items must be in the order of AutomationRule::allActions(), because the handler below
    // and the initial selection translate between index and action by position alone.
    m_actionPicker->addItem(localized("Switch to %1").arg(m_workspace ? m_workspace->name() : QString()));
    m_actionPicker->addItem(localized("Rearrange windows for the displays connected now"));
    m_actionPicker->addItem(localized("Only run a shortcut"));
    connect(m_actionPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.action = AutomationRule::allActions().value(index, AutomationRule::Action::activateWorkspace);
        updateEnabled();
    });
    thenForm->addRow(localized("&Action"), m_actionPicker);
    m_shortcutPicker = new QComboBox(then);
    m_shortcutPicker->setObjectName(QStringLiteral("shortcutPicker"));
    connect(m_shortcutPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_state.shortcut = m_shortcutPicker->itemData(index).toString();
        updateEnabled();
    });
    thenForm->addRow(localized("&Shortcut"), m_shortcutPicker);
    auto* shortcutsCaption =
        caption(localized("Shortcuts are the programs in %1 — a rule runs one after its action.")
                    .arg(QDir::toNativeSeparators(ShortcutsRunner::folder())),
                then);
    shortcutsCaption->setObjectName(QStringLiteral("shortcutsCaption"));
    thenForm->addRow(shortcutsCaption);
    auto* buttons = new QWidget(then);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_createFocus = new HoverButton(localized("Create &Focus Shortcuts…"), HoverButtonStyle::Look::automatic, buttons);
    m_createFocus->setObjectName(QStringLiteral("createFocusShortcuts"));
    connect(m_createFocus, &QPushButton::clicked, this, &RuleEditor::createFocusShortcuts);
    buttonRow->addWidget(m_createFocus);
    auto* refreshList = new HoverButton(localized("Refresh &List"), HoverButtonStyle::Look::automatic, buttons);
    refreshList->setObjectName(QStringLiteral("refreshShortcuts"));
    connect(refreshList, &QPushButton::clicked, this, &RuleEditor::loadShortcuts);
    buttonRow->addWidget(refreshList);
    buttonRow->addStretch(1);
    thenForm->addRow(buttons);
    // Only where the desktop lets a program switch Do Not Disturb.
    auto* focusCaption = caption(localized("Adds “Zenspan Focus On” and “Zenspan Focus Off” (Do Not Disturb); then "
                                           "press Refresh List."),
                                 then);
    focusCaption->setObjectName(QStringLiteral("focusShortcutsCaption"));
    thenForm->addRow(focusCaption);
    const bool offersFocus = FocusShortcuts::desktopOffersDoNotDisturb();
    m_createFocus->setVisible(offersFocus);
    focusCaption->setVisible(offersFocus);
    column->addWidget(then);
    column->addStretch(1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* cancel = new HoverButton(localized("Cancel"), HoverButtonStyle::Look::automatic, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    m_addButton = new HoverButton(m_editing ? localized("Sa&ve") : localized("Add &Rule"), HoverButtonStyle::Look::prominent,
                                  this);
    m_addButton->setObjectName(QStringLiteral("addRuleButton"));
    m_addButton->setDefault(true);
    connect(m_addButton, &QPushButton::clicked, this, &RuleEditor::save);
    bottom->addWidget(m_addButton);
    column->addLayout(bottom);

    // Connected after the kinds were added, so filling the picker does not reset the kind taken
    // from an edited rule.
    connect(m_kindPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.kind = kAllKinds.value(index, Kind::displayConnected);
        kindChanged();
    });
    // The form shows the state (a rule being edited, or the defaults).
    {
        // The state already holds these values, so the handlers have nothing to learn from showing
        // them and stay blocked.
        const QSignalBlocker blockDisplay(m_displayPicker), blockTime(m_timeEdit), blockAction(m_actionPicker);
        m_displayPicker->setCurrentIndex(m_state.displayIndex);
        m_timeEdit->setTime(m_state.time);
        m_actionPicker->setCurrentIndex(int(AutomationRule::allActions().indexOf(m_state.action)));
    }
    m_fields->setCurrentIndex(0);
    // The picker already stands on its first item, and selecting that again would emit no signal,
    // so page 0 is set directly above. For another kind the change runs kindChanged(), which picks
    // the page and, for a Wi-Fi rule, starts looking for networks.
    if (m_state.kind != Kind::displayConnected)
        m_kindPicker->setCurrentIndex(int(kAllKinds.indexOf(m_state.kind)));
    fillShortcutPicker();
    fillNetworkPicker();
    updateDayButtons();
    updateAppName();
    loadShortcuts();
    updateEnabled();
}

// Collects the candidates afresh on each call and leaves ordering and duplicates to
// RuleEditorState. The edited rule's display goes in last, so a connected or saved display of the
// same name takes its place, and saving then stores that entry in the rule.
QList<DisplayRef> RuleEditor::displayChoices() const {
    QList<DisplayRef> connected;
    if (m_env.appState) {
        for (const DisplayInfo& display : m_env.appState->connectedDisplays())
            connected.append(display.ref);
    }
    QList<DisplayRef> saved;
    if (m_workspace) {
        for (const WindowEntry* entry : m_workspace->windows())
            saved.append(entry->display());
    }
    // The display of the rule being edited stays a choice when nothing else knows it.
    if (const std::optional<AutomationRule::Trigger> trigger = m_editing ? m_editing->trigger() : std::nullopt) {
        using T = AutomationRule::Trigger;
        if (const auto* connectedTrigger = trigger->get<T::DisplayConnected>())
            saved.append(connectedTrigger->display);
        else if (const auto* disconnected = trigger->get<T::DisplayDisconnected>())
            saved.append(disconnected->display);
    }
    return RuleEditorState::displayChoices(connected, saved);
}

// Shows the page of the chosen kind and starts a network search when that kind is Wi-Fi, so
// networks are not looked up for rules that do not need them.
void RuleEditor::kindChanged() {
    static const QHash<Kind, int> pages{{Kind::displayConnected, 0}, {Kind::displayDisconnected, 0},
                                        {Kind::schedule, 1},         {Kind::wifi, 2},
                                        {Kind::app, 3}};
    m_fields->setCurrentIndex(pages.value(m_state.kind));
    if (m_state.kind == Kind::wifi) {
        if (WiFiMonitor* wifi = m_env.dependencies ? m_env.dependencies->wifi() : nullptr) {
            // The handler stays with the monitor after this dialog closes, so it holds a QPointer
            // and does nothing once the editor is destroyed.
            QPointer<RuleEditor> self = this;
            wifi->onAuthorizationChange = [self] {
                if (self)
                    detach(self->loadNetworks());
            };
        }
        detach(loadNetworks());
    }
    updateEnabled();
}

void RuleEditor::updateEnabled() {
    m_addButton->setEnabled(m_state.makeTrigger(displayChoices()).has_value() && m_state.actionIsComplete());
}

void RuleEditor::updateDayButtons() {
    for (QPushButton* button : m_dayButtons) {
        const bool on = m_state.weekdays.count(button->property("day").toLongLong()) > 0;
        // setChecked() emits toggled() when the value changes; blocking it keeps this sync from
        // looking like user input.
        const QSignalBlocker block(button);
        button->setChecked(on);
        AppStyle::setTextColor(button, on ? AppStyle::accent(this) : palette().color(QPalette::ButtonText));
    }
}

void RuleEditor::updateAppName() {
    if (!m_state.appBundleID) {
        m_appName->setText(localized("None"));
        return;
    }
    m_appName->setText(RuleDescriptions::appNamer(AppIconView::workspace())(*m_state.appBundleID));
}

void RuleEditor::chooseApp() {
    if (!m_env.chooseApplication)
        return;
    QPointer<RuleEditor> self = this;
    // The chooser does not block, so its completion may come after the editor was closed; the
    // guard has to be tested before any member is used.
    m_env.chooseApplication(this, localized("Choose"), [self](const QStringList& ids) {
        if (!self)
            return;
        // Cancelled: the application chosen before stays.
        if (ids.isEmpty())
            return;
        self->m_state.appBundleID = ids.first();
        self->updateAppName();
        self->updateEnabled();
    });
}

// Rebuilds the picker from the last result and selects the network held in the state. Without the
// blocker, clearing and adding the first item would run the selection handler and replace the
// chosen network with whatever comes first. The placeholder guarantees at least one item, so
// falling back to index 0 is valid.
void RuleEditor::fillNetworkPicker() {
    const QSignalBlocker block(m_networkPicker);
    m_networkPicker->clear();
    if (m_networks.isEmpty()) {
        m_networkPicker->addItem(m_loadingNetworks ? localized("Looking for networks…") : localized("No networks found"),
                                 QString());
    }
    for (const WiFiNetworks::Network& network : m_networks) {
        QString label = network.name;
        if (network.kind == WiFiNetworks::Kind::current)
            label = localized("%1 — connected").arg(network.name);
        else if (network.kind == WiFiNetworks::Kind::saved)
            label = localized("%1 — saved").arg(network.name);
        m_networkPicker->addItem(label, network.name);
    }
    const int index = m_networkPicker->findData(m_state.ssid);
    m_networkPicker->setCurrentIndex(index >= 0 ? index : 0);
}

// Shows the searching text, waits for the list, then settles which network is chosen. Adding a
// rule with "Home" chosen and only "Cafe" found moves the choice to "Cafe"; editing keeps "Home"
// and puts it on top of the list. With nothing found while adding, the choice becomes empty and
// the rule cannot be stored. Without a monitor it goes through with an empty list and never
// suspends.
QCoro::Task<> RuleEditor::loadNetworks() {
    QPointer<RuleEditor> self = this;
    WiFiMonitor* wifi = m_env.dependencies ? m_env.dependencies->wifi() : nullptr;
    m_loadingNetworks = true;
    fillNetworkPicker();
    QList<WiFiNetworks::Network> networks;
    if (wifi)
        networks = co_await WiFiNetworks::list(*wifi);
    // The editor may have been destroyed during the wait. From here on members are reached only
    // through self, and the local list lives in the coroutine itself.
    if (!self)
        co_return;
    self->m_loadingNetworks = false;
    const bool listed = std::any_of(networks.begin(), networks.end(), [&](const WiFiNetworks::Network& n) {
        return n.name == self->m_state.ssid;
    });
    // The network of the rule being edited stays chosen, in range or not.
    if (self->m_editing && !listed && !self->m_state.ssid.isEmpty())
        networks.prepend(WiFiNetworks::Network{self->m_state.ssid, WiFiNetworks::Kind::saved});
    else if (self->m_state.ssid.isEmpty() || !listed)
        self->m_state.ssid = networks.isEmpty() ? QString() : networks.first().name;
    self->m_networks = networks;
    self->fillNetworkPicker();
    self->updateEnabled();
}

// The first item stands for no shortcut. Signals are blocked so that rebuilding the list does not
// clear the shortcut held in the state.
void RuleEditor::fillShortcutPicker() {
    const QSignalBlocker block(m_shortcutPicker);
    m_shortcutPicker->clear();
    m_shortcutPicker->addItem(localized("None"), QString());
    for (const QString& name : m_shortcuts)
        m_shortcutPicker->addItem(name, name);
    const int index = m_shortcutPicker->findData(m_state.shortcut);
    m_shortcutPicker->setCurrentIndex(index >= 0 ? index : 0);
}

void RuleEditor::loadShortcuts() {
    m_shortcuts = listShortcuts ? listShortcuts() : QStringList{};
    fillShortcutPicker();
}

// Runs at most one installation at a time: the flag refuses a second start until the first has
// finished. The picker is not reloaded afterwards; the user does that with Refresh List, as the
// caption says.
void RuleEditor::createFocusShortcuts() {
    if (m_creating || !installFocusShortcuts)
        return;
    m_creating = true;
    m_createFocus->setEnabled(false);
    m_createFocus->setText(localized("Creating…"));
    QPointer<RuleEditor> self = this;
    // A copy goes into the task, so the call does not have to reach back into an editor that may
    // be gone.
    auto install = installFocusShortcuts;
    startMainActorTask(this, [self, install]() -> QCoro::Task<> {
        const int installed = co_await install();
        Q_UNUSED(installed);
        if (!self)
            co_return;
        self->m_creating = false;
        self->m_createFocus->setEnabled(true);
        self->m_createFocus->setText(localized("Create &Focus Shortcuts…"));
    });
}

// Does nothing, and leaves the sheet open, when the workspace has been destroyed; the QPointer is
// null then.
void RuleEditor::save() {
    if (!m_workspace)
        return;
    if (m_editing) {
        // Checked again here because save() is public and can be called without going through the
        // button. Nothing on the rule is touched until the whole form has passed, so it is never
        // left half changed.
        const std::optional<AutomationRule::Trigger> trigger = m_state.makeTrigger(displayChoices());
        if (!trigger || !m_state.actionIsComplete())
            return;
        m_editing->setTriggerData(trigger->encoded());
        m_editing->setActionRaw(AutomationRule::rawValue(m_state.action));
        m_editing->setShortcutName(m_state.shortcut.isEmpty() ? std::nullopt : std::optional<QString>(m_state.shortcut));
        if (m_env.context)
            (void)m_env.context->save();
        accept();
        return;
    }
    AutomationRule* rule = m_state.makeRule(displayChoices());
    if (!rule)
        return;
    m_workspace->addRule(rule);
    if (m_env.context)
        (void)m_env.context->save();
    accept();
}

} // namespace zenspan
