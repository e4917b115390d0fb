#pragma once

#include "app/SidebarView.h"
#include "screens/ScreenEnvironment.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QDialog;
class QLineEdit;
class QMessageBox;
class QVBoxLayout;

namespace zenspan {

class CaptureSheet;
class CoalescedCall;
class LimitedModeBanner;
class RestoreReportView;
class Workspace;
class WorkspaceDetailView;

// What the main window asks of the rest of the application. Missing members do nothing (or,
// for the queries, answer "no").
struct MainViewActions {
    // Opens (or brings forward) the window with that identifier ("statistics").
    std::function<void(const QString& identifier)> openWindow;
    // Opens the application's settings window.
    std::function<void()> openSettings;
    // Whether the hot-key plan lists a conflict for the workspace's hot key (the sidebar row's
    // warning). Call MainWindow::hotkeyConflictsChanged() when the plan changes.
    std::function<bool(const QUuid& workspaceID)> hasHotkeyConflict;
    // Makes the workspace settings sheet for a workspace: a window-modal dialog over `parent`
    // that closes itself. Without it the sidebar's and the header's "Settings" open nothing.
    std::function<QDialog*(Workspace& workspace, QWidget* parent)> makeWorkspaceSettings;
    // The application chooser the screens offer for adding applications (see
    // ScreenEnvironment::chooseApplications); empty: they offer none.
    decltype(ScreenEnvironment::chooseApplications) chooseApplications;
    decltype(ScreenEnvironment::chooseApplication) chooseApplication;
};

// The selection of the main window, kept as text under "selectedWorkspace". Pure.
namespace MainSelection {
// The settings key.
inline constexpr char key[] = "selectedWorkspace";
// The UUID of the stored text; none for an empty text or one that is not a UUID.
std::optional<QUuid> parse(const QString& raw);
// The canonical text: upper-case hexadecimal in 8-4-4-4-12 groups; empty for no selection.
QString text(const std::optional<QUuid>& selection);
// The workspace of `workspaces` with the selected id; null when none has it.
Workspace* find(const QList<Workspace*>& workspaces, const std::optional<QUuid>& selection);
// What the window selects when it comes on screen: the selection when its workspace exists,
// else the first workspace, else none.
std::optional<QUuid> onAppear(const QList<Workspace*>& workspaces, const std::optional<QUuid>& selection);
} // namespace MainSelection

// The detail column when no workspace is selected: "No Workspace Selected" (with a hint to
// select one) or, without any workspace, "No Workspaces Yet" with "Capture current workspace";
// above it the limited-mode banner while Accessibility is off.
// Object names: "emptyDetailView", "limitedModeBanner" (while shown), "emptyDetailTitle",
// "emptyDetailDescription", "emptyDetailCaptureButton" (only without workspaces).
class EmptyDetailView final : public QWidget {
    Q_OBJECT
public:
    EmptyDetailView(bool hasWorkspaces, ScreenEnvironment environment, QWidget* parent = nullptr);

    bool hasWorkspaces() const { return m_hasWorkspaces; }
    static QString title(bool hasWorkspaces);
    static QString description(bool hasWorkspaces);

signals:
    // The capture button: open the capture sheet.
    void captureRequested();

private:
    void updateBanner();

    bool m_hasWorkspaces;
    ScreenEnvironment m_env;
    QVBoxLayout* m_layout = nullptr;
    QPointer<LimitedModeBanner> m_banner;
};

// The main window's content once onboarding is done: the sidebar (with the search field above
// it) and the detail column, the selected workspace's detail view or the empty view. It owns
// the selection (kept in the settings store), the search text and the three sheets (workspace
// settings, capture, restore report), and shows the alert through which window operations
// report errors. A capture request from the menu bar or the capture hot key opens the capture
// sheet here.
//
// Object names: "mainView", "sidebarSearchField", SidebarView, "detailColumn", then
// WorkspaceDetailView or EmptyDetailView; sheets: CaptureSheet, RestoreReportView; the alert
// "operationAlert" with "operationAlertOKButton".
class MainView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumContentWidth = 900;
    static constexpr int minimumContentHeight = 600;
    static constexpr int sidebarMinimumWidth = 240;
    static constexpr int sidebarIdealWidth = 270;
    static constexpr int sidebarMaximumWidth = 360;

    // `environment.openWorkspaceSettings` is ignored: the main view opens the settings sheet.
    MainView(ScreenEnvironment environment, MainViewActions actions, QWidget* parent = nullptr);
    ~MainView() override;

    // The floor above, or what the sidebar and the detail's content need when that is more.
    QSize minimumSizeHint() const override;

    // The width at which everything the view shows fits without a sideways scroll bar (its
    // width now, or more when a scrolled part's content needs it: a larger font, say).
    int widthForContent() const;

    // Every workspace, sorted by sortIndex (the store's content).
    QList<Workspace*> workspaces() const;
    // Reads the workspaces from the store again (done by itself after every save).
    void reloadWorkspaces();

    std::optional<QUuid> selection() const;
    void setSelection(const std::optional<QUuid>& selection);
    Workspace* selectedWorkspace() const;

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);

    bool isCapturing() const;
    // Opens the capture sheet (nothing when it is open already); false closes it.
    void setCapturing(bool capturing);
    // The workspace whose settings sheet is open.
    Workspace* settingsWorkspace() const;
    void openWorkspaceSettings(Workspace& workspace);

    // The appear action: selects the first workspace when the selection names none, then
    // takes a pending capture request. Runs each time the view comes on screen.
    void appear();
    // The delete action given to the detail view: selects the neighbour in sidebar order.
    void workspaceWillBeDeleted(Workspace& workspace);

    SidebarView* sidebar() const { return m_sidebar; }
    QLineEdit* searchField() const { return m_search; }
    WorkspaceDetailView* detailView() const;
    EmptyDetailView* emptyDetailView() const;
    CaptureSheet* captureSheet() const;
    RestoreReportView* reportSheet() const;
    QMessageBox* alert() const;
    QDialog* settingsSheet() const;

    // The hot-key plan changed.
    void hotkeyConflictsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleReload();
    void updateDetail();
    void takeCaptureRequest();
    void showReport();
    void showAlert();
    ScreenEnvironment environment() const;

    ScreenEnvironment m_env;
    MainViewActions m_actions;
    QList<QPointer<Workspace>> m_workspaces;
    QString m_searchText;
    CoalescedCall* m_reload = nullptr;
    QList<QMetaObject::Connection> m_workspaceConnections;

    QLineEdit* m_search = nullptr;
    SidebarView* m_sidebar = nullptr;
    QWidget* m_detailColumn = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_detail;
    QUuid m_detailWorkspaceID;
    // Whether the view has come on screen once (and chosen its selection as it does).
    bool m_appeared = false;

    QPointer<CaptureSheet> m_captureSheet;
    QPointer<RestoreReportView> m_reportSheet;
    QUuid m_reportID;
    QPointer<QMessageBox> m_alert;
    QPointer<QDialog> m_settingsSheet;
    QPointer<Workspace> m_settingsWorkspace;
};

} // namespace zenspan
