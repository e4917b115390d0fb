#pragma once

#include "app/MainView.h"

#include <QMainWindow>
#include <QPointer>
#include <QUuid>
#include <functional>

class QAction;
class QDialog;

namespace zenspan {

class AppDependencies;
class AppState;
class Clock;
class ModelContext;
class RootView;
class Workspace;
class WorkspaceController;

// The window "main": onboarding until it is completed, then the main view (sidebar and
// workspace detail). Default size 1120 × 760, wider when the content needs it. Everything it shows comes from the objects given
// at creation, which must outlive it; the selected workspace is kept in AppState's settings
// store under "selectedWorkspace", and the window's size and place under "mainWindowGeometry"
// (written when it closes or goes away, read when it opens: it comes back where it was, moved
// onto a connected display when that one is gone).
//
// Ctrl+W and Escape close it (the application goes on in the tray).
//
// Object names: "mainWindow"; its content is a RootView ("rootView") holding a MainView
// ("mainView") once onboarding is done.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1120;
    static constexpr int defaultHeight = 760;
    static constexpr const char* identifier = "main";
    static constexpr const char* geometryKey = "mainWindowGeometry";

    // What the window asks of the rest of the application (opening the statistics and settings
    // windows, the hot-key warnings, the workspace settings sheet); see MainViewActions.
    using Actions = MainViewActions;

    MainWindow(AppState& appState, WorkspaceController& controller, ModelContext& context,
               AppDependencies& dependencies, Clock& clock, Actions actions = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    RootView* rootView() const { return m_root; }
    // The main view once onboarding is done and it has been built; null before.
    MainView* mainView() const;

    // Redraws the sidebar rows' hot-key warnings.
    void hotkeyConflictsChanged();
    // Closes the window (the application stays in the tray): Ctrl+W, Escape.
    QAction* closeAction() const { return m_close; }

    // Widens the window until its content fits, as far as `room` (the screen's usable area)
    // allows: done each time it opens, for a font larger than the default width was made for.
    void fitContent(const QRect& room);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void saveGeometryToDefaults();

    AppState& m_appState;
    RootView* m_root = nullptr;
    QPointer<MainView> m_mainView;
    QAction* m_close = nullptr;
};

} // namespace zenspan
