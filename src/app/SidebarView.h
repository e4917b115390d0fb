#pragma once

#include "screens/ScreenEnvironment.h"

#include <QList>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace zenspan {

class Workspace;

// What the sidebar asks of the application. Missing members do nothing (or answer "no").
struct SidebarActions {
    // Opens (or brings forward) the window with that identifier ("statistics").
    std::function<void(const QString& identifier)> openWindow;
    // Opens the application's settings window.
    std::function<void()> openSettings;
    // Whether the hot-key plan lists a conflict for the workspace's hot key.
    std::function<bool(const QUuid& workspaceID)> hasHotkeyConflict;
};

// One workspace in the sidebar: its icon tile, its name with a green dot while it is the
// active workspace, its applications ("Safari · Mail · Notes +2", or "No apps"), and at the
// trailing end a spinner while a window operation runs on it, else its hot key (with an orange
// warning when the hot key does not work), else nothing. Follows all of these as they change.
//
// Object names: "workspaceRow" (property "workspaceID"), "workspaceRowName",
// "workspaceRowActiveDot", "workspaceRowApps", "workspaceRowSpinner", "workspaceRowHotkey" (the
// hot-key part), "workspaceRowHotkeyWarning", "workspaceRowHotkeyText"; the spinner and the
// hot-key part exist from the first time they show.
class WorkspaceRow final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRow(Workspace* workspace, ScreenEnvironment environment,
                 std::function<bool(const QUuid&)> hasHotkeyConflict, QWidget* parent = nullptr);

    Workspace* workspace() const;
    QUuid workspaceID() const { return m_id; }
    // Reads everything again (the hot-key plan changed).
    void refresh();
    // Draws the texts for the row's background: the list's selection colour while it is the
    // selected row.
    void setSelected(bool selected);

private:
    void makeSpinner();
    void makeHotkey();
    void colorTexts();

    QPointer<Workspace> m_workspace;
    QUuid m_id;
    ScreenEnvironment m_env;
    std::function<bool(const QUuid&)> m_hasConflict;
    std::optional<bool> m_selected; // as last drawn
    QHBoxLayout* m_row = nullptr;
    QLabel* m_name = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_apps = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_hotkey = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_hotkeyText = nullptr;
};

// The context menu of a sidebar row: "Switch to Workspace" and "Update Snapshot" (enabled while
// no window operation runs), a divider, and "Settings". The two operations start tasks that do
// nothing when the workspace is gone before they run.
// Object names of the actions: "contextSwitch", "contextUpdateSnapshot", "contextSettings".
class WorkspaceContextMenu final : public QMenu {
    Q_OBJECT
public:
    WorkspaceContextMenu(Workspace* workspace, ScreenEnvironment environment, QWidget* parent = nullptr);

    QAction* switchAction() const { return m_switch; }
    QAction* snapshotAction() const { return m_snapshot; }
    QAction* settingsAction() const { return m_settings; }

private:
    QAction* m_switch = nullptr;
    QAction* m_snapshot = nullptr;
    QAction* m_settings = nullptr;
};

// The list of the sidebar. A drop inside the list does not move items itself: it reports the
// move (moveRequested) and the sidebar reorders the workspaces, which rebuilds the list.
class SidebarList final : public QListWidget {
    Q_OBJECT
public:
    explicit SidebarList(QWidget* parent = nullptr);

    // Where a drop at `position` (viewport coordinates) inserts: before the row under the
    // pointer's upper half, after it in its lower half; at the end below the last row.
    int dropRow(const QPoint& position) const;

signals:
    void moveRequested(const QList<int>& sourceRows, int destination);

protected:
    void dropEvent(QDropEvent* event) override;
};

// The left column of the main window: the workspaces under "My Workspaces", narrowed by the
// search text, in sidebar order; choosing a row selects its workspace; rows can be dragged to a
// new order while the search text is empty (the new order is saved at once); each row has a
// context menu. A bar at the bottom holds "Capture current workspace", the statistics button and
// the settings button. The sidebar keeps no state of its own beyond what it is given.
//
// Object names: "sidebarView", "sidebarSectionHeader", "sidebarList", rows as WorkspaceRow,
// "sidebarCaptureButton", "sidebarStatisticsButton", "sidebarSettingsButton".
class SidebarView final : public QWidget {
    Q_OBJECT
public:
    SidebarView(ScreenEnvironment environment, SidebarActions actions, QWidget* parent = nullptr);

    // Every workspace, in sidebar order (the main window's list).
    void setWorkspaces(const QList<Workspace*>& workspaces);
    QList<Workspace*> workspaces() const;
    // The main window's selection, shown as the selected row (when the row is listed).
    void setSelection(const std::optional<QUuid>& selection);
    // The main window's search text, as typed.
    void setSearchText(const QString& searchText);
    const QString& searchText() const { return m_searchText; }

    // The workspaces listed now, in order.
    QList<Workspace*> listedWorkspaces() const;
    QList<WorkspaceRow*> rows() const;
    WorkspaceRow* row(const QUuid& workspaceID) const;
    SidebarList* list() const { return m_list; }
    // Whether rows can be dragged now.
    bool canReorder() const;

    // The list's move action (only while the search text is empty): see SidebarLogic::reorder.
    void moveRows(const QList<int>& sourceRows, int destination);
    // The context menu of the workspace's row (the caller owns it).
    WorkspaceContextMenu* makeContextMenu(Workspace* workspace, QWidget* parent = nullptr);

    // The hot-key plan changed: the rows' warnings are read again.
    void hotkeyConflictsChanged();

signals:
    // The user chose a row.
    void selectionChosen(const QUuid& workspaceID);
    // "Capture current workspace".
    void captureRequested();

private:
    void rebuild();
    void updateDragAndDrop();
    void showSelection();
    // Each row drawn for whether it is the selected one.
    void showRowSelection();
    // The row widget of a listed workspace, put on its item.
    WorkspaceRow* makeRow(QListWidgetItem* item, Workspace* workspace);
    // The rows below the window's first height are made after the list has first been drawn (or
    // when anyone asks for the rows, or as the list is laid out to show them); until then their
    // items hold their place.
    void makePendingRows();
    // The pending row at `p`, made (unless its workspace or item is gone since) and no longer pending.
    void makePendingRow(qsizetype p);
    void makePendingRowsSoon();
    void makePendingRowsInSight();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ScreenEnvironment m_env;
    SidebarActions m_actions;
    QList<QPointer<Workspace>> m_workspaces;
    std::optional<QUuid> m_selection;
    QString m_searchText;
    SidebarList* m_list = nullptr;
    bool m_rebuilding = false;
    QList<QPair<QListWidgetItem*, QPointer<Workspace>>> m_pendingRows;
};

} // namespace zenspan
