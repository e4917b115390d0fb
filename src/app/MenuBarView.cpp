/*
 * Builds the content of the menu-bar window out of custom-drawn button rows and throws that
 * content away and rebuilds it when something it shows changes. Signals from AppState,
 * WorkspaceController, ModelContext and the listed workspaces meet in scheduleRefresh, which folds
 * a burst of them into one refresh on the next pass of the event loop. While the window is hidden
 * nothing is built; m_fresh tells showEvent whether a build is due. Since rows are short-lived,
 * their click handlers carry workspace ids instead of pointers, and keyboard focus is carried over
 * by object name and id. Switching and snapshots run as coroutines that hold guarded pointers, so
 * they can go on after the view is gone.
 */
#include "app/MenuBarView.h"

#include "widgets/AppStyle.h"
#include "widgets/RelativeDateText.h"
#include "widgets/SymbolIcons.h"
#include "workspace/SnapshotByHand.h"
#include "model/AppState.h"
#include "model/ModelContext.h"
#include "model/Snapshot.h"
#include "model/SnapshotStore.h"
#include "model/Workspace.h"
#include "workspace/WorkspaceController.h"
#include "support/Clock.h"
#include "support/Coroutines.h"
#include "support/Localization.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zenspan {

// ---- MenuRowButton ----

MenuRowButton::MenuRowButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    // Reached by the keyboard (arrow keys, Tab), not taken by a click.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Installed as the row's own layout: contentLayout() hands it out, sizeHint() measures it, and
    // the builders below cast it back to QHBoxLayout to add stretches. Replacing it with another
    // layout type would break those casts.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
}

// Pressed counts only together with hovered: a row held down while the pointer has been dragged
// off gives 0, unless it has the focus, which paintEvent passes in as hovered. An enabled row
// gives 0.2 when hovered and 0.35 when also pressed.
qreal MenuRowButton::highlightOpacity(bool enabled, bool hovered, bool pressed) {
    if (!enabled || !hovered)
        return 0;
    return pressed ? 0.35 : 0.2;
}

// Paints the highlight and nothing else. Title, symbol and shortcut are child labels, so the text
// given to setText() is never drawn here.
void MenuRowButton::paintEvent(QPaintEvent*) {
    // The keyboard's row is highlighted as the pointer's is.
    const qreal opacity = highlightOpacity(isEnabled(), m_hovered || hasFocus(), isDown());
    if (opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppStyle::accent(this);
    fill.setAlphaF(opacity);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, fill);
}

// Focus is taken over only from another MenuRowButton. When the view itself, the Auto-switch
// checkbox or "Turn Off" has it, hovering leaves the focus where it is and just highlights this
// row.
void MenuRowButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    // Once the keyboard has a row, the pointer takes it along: one highlighted row at a time.
    if (QWidget* focus = window()->focusWidget(); focus != this && qobject_cast<MenuRowButton*>(focus))
        setFocus(Qt::MouseFocusReason);
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRowButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Reached through setEnabled(), also before the row is first shown, so a row built as disabled
// starts out faded.
void MenuRowButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // The whole row, content included, fades while disabled.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        if (!isEnabled()) {
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                // The widget owns its effect. Setting a new one or nullptr deletes the old, so the
                // pointer read above must not be used after the reset below.
                setGraphicsEffect(effect);
            }
            effect->setOpacity(0.45);
        } else if (effect) {
            setGraphicsEffect(nullptr);
        }
    }
    QAbstractButton::changeEvent(event);
}

// The vertical size policy is Fixed, so this height is the row's real height: the tallest child
// plus the layout's margins of 5 above and below. The fixed size is used only if the row has no
// layout.
QSize MenuRowButton::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(100, 26); }

// ---- helpers ----

namespace {

// Plain text keeps a workspace name that contains markup from being rendered as rich text. The
// label lets mouse events through, so a click on the words reaches the row beneath.
QLabel* textLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The pixmap is rendered for the parent's device pixel ratio, so the parent must not be null. The
// fixed frame width centres symbols of different shapes in equal columns and lets the titles after
// them line up.
QLabel* symbolLabel(const QString& symbol, const QColor& color, int size, QWidget* parent, int frameWidth = 16) {
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcons::pixmap(symbol, size, color, parent->devicePixelRatioF()));
    label->setFixedWidth(frameWidth);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setProperty("symbol", symbol);
    return label;
}

// A command row: symbol (16 wide), title, spacer, right-hand text.
MenuRowButton* commandRow(const QString& objectName, const QString& title, const QString& symbol,
                          const QString& shortcut, QWidget* parent) {
    // The shortcut argument is only displayed; no key is bound here. An empty symbol adds no
    // placeholder, so such a title starts at the row's left margin.
    auto* row = new MenuRowButton(parent);
    row->setObjectName(objectName);
    row->setText(title);
    row->setAccessibleName(title);
    auto* layout = row->contentLayout();
    if (!symbol.isEmpty())
        layout->addWidget(symbolLabel(symbol, row->palette().color(QPalette::WindowText), 14, row));
    auto* titleLabel = textLabel(title, row, "menuRowTitle");
    layout->addWidget(titleLabel);
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
    if (!shortcut.isEmpty()) {
        auto* right = textLabel(shortcut, row, "menuRowShortcut");
        AppStyle::setTextColor(right, AppStyle::secondary(row));
        layout->addWidget(right);
    }
    return row;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A plain QFrame line is painted with the WindowText colour, which is why the faded tone goes
    // into that palette role.
    QColor color = AppStyle::secondary(parent);
    color.setAlphaF(0.25);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, color);
    line->setPalette(palette);
    line->setFixedHeight(9); // 4 points above and below
    return line;
}

QString nativeShortcutText(const QKeySequence& key) { return key.toString(QKeySequence::NativeText); }

} // namespace

// ---- MenuBarView ----

MenuBarView::MenuBarView(AppState& appState, WorkspaceController& controller, ModelContext& context, Clock& clock,
                         Actions actions, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_controller(&controller), m_context(&context), m_clock(clock),
      m_actions(std::move(actions)) {
    // AppState and Clock are held by reference and must outlive the view. The controller and the
    // context are held as QPointers that become null when their objects are destroyed; refresh()
    // and the tasks check them before use.
    setObjectName(QStringLiteral("menuBarView"));
    setFixedWidth(windowWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Ties the view's size to the layout's size hint, so it grows and shrinks as rebuilt content
    // gains or loses rows.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    // One loop can connect all of these because the signals share a signature. Anything new that
    // the rows display needs its own connection, or the open window goes on showing the old value.
    for (auto signal : {&AppState::activeWorkspaceIDChanged, &AppState::captureHotkeyChanged,
                        &AppState::autoSwitchEnabledChanged, &AppState::accessibilityTrustedChanged})
        connect(&appState, signal, this, &MenuBarView::scheduleRefresh);
    for (auto signal : {&WorkspaceController::busyWorkspaceIDChanged, &WorkspaceController::progressChanged,
                        &WorkspaceController::progressWorkspaceNameChanged})
        connect(&controller, signal, this, &MenuBarView::scheduleRefresh);
    connect(&context, &ModelContext::didSave, this, &MenuBarView::scheduleRefresh);

    // The keyboard shortcuts of the settings and quit rows, while the window has focus.
    auto* settingsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(settingsShortcut, &QShortcut::activated, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });
    auto* quitShortcut = new QShortcut(QKeySequence::Quit, this);
    quitShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(quitShortcut, &QShortcut::activated, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    // As in a menu: Up and Down go from row to row (round the ends), Return presses the row.
    for (const auto& [key, step] : {std::pair{Qt::Key_Down, 1}, std::pair{Qt::Key_Up, -1}}) {
        auto* arrow = new QShortcut(QKeySequence(key), this);
        arrow->setContext(Qt::WidgetWithChildrenShortcut);
        arrow->setAutoRepeat(true);
        // The init-capture copies step, because C++17 does not allow a structured binding to be
        // captured directly.
        connect(arrow, &QShortcut::activated, this, [this, step = step] { moveKeyboardRow(step); });
    }
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* press = new QShortcut(QKeySequence(key), this);
        press->setContext(Qt::WidgetWithChildrenShortcut);
        // The focused button is looked up at the moment of the key press. This covers "Turn Off"
        // and the Auto-switch checkbox as well as the rows, while with the focus on the view
        // itself nothing is pressed. click() ignores a disabled button.
        connect(press, &QShortcut::activated, this, [this] {
            if (auto* row = qobject_cast<QAbstractButton*>(window()->focusWidget()); row && isAncestorOf(row))
                row->click();
        });
    }
    // The rows are built when the window opens: nothing shows them before, and the start of the
    // application does not wait for them.
}

MenuBarView::~MenuBarView() = default;

// Fetches anew on each call. The list is empty when the context is gone or the fetch fails as well
// as when there are no workspaces, so the caller cannot tell these apart.
QList<Workspace*> MenuBarView::workspaces() const {
    QList<Workspace*> result;
    if (!m_context)
        return result;
    if (auto fetched = m_context->fetchWorkspaces())
        result = *fetched;
    // A stable sort keeps workspaces with equal sortIndex in the order they were fetched, so they
    // don't trade places through sorting.
    std::stable_sort(result.begin(), result.end(),
                     [](const Workspace* a, const Workspace* b) { return a->sortIndex() < b->sortIndex(); });
    return result;
}

// An id that matches no fetched workspace gives the same result as no id at all: the header then
// says that none is active and the snapshot row is left out.
Workspace* MenuBarView::activeWorkspace() const {
    const auto& id = m_appState.activeWorkspaceID();
    if (!id)
        return nullptr;
    for (Workspace* workspace : workspaces())
        if (workspace->id() == *id)
            return workspace;
    return nullptr;
}

// Scans all snapshots, so their order does not matter, and counts only those with the reason
// "autoSave". With an automatic one from 9:00 and one of another reason from 10:00, the line tells
// of 9:00. Without an automatic one it ends after the name.
QString MenuBarView::statusLine(const Workspace* active, const QDateTime& now) {
    if (!active)
        return localized("No active workspace");
    std::optional<QDateTime> newest;
    for (const Snapshot* snapshot : active->snapshots())
        if (snapshot->reasonRaw() == QLatin1String("autoSave") && (!newest || snapshot->createdAt() > *newest))
            newest = snapshot->createdAt();
    QString line = localized("Active: ") + active->name();
    if (newest)
        line += localized(" · auto-saved ") + RelativeDateText::named(*newest, now);
    return line;
}

QString MenuBarView::switchingLine(const std::optional<QString>& workspaceName, const RestoreStep& step) {
    return localized("Switching to ") + workspaceName.value_or(QString()) + QStringLiteral(" · ") + step.text();
}

// Placing 3 of 12 gives 0.25. A total of 0 gives no value, which avoids the division by zero, and
// so does each kind other than placing and finished; buildHeader then shows an indeterminate bar.
std::optional<double> MenuBarView::progressValue(const RestoreStep& step) {
    switch (step.kind()) {
    case RestoreStep::Kind::placing:
        if (step.total() > 0)
            return double(step.done()) / double(step.total());
        return std::nullopt;
    case RestoreStep::Kind::finished:
        return 1.0;
    default:
        return std::nullopt;
    }
}

void MenuBarView::showEvent(QShowEvent* event) {
    // Relative times and everything else are read afresh each time the window opens (once: the
    // window that places itself by the view's size has just built it).
    if (!m_fresh)
        refresh();
    QWidget::showEvent(event);
    // The keys go to the view; no row is highlighted until an arrow key picks one.
    setFocus(Qt::OtherFocusReason);
}

// findChildren walks the tree in the order the children were added, and refresh() creates the rows
// from top to bottom, so the result follows the screen. A row created out of order would also be
// visited out of order. Visibility is tested relative to m_content, so the answer does not depend
// on the window being shown.
QList<QAbstractButton*> MenuBarView::keyboardRows() const {
    QList<QAbstractButton*> rows;
    if (!m_content)
        return rows;
    for (QAbstractButton* button : m_content->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(m_content) && button->isEnabled() && button->focusPolicy() != Qt::NoFocus
            && !(m_header && m_header->isAncestorOf(button)))
            rows.append(button);
    }
    return rows;
}

void MenuBarView::moveKeyboardRow(int step) {
    const QList<QAbstractButton*> rows = keyboardRows();
    if (rows.isEmpty())
        return;
    const int n = int(rows.size());
    // From a control that is no row (the view itself, "Turn Off"), Down starts at the top.
    int i = int(rows.indexOf(qobject_cast<QAbstractButton*>(window()->focusWidget())));
    // Adding n before the second modulo is needed because % keeps the sign in C++. With five rows,
    // Up from row 0 gives (-1 % 5 + 5) % 5 = 4, and Down from row 4 gives 0. With no current row,
    // Up starts at the last one.
    i = i < 0 ? (step > 0 ? 0 : n - 1) : ((i + step) % n + n) % n;
    // The keyboard moved the focus: every control draws its focus mark, as after Tab.
    window()->setAttribute(Qt::WA_KeyboardFocusChange);
    rows[i]->setFocus(Qt::ShortcutFocusReason);
}

void MenuBarView::hideEvent(QHideEvent* event) {
    // Relative times age while the window is closed, so the next opening must build again even if
    // no signal arrives in between.
    m_fresh = false;
    QWidget::hideEvent(event);
}

// Safe to connect to several signals at once: the first one queues a rebuild and the others return
// early until it has run.
void MenuBarView::scheduleRefresh() {
    // A closed window is built afresh when it opens (showEvent): while closed, saves and state
    // changes build nothing.
    if (!isVisible())
        m_fresh = false;
    if (m_refreshQueued || !isVisible())
        return;
    // The zero timer lets the code that emitted the signal finish before the rows are replaced. If
    // the window is hidden before the timer fires, the flag stays set and the refresh() in the
    // next showEvent clears it. A direct refresh() in the meantime also clears it, and the timer
    // then does nothing.
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued && isVisible())
            refresh();
    });
}

// Moves the change connections from the previous list to the new one. Without the disconnect each
// refresh would add another connection, so after three refreshes one change would call
// scheduleRefresh three times. The QPointers skip workspaces that were deleted since.
void MenuBarView::watchWorkspaces(const QList<Workspace*>& workspaces) {
    for (const QPointer<Workspace>& old : m_watched)
        if (old)
            disconnect(old, nullptr, this, nullptr);
    m_watched.clear();
    for (Workspace* workspace : workspaces) {
        m_watched << workspace;
        connect(workspace, &PersistentModel::changed, this, &MenuBarView::scheduleRefresh);
    }
}

// Expects a live controller, which refresh() has checked. The returned widget has no parent yet;
// the caller must give it one, and its labels and buttons are then freed with it.
QWidget* MenuBarView::buildHeader(Workspace* active) {
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = textLabel(QStringLiteral("Zenspan"), header, "menuBarTitle");
    title->setFont(AppStyle::font(AppStyle::TextStyle::headline));
    auto* status = textLabel(statusLine(active, m_clock.now()), header, "menuBarStatus");
    status->setFont(AppStyle::font(AppStyle::TextStyle::caption));
    AppStyle::setTextColor(status, AppStyle::secondary(header));
    titles->addWidget(title);
    titles->addWidget(status);
    top->addLayout(titles);
    top->addStretch(1);
    if (active) {
        auto* turnOff = new QPushButton(localized("Turn Off"), header);
        turnOff->setObjectName(QStringLiteral("menuBarTurnOffButton"));
        turnOff->setFont(AppStyle::font(AppStyle::TextStyle::caption));
        turnOff->setToolTip(localized("No workspace is active: windows stay as they are; Auto Save, statistics and "
                                      "app volumes stop"));
        // The state is read once per build; the connection to busyWorkspaceIDChanged brings a new
        // header when it changes.
        turnOff->setEnabled(!m_controller->isBusy());
        QPointer<WorkspaceController> controller = m_controller;
        // Leaves the window open.
        connect(turnOff, &QPushButton::clicked, this, [controller] {
            if (controller)
                controller->turnOff();
        });
        top->addWidget(turnOff, 0, Qt::AlignTop);
    }
    layout->addLayout(top);

    // The block exists only while the controller reports progress, so the header gets taller when
    // a switch begins and shorter when it ends.
    if (const auto& progress = m_controller->progress()) {
        auto* block = new QWidget(header);
        block->setObjectName(QStringLiteral("menuBarSwitching"));
        auto* blockLayout = new QVBoxLayout(block);
        blockLayout->setContentsMargins(0, 0, 0, 0);
        blockLayout->setSpacing(3);
        auto* line = textLabel(switchingLine(m_controller->progressWorkspaceName(), *progress), block,
                               "menuBarSwitchingText");
        line->setFont(AppStyle::font(AppStyle::TextStyle::caption));
        AppStyle::setTextColor(line, AppStyle::secondary(block));
        auto* bar = new QProgressBar(block);
        bar->setObjectName(QStringLiteral("menuBarProgress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        if (const auto value = progressValue(*progress)) {
            // QProgressBar counts in integers, so the fraction is scaled to thousandths and
            // rounded: 2 of 3 becomes 666.67 + 0.5, cut to 667, and a finished step fills the bar
            // at 1000.
            bar->setRange(0, 1000);
            bar->setValue(int(*value * 1000 + 0.5));
        } else {
            bar->setRange(0, 0); // indeterminate
        }
        blockLayout->addWidget(line);
        blockLayout->addWidget(bar);
        layout->addWidget(block);
    }
    return header;
}

// Replaces the whole content in a fixed order: note the focus, detach the old rows, build the new
// ones, show them, give the focus back. If the controller or the context is gone, the content
// stays as it was.
void MenuBarView::refresh() {
    // Both flags are set before building, so a change signalled during the build can queue another
    // refresh instead of being lost.
    m_refreshQueued = false;
    m_fresh = true;
    if (!m_controller || !m_context)
        return;
    // The keyboard's row is found again among the new rows (same kind, same workspace).
    QString focusedName;
    QVariant focusedWorkspace;
    // Must be read before the old content is hidden, because a hidden widget loses the focus. For
    // a command row the property is unset and the QVariant stays invalid, which later matches the
    // equally unset property of its successor.
    if (QWidget* focus = window()->focusWidget(); focus && m_content && m_content->isAncestorOf(focus)) {
        focusedName = focus->objectName();
        focusedWorkspace = focus->property("workspaceID");
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        // Out of the tree at once (nothing finds the old rows), deleted later: a row's own
        // click may be running.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    auto* content = new QWidget(this);
    m_content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(2);

    const QList<Workspace*> all = workspaces();
    // Watches the same list that is shown, so renaming a listed workspace or changing its hotkey
    // reaches the row when the model emits changed.
    watchWorkspaces(all);
    Workspace* active = activeWorkspace();
    const bool busy = m_controller->isBusy();

    QWidget* header = buildHeader(active);
    // Hands the header over to the content, so both are deleted together at the next rebuild.
    header->setParent(content);
    m_header = header;
    column->addWidget(header);

    if (all.isEmpty()) {
        auto* empty = textLabel(localized("No workspaces yet"), content, "menuBarEmptyText");
        AppStyle::setTextColor(empty, AppStyle::secondary(content));
        empty->setContentsMargins(10, 6, 10, 6);
        column->addWidget(empty);
    }
    for (Workspace* workspace : all) {
        const bool isActive = m_appState.activeWorkspaceID() && *m_appState.activeWorkspaceID() == workspace->id();
        auto* row = new MenuRowButton(content);
        row->setObjectName(QStringLiteral("workspaceRow"));
        // All workspace rows share one object name; this id is what tells them apart when the
        // focus is restored.
        row->setProperty("workspaceID", workspace->id());
        row->setText(workspace->name());
        row->setAccessibleName(workspace->name());
        auto* layout = static_cast<QHBoxLayout*>(row->contentLayout());
        auto* dot = new QLabel(row);
        dot->setObjectName(QStringLiteral("workspaceRowColor"));
        const QColor color = workspace->color().color(row->palette());
        // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it
        // holds 20 × 20 pixels while the circle is still drawn as 10 × 10.
        QPixmap pixmap(QSize(10, 10) * row->devicePixelRatioF());
        pixmap.setDevicePixelRatio(row->devicePixelRatioF());
        pixmap.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is handed to the label; a pixmap
            // should not be copied while it is being painted on.
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(QRectF(0, 0, 10, 10));
        }
        dot->setPixmap(pixmap);
        dot->setProperty("color", color);
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(dot);
        auto* name = textLabel(workspace->name(), row, "workspaceRowName");
        layout->addWidget(name);
        if (isActive) {
            auto* check = symbolLabel(QStringLiteral("checkmark"), AppStyle::accent(row), 11, row, 12);
            check->setObjectName(QStringLiteral("workspaceRowCheckmark"));
            check->setAccessibleName(localized("Active"));
            layout->addWidget(check);
        }
        layout->addStretch(1);
        if (const auto hotkey = workspace->hotkey()) {
            auto* keys = textLabel(hotkey->displayText(), row, "workspaceRowHotkey");
            AppStyle::setTextColor(keys, AppStyle::secondary(row));
            layout->addWidget(keys);
        }
        // While the controller is busy no other switch can be started from here. The disabled rows
        // also drop out of keyboardRows(), so the arrow keys pass over them.
        row->setEnabled(!busy);
        // The handler keeps the id because the workspace may be deleted while its row is still on
        // screen; switchTo looks it up again.
        const QUuid id = workspace->id();
        connect(row, &QAbstractButton::clicked, this, [this, id] { switchTo(id); });
        column->addWidget(row);
    }

    column->addWidget(divider(content));

    const auto& captureHotkey = m_appState.captureHotkey();
    // Stays enabled while the controller is busy, unlike the workspace and snapshot rows.
    auto* captureRow = commandRow(QStringLiteral("captureRow"), localized("Capture current workspace…"),
                                  QStringLiteral("viewfinder"), captureHotkey ? captureHotkey->displayText() : QString(),
                                  content);
    connect(captureRow, &QAbstractButton::clicked, this, [this] { capture(); });
    column->addWidget(captureRow);

    if (active) {
        const QString title = localized("Create “") + active->name() + localized("” snapshot");
        auto* snapshotRow = commandRow(QStringLiteral("snapshotRow"), title,
                                       QStringLiteral("arrow.triangle.2.circlepath"), QString(), content);
        // Needs both an idle controller and the accessibility permission. Changes of either are
        // connected in the constructor, so the row becomes available without reopening the window.
        snapshotRow->setEnabled(!busy && m_appState.isAccessibilityTrusted());
        const QUuid id = active->id();
        connect(snapshotRow, &QAbstractButton::clicked, this, [this, id] { takeSnapshot(id); });
        column->addWidget(snapshotRow);
    }

    {
        // A plain widget, not a MenuRowButton: only the checkbox reacts to clicks and takes the
        // focus, and there is no hover highlight.
        auto* autoRow = new QWidget(content);
        autoRow->setObjectName(QStringLiteral("autoSwitchRow"));
        auto* layout = new QHBoxLayout(autoRow);
        layout->setContentsMargins(10, 5, 10, 5);
        layout->setSpacing(8);
        layout->addWidget(symbolLabel(QStringLiteral("bolt.badge.automatic"),
                                      autoRow->palette().color(QPalette::WindowText), 14, autoRow),
                          0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(textLabel(localized("Auto-switch"), autoRow));
        auto* caption = textLabel(localized("Automation rules switch workspaces"), autoRow);
        caption->setFont(AppStyle::font(AppStyle::TextStyle::caption));
        AppStyle::setTextColor(caption, AppStyle::secondary(autoRow));
        texts->addWidget(caption);
        layout->addLayout(texts);
        layout->addStretch(1);
        auto* toggle = new QCheckBox(autoRow);
        toggle->setObjectName(QStringLiteral("autoSwitchToggle"));
        toggle->setAccessibleName(localized("Auto-switch"));
        // Set before toggled is connected; the other way round, each rebuild with the setting on
        // would write it back to AppState.
        toggle->setChecked(m_appState.autoSwitchEnabled());
        AppState* state = &m_appState;
        // AppState stores the setting in its setter.
        connect(toggle, &QCheckBox::toggled, this, [state](bool on) { state->setAutoSwitchEnabled(on); });
        layout->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(autoRow);
    }

    column->addWidget(divider(content));

    auto* openRow = commandRow(QStringLiteral("openRow"), localized("Open Zenspan…"), QString(), QString(), content);
    // The copy is made first and only the copy is used after dismiss(), since closing may destroy
    // the view and m_actions with it. The window is opened before the application is brought to
    // the front.
    connect(openRow, &QAbstractButton::clicked, this, [this] {
        auto actions = m_actions; // the window may go away while closing
        if (actions.dismiss)
            actions.dismiss();
        if (actions.openWindow)
            actions.openWindow(QStringLiteral("main"));
        if (actions.bringAppToFront)
            actions.bringAppToFront();
    });
    column->addWidget(openRow);

    // Asked again on every build. No signal is connected for it, so a change shows up at the next
    // refresh.
    if (m_actions.hasStatisticsWindow && m_actions.hasStatisticsWindow()) {
        auto* statisticsRow =
            commandRow(QStringLiteral("statisticsRow"), localized("Statistics…"), QString(), QString(), content);
        connect(statisticsRow, &QAbstractButton::clicked, this, [this] {
            auto actions = m_actions;
            if (actions.dismiss)
                actions.dismiss();
            if (actions.openWindow)
                actions.openWindow(QStringLiteral("statistics"));
            if (actions.activateApp)
                actions.activateApp();
        });
        column->addWidget(statisticsRow);
    }

    if (m_actions.checkForUpdates) {
        auto* updatesRow =
            commandRow(QStringLiteral("updatesRow"), localized("Check for Updates…"), QString(), QString(), content);
        // A missing canCheckForUpdates counts as no, and the row is then shown but disabled.
        updatesRow->setEnabled(m_actions.canCheckForUpdates && m_actions.canCheckForUpdates());
        connect(updatesRow, &QAbstractButton::clicked, this, [this] {
            auto actions = m_actions;
            if (actions.dismiss)
                actions.dismiss();
            // Called without a test because the row is built only when this action is set.
            actions.checkForUpdates();
        });
        column->addWidget(updatesRow);
    }

    // The key text is display only; the QShortcut made in the constructor does the work, so the
    // two sequences must be kept equal.
    auto* settingsRow = commandRow(QStringLiteral("settingsRow"), localized("Settings…"), QString(),
                                   nativeShortcutText(QKeySequence(Qt::CTRL | Qt::Key_Comma)), content);
    connect(settingsRow, &QAbstractButton::clicked, this, [this] {
        auto actions = m_actions;
        if (actions.dismiss)
            actions.dismiss();
        if (actions.openSettings)
            actions.openSettings();
    });
    column->addWidget(settingsRow);

    auto* quitRow = commandRow(QStringLiteral("quitRow"), localized("Quit Zenspan"), QString(),
                               nativeShortcutText(QKeySequence(QKeySequence::Quit)), content);
    connect(quitRow, &QAbstractButton::clicked, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });
    column->addWidget(quitRow);

    m_layout->addWidget(content);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    content->show();
    if (!focusedName.isEmpty()) {
        // The view is the fallback. If the old row is gone or now disabled, as a workspace row is
        // once a switch begins, the focus goes to the view, the shortcuts keep working and Down
        // starts at the top again.
        QWidget* again = this;
        for (QAbstractButton* row : content->findChildren<QAbstractButton*>()) {
            if (row->isEnabled() && row->focusPolicy() != Qt::NoFocus && row->objectName() == focusedName
                && row->property("workspaceID") == focusedWorkspace)
                again = row;
        }
        again->setFocus(Qt::OtherFocusReason);
    }
}

void MenuBarView::switchTo(const QUuid& workspaceID) {
    auto actions = m_actions;
    if (actions.dismiss)
        actions.dismiss();
    // The switch outlives the window; it re-fetches the workspace when it starts.
    QPointer<WorkspaceController> controller = m_controller;
    QPointer<ModelContext> context = m_context;
    startMainActorTask([controller, context, workspaceID]() -> QCoro::Task<> {
        if (!controller || !context)
            co_return;
        // Looked up by id inside the task, so a workspace deleted since the click ends it quietly.
        Workspace* workspace = context->workspace(workspaceID);
        if (!workspace)
            co_return;
        co_await controller->switchTo(workspace);
    });
}

// Leaves the menu open, unlike switchTo and capture. The actions are copied into the task because
// it needs them after the await, when the view may no longer exist.
void MenuBarView::takeSnapshot(const QUuid& workspaceID) {
    QPointer<WorkspaceController> controller = m_controller;
    QPointer<ModelContext> context = m_context;
    auto actions = m_actions;
    startMainActorTask([controller, context, workspaceID, actions]() -> QCoro::Task<> {
        if (!controller || !context)
            co_return;
        Workspace* workspace = context->workspace(workspaceID);
        if (!workspace)
            co_return;
        co_await createSnapshot(workspace, std::make_shared<SqliteSnapshotStore>(*context), *controller);
        // Checked again because the controller can be destroyed while the task is suspended.
        if (!controller)
            co_return;
        // A failed snapshot is told in the main window's alert.
        if (controller->alertMessage()) {
            if (actions.openWindow)
                actions.openWindow(QStringLiteral("main"));
            if (actions.bringAppToFront)
                actions.bringAppToFront();
        }
    });
}

void MenuBarView::capture() {
    auto actions = m_actions;
    if (actions.dismiss)
        actions.dismiss();
    // The request is set before the main window is opened, so code that runs during the opening
    // already finds it.
    m_appState.setCaptureRequested(true);
    if (actions.openWindow)
        actions.openWindow(QStringLiteral("main"));
    if (actions.bringAppToFront)
        actions.bringAppToFront();
}

} // namespace zenspan
