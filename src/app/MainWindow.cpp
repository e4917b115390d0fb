#include "app/MainWindow.h"

#include "app/MainView.h"
#include "app/RootView.h"
#include "model/AppState.h"
#include "services/AppDependencies.h"

namespace zenspan {

MainWindow::MainWindow(AppState& appState, WorkspaceController& controller, ModelContext& context,
                       AppDependencies& dependencies, Clock& clock, Actions actions, QWidget* parent)
    : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Zenspan"));
    resize(defaultWidth, defaultHeight);
    ScreenEnvironment environment;
    environment.appState = &appState;
    environment.controller = &controller;
    environment.context = &context;
    environment.dependencies = &dependencies;
    environment.clock = &clock;
    // The main view is built the first time it is needed: after onboarding, or at once when
    // onboarding was completed before.
    m_root = new RootView(
        appState, dependencies.permissions(), clock,
        [this, environment, actions = std::move(actions)](QWidget* parent) -> QWidget* {
            m_mainView = new MainView(environment, actions, parent);
            return m_mainView.data();
        },
        this);
    setCentralWidget(m_root);
}

MainWindow::~MainWindow() = default;

MainView* MainWindow::mainView() const { return m_mainView.data(); }

void MainWindow::hotkeyConflictsChanged() {
    if (m_mainView)
        m_mainView->hotkeyConflictsChanged();
}

} // namespace zenspan
