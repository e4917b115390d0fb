#pragma once

#include <QStringList>
#include <functional>

class QString;
class QWidget;

namespace zenspan {

class AppDependencies;
class AppState;
class Clock;
class ModelContext;
class Workspace;
class WorkspaceController;

// The shared objects a screen reads, handed down from the window that shows it (the main
// window fills it). Every pointer is required and must outlive the screens made with it.
struct ScreenEnvironment {
    AppState* appState = nullptr;
    WorkspaceController* controller = nullptr;
    // The main model context: every store read and write of the screens goes through it.
    ModelContext* context = nullptr;
    AppDependencies* dependencies = nullptr;
    Clock* clock = nullptr;
    // Opens the workspace settings sheet for a workspace; empty does nothing.
    std::function<void(Workspace&)> openWorkspaceSettings;
    // Lets the user pick installed applications (without blocking); the completion gets their
    // identifiers, each once, or an empty list when the user cancelled. Empty: no chooser.
    std::function<void(QWidget* parent, const QString& prompt, std::function<void(const QStringList&)> completion)>
        chooseApplications;
    // The same for exactly one application (the completion gets it alone, or nothing).
    decltype(chooseApplications) chooseApplication;
};

} // namespace zenspan
