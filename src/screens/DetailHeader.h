#pragma once

#include "screens/DetailHeaderModel.h"
#include "screens/ScreenEnvironment.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace zenspan {

class HoverIconButton;
class Workspace;
class WorkspaceController;

// The top of the workspace detail view: the name with the delete button, a status dot and the
// subtitle, a spinner while the workspace is busy, the action button (Turn Off, Turn On or
// Switch) and the settings button. Deleting asks for confirmation first.
//
// Object names: "detailHeader", "headerName", "headerDeleteButton", "headerStatusDot"
// (property "active"), "headerSubtitle", "headerSpinner", "headerActionButton" (property
// "actionKind": "turnOff", "turnOn", "switchTo"), "headerSettingsButton"; the confirmation
// "deleteConfirmation" with "deleteConfirmButton".
class DetailHeader final : public QWidget {
    Q_OBJECT
public:
    DetailHeader(Workspace* workspace, std::function<void()> onDelete, ScreenEnvironment environment,
                 QWidget* parent = nullptr);
    ~DetailHeader() override;

    // Whether the delete confirmation is shown.
    bool isConfirmingDelete() const;
    // Shows the delete confirmation.
    void confirmDelete();
    // What the confirmation's "Delete Workspace" runs.
    void deleteWorkspace();
    // The action button: Turn Off, or a switch to the workspace.
    void runAction();

    DetailHeaderModel::Action action() const;
    bool isActive() const;
    bool isBusyHere() const;

private:
    void refresh();
    void switchTo();

    QPointer<Workspace> m_workspace;
    std::function<void()> m_onDelete;
    ScreenEnvironment m_env;
    QLabel* m_name = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_subtitle = nullptr;
    QProgressBar* m_spinner = nullptr;
    QPushButton* m_action = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace zenspan
