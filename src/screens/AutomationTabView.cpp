/*
 * Lists the automation rules of a workspace and carries out what the user does to them. A row
 * writes its rule's enabled flag itself, while saving, deleting and opening go through callbacks
 * to the tab. A change of a rule refreshes its row in place; a change of the workspace's rules or
 * name queues a rebuild that replaces the rows. Rows and their callbacks hold rules through
 * guarded pointers, because a rule can be gone while its row still exists.
 */
#include "screens/AutomationTabView.h"

#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "screens/RuleEditor.h"
#include "services/AppDependencies.h"
#include "support/Localization.h"
#include "widgets/AppIconView.h"
#include "widgets/AppStyle.h"
#include "widgets/CardView.h"
#include "widgets/HoverButtonStyle.h"
#include "widgets/HoverHighlight.h"
#include "widgets/HoverIconButtonStyle.h"
#include "widgets/SymbolIcons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zenspan {

QString RuleRow::iconName(const std::optional<AutomationRule::Trigger>& trigger) {
    if (!trigger)
        return QStringLiteral("questionmark");
    switch (trigger->kind()) {
    case AutomationRule::Trigger::Kind::displayConnected:
    case AutomationRule::Trigger::Kind::displayDisconnected:
        return QStringLiteral("display");
    case AutomationRule::Trigger::Kind::schedule:
        return QStringLiteral("clock");
    case AutomationRule::Trigger::Kind::wifiNetwork:
        return QStringLiteral("wifi");
    case AutomationRule::Trigger::Kind::appLaunched:
        return QStringLiteral("app.badge");
    }
    // Reached only by a kind that the switch does not list; it gets the same symbol as a missing
    // trigger.
    return QStringLiteral("questionmark");
}

std::pair<QString, QString> RuleRow::summary(const AutomationRule& rule, const QString& workspaceName,
                                             const RuleDescriptions::AppNamer& appName) {
    // The action sentence does not depend on the trigger, so a rule without a readable trigger
    // still says what it does.
    const std::optional<AutomationRule::Trigger> trigger = rule.trigger();
    const QString when = trigger ? RuleDescriptions::triggerDescription(*trigger, appName) : QStringLiteral("—");
    return {when, RuleDescriptions::actionDescription(rule.action(), workspaceName, rule.shortcutName())};
}

// The row keeps its own copy of the workspace name. A rename therefore does not reach an existing
// row through refresh; it takes the tab's rebuild, which makes new rows with the new name.
RuleRow::RuleRow(AutomationRule* rule, QString workspaceName, RuleDescriptions::AppNamer appName,
                 std::function<void()> onDelete, std::function<void()> save, QWidget* parent)
    : QWidget(parent), m_rule(rule), m_workspaceName(std::move(workspaceName)), m_appName(std::move(appName)) {
    setObjectName(QStringLiteral("ruleRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 8, 6, 8);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("ruleIcon"));
    m_icon->setFixedWidth(22);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_trigger = new QLabel(this);
    m_trigger->setObjectName(QStringLiteral("ruleTrigger"));
    m_trigger->setTextFormat(Qt::PlainText);
    m_trigger->setFont(AppStyle::font(AppStyle::TextStyle::body, QFont::Medium));
    m_action = new QLabel(this);
    m_action->setObjectName(QStringLiteral("ruleAction"));
    m_action->setTextFormat(Qt::PlainText);
    m_action->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(m_action, AppStyle::secondary(this));
    texts->addWidget(m_trigger);
    texts->addWidget(m_action);
    row->addLayout(texts);
    row->addStretch(1);
    m_enabled = new QCheckBox(this);
    m_enabled->setObjectName(QStringLiteral("ruleEnabled"));
    m_enabled->setAccessibleName(localized("Enabled"));
    connect(m_enabled, &QCheckBox::toggled, this, [this, save](bool on) {
        // When the rule already has the value of the switch there is nothing to write, and no save
        // is made. The same test covers a rule deleted while the row is still shown.
        if (!m_rule || m_rule->isEnabled() == on)
            return;
        m_rule->setIsEnabled(on);
        if (save)
            save();
    });
    row->addWidget(m_enabled);
    auto* remove = new HoverIconButton(QStringLiteral("trash"), 14, this);
    remove->setObjectName(QStringLiteral("ruleDelete"));
    remove->setToolTip(localized("Delete rule"));
    remove->setAccessibleName(localized("Delete rule"));
    // The row does not remove itself: it stays until the tab rebuilds its list.
    connect(remove, &QToolButton::clicked, this, [onDelete] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(remove);
    HoverHighlight::apply(this, 8);
    // The row takes the focus from the Tab key but not from a click, so clicking it does not bring
    // up the focus ring.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(localized("Rule"));
    // Whichever property changed, refresh reads the whole rule again.
    if (m_rule)
        connect(m_rule, &PersistentModel::changed, this, &RuleRow::refresh);
    refresh();
}

// Brings the icon, both sentences and the switch in line with the rule. If the rule is gone, the
// row keeps its last contents until it is removed.
void RuleRow::refresh() {
    if (!m_rule)
        return;
    const QString symbol = iconName(m_rule->trigger());
    m_icon->setProperty("symbol", symbol);
    m_icon->setPixmap(SymbolIcons::pixmap(symbol, 18, AppStyle::accent(this), devicePixelRatioF()));
    const auto [when, then] = summary(*m_rule, m_workspaceName, m_appName);
    m_trigger->setText(when);
    m_action->setText(then);
    // Setting the switch from the rule must not look like a click: unblocked, toggled would run
    // the handler that writes and saves. The blocker lasts to the end of the function.
    const QSignalBlocker block(m_enabled);
    m_enabled->setChecked(m_rule->isEnabled());
}

void RuleRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (onOpen)
        onOpen();
    // Accepted even when no onOpen is set, so a double click on the row does not go on to the
    // parent.
    event->accept();
}

void RuleRow::keyPressEvent(QKeyEvent* event) {
    // The main key and the keypad key have different codes, hence both tests. Without onOpen the
    // key goes to the base class, which leaves it to the parent.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onOpen) {
        onOpen();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RuleRow::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    // The ring is inset by one pixel on each side so that its stroke is not clipped at the
    // widget's edge: a row of 200 by 40 gets a rectangle of 198 by 38. QWidget asks for a repaint
    // when the focus comes or goes, so no update call is needed.
    QPainter painter(this);
    AppStyle::paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), palette(), 8);
}

QList<AutomationRule*> AutomationTabView::sortedRules(const Workspace& workspace) {
    // Sorts a copy, leaving the workspace's own list as it is. Only ids are compared, so editing a
    // trigger or an action does not move its row.
    QList<AutomationRule*> rules = workspace.rules();
    std::stable_sort(rules.begin(), rules.end(), [](const AutomationRule* a, const AutomationRule* b) {
        return a->id().toString(QUuid::WithoutBraces).toUpper() < b->id().toString(QUuid::WithoutBraces).toUpper();
    });
    return rules;
}

AutomationTabView::AutomationTabView(Workspace* workspace, ScreenEnvironment environment, QWidget* parent)
    : QWidget(parent), m_workspace(workspace), m_env(std::move(environment)) {
    setObjectName(QStringLiteral("automationTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* intro = new QLabel(localized("Zenspan switches to this workspace on its own when a rule matches."), this);
    intro->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    AppStyle::setTextColor(intro, AppStyle::secondary(this));
    intro->setWordWrap(true);
    top->addWidget(intro, 1, Qt::AlignBaseline);
    auto* add = new HoverButton(localized("Add Rule"), HoverButtonStyle::Look::automatic, this);
    add->setObjectName(QStringLiteral("addRuleButton"));
    // A null rule asks for a new one instead of an existing one to edit.
    connect(add, &QPushButton::clicked, this, [this] { edit(nullptr); });
    top->addWidget(add, 0, Qt::AlignBaseline);
    column->addLayout(top);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("autoSwitchOffNote"));
    m_note->setFont(AppStyle::font(AppStyle::TextStyle::callout));
    m_note->setText(localized("Auto-switch is off in the tray menu — rules don't run."));
    AppStyle::setTextColor(m_note, AppStyle::statusText(AppStyle::Status::caution, this));
    column->addWidget(m_note);

    m_card = new CardView(localized("Rules"), this);
    m_card->setObjectName(QStringLiteral("rulesCard"));
    m_rows = new QWidget(m_card);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_card->addContent(m_rows);
    column->addWidget(m_card);
    column->addStretch(1);

    // Both the app state and the workspace may be null; the tab then goes without that connection
    // and still builds.
    if (m_env.appState)
        connect(m_env.appState, &AppState::autoSwitchEnabledChanged, this, &AutomationTabView::updateNote);
    if (m_workspace) {
        connect(m_workspace, &PersistentModel::changed, this, [this](const char* property) {
            // Wrapped in a QByteArray so that the comparisons below look at the text; comparing
            // the bare pointers would compare addresses. The name counts as well as the rules
            // because the rows use it in their action sentences.
            const QByteArray name(property);
            if (name != "rules" && name != "name")
                return;
            // Several changes in a row rebuild once.
            if (m_rebuildQueued)
                return;
            m_rebuildQueued = true;
            // Queued so that the rebuild runs after the code that made the change has returned,
            // which may be a click handler inside one of the rows. The flag is cleared before
            // rebuilding, so a change that arrives during the rebuild queues another. With the tab
            // as context, a pending call is dropped if the tab is destroyed.
            QMetaObject::invokeMethod(this, [this] {
                m_rebuildQueued = false;
                rebuildRows();
            }, Qt::QueuedConnection);
        });
    }
    updateNote();
    rebuildRows();
}

void AutomationTabView::edit(AutomationRule* rule) {
    // Checked first because openEditor takes the workspace by reference.
    if (!m_workspace)
        return;
    if (openEditor) {
        openEditor(*m_workspace, rule);
        return;
    }
    RuleEditor::present(m_workspace, m_env, this, rule);
}

// Without an app state the note stays hidden.
void AutomationTabView::updateNote() { m_note->setVisible(m_env.appState && !m_env.appState->autoSwitchEnabled()); }

void AutomationTabView::rebuildRows() {
    // The cast relies on the constructor having given m_rows a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(m_rows->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (!m_workspace)
        return;
    const QList<AutomationRule*> rules = sortedRules(*m_workspace);
    if (rules.isEmpty()) {
        auto* empty = new QLabel(localized("No rules yet. Add one to switch here when a display connects, at a time, "
                                           "on a Wi-Fi network or when an app launches."),
                                 m_rows);
        empty->setObjectName(QStringLiteral("noRulesText"));
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 8, 0, 8);
        AppStyle::setTextColor(empty, AppStyle::secondary(this));
        layout->addWidget(empty);
        return;
    }
    // Applications are named by the desktop the whole process shares (as their icons are).
    const RuleDescriptions::AppNamer appName = RuleDescriptions::appNamer(AppIconView::workspace());
    for (AutomationRule* rule : rules) {
        // The callbacks capture this guarded pointer, not the raw one: if the rule is deleted
        // before its row, a click on the row does nothing.
        QPointer<AutomationRule> held = rule;
        auto* row = new RuleRow(rule, m_workspace->name(), appName,
                                [this, held] {
                                    if (held)
                                        deleteRule(held);
                                },
                                [this] { save(); }, m_rows);
        row->onOpen = [this, held] {
            if (held)
                edit(held);
        };
        layout->addWidget(row);
        // The last row gets a divider too: three rules make six layout items, which the loop at
        // the top clears alike.
        auto* divider = AppStyle::makeDivider(m_rows);
        divider->setObjectName(QStringLiteral("ruleDivider"));
        layout->addWidget(divider);
    }
}

void AutomationTabView::deleteRule(AutomationRule* rule) {
    if (!rule || !m_env.context)
        return;
    // The rule is not used after this call, which may destroy it. The save comes second so that it
    // includes the removal. The rows are not touched here; they follow when the workspace reports
    // a change of its rules.
    m_env.context->remove(rule);
    save();
}

void AutomationTabView::save() {
    // With no context there is no store to write to, and a switched rule keeps its new value only
    // in memory.
    if (m_env.context)
        (void)m_env.context->save();
}

} // namespace zenspan
