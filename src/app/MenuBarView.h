#pragma once

#include "restore/RestoreStep.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zenspan {

class AppState;
class Clock;
class ModelContext;
class Workspace;
class WorkspaceController;

// A row of the menu-bar window drawn in the menu-row style: its content padded 10 × 5, the
// whole width clickable, a rounded accent highlight (0.2 hovered or holding the keyboard focus,
// 0.35 hovered and pressed; none while disabled), and the whole row at 0.45 opacity while
// disabled.
class MenuRowButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuRowButton(QWidget* parent = nullptr);
    // The layout the row's content goes into (a horizontal one, spacing 8).
    QLayout* contentLayout() const { return layout(); }
    bool isHovered() const { return m_hovered; }
    // The highlight's opacity for a state.
    static qreal highlightOpacity(bool enabled, bool hovered, bool pressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    QSize sizeHint() const override;

private:
    bool m_hovered = false;
};

// The content of the menu-bar window, 300 wide: header with status and "Turn Off", the
// switching block while a switch runs, one row per workspace, capture, snapshot, Auto-switch,
// and the rows that open the main window, the statistics, the update check, the settings and
// quit. It reads everything from AppState, WorkspaceController and the store and rebuilds
// itself whenever one of them changes. Up and Down highlight the rows in turn, Return (or
// Space) presses the highlighted one.
//
// Object names: "menuBarTitle", "menuBarStatus", "menuBarTurnOffButton", "menuBarSwitching"
// (block), "menuBarSwitchingText", "menuBarProgress", "menuBarEmptyText", "workspaceRow" (one
// per workspace; property "workspaceID"), "workspaceRowName", "workspaceRowCheckmark",
// "workspaceRowHotkey", "captureRow", "snapshotRow", "autoSwitchRow", "autoSwitchToggle",
// "openRow", "statisticsRow", "updatesRow", "settingsRow", "quitRow"; command rows hold
// "menuRowTitle" and "menuRowShortcut" labels.
class MenuBarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 300;

    // What the view asks of the application. Missing actions do nothing; rows of components
    // that do not exist yet stay away (see each member).
    struct Actions {
        // Opens (or brings forward) the window with that identifier: "main", "statistics".
        std::function<void(const QString& identifier)> openWindow;
        std::function<void()> bringAppToFront;
        // Activates the application (after opening the statistics window).
        std::function<void()> activateApp;
        // Opens the settings window.
        std::function<void()> openSettings;
        // Asks the application to quit (the application's one quit path decides when).
        std::function<void()> quit;
        // Closes the menu-bar window.
        std::function<void()> dismiss;
        // The statistics window exists; without it the "Statistics…" row is not shown.
        std::function<bool()> hasStatisticsWindow;
        // The update controller's check; none (no update controller) hides "Check for Updates…".
        std::function<void()> checkForUpdates;
        std::function<bool()> canCheckForUpdates;
    };

    MenuBarView(AppState& appState, WorkspaceController& controller, ModelContext& context, Clock& clock,
                Actions actions, QWidget* parent = nullptr);
    ~MenuBarView() override;

    // Rebuilds the content now (also happens by itself on every change while shown, and when
    // shown; nothing is built before).
    void refresh();

    // The workspaces in sidebar order.
    QList<Workspace*> workspaces() const;
    // The workspace named by AppState::activeWorkspaceID among them; none when it names none.
    Workspace* activeWorkspace() const;

    // "No active workspace", "Active: <name>" or "Active: <name> · auto-saved <when>".
    static QString statusLine(const Workspace* active, const QDateTime& now);
    // "Switching to <name> · <step>".
    static QString switchingLine(const std::optional<QString>& workspaceName, const RestoreStep& step);
    // The progress bar's value from 0 to 1, or none for an indeterminate bar.
    static std::optional<double> progressValue(const RestoreStep& step);

    // The controls the arrow keys go through, top to bottom: the enabled rows and the
    // Auto-switch toggle. The header's "Turn Off" is not a row: Tab reaches it.
    QList<QAbstractButton*> keyboardRows() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void moveKeyboardRow(int step);
    void watchWorkspaces(const QList<Workspace*>& workspaces);
    QWidget* buildHeader(Workspace* active);
    void switchTo(const QUuid& workspaceID);
    void takeSnapshot(const QUuid& workspaceID);
    void capture();

    AppState& m_appState;
    QPointer<WorkspaceController> m_controller;
    QPointer<ModelContext> m_context;
    Clock& m_clock;
    Actions m_actions;
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_header;
    QList<QPointer<Workspace>> m_watched;
    bool m_refreshQueued = false;
    // The content shows the current state: built since the window last closed, and nothing
    // changed while it was closed.
    bool m_fresh = false;
};

} // namespace zenspan
