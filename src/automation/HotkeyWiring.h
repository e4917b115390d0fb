#pragma once

#include "automation/HotkeyPlan.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace zenspan {

class AppState;
class HotkeyCenter;
class ModelContainer;
class WorkspaceController;

// Keeps the hot-key center's plan up to date (at creation, after every save of the store and
// after every change of the capture hot key) and carries out pressed hot keys: a workspace's
// starts a switch to it, the capture hot key asks the main window for the capture sheet and
// opens it. Main thread only.
class HotkeyWiring final : public QObject {
    Q_OBJECT
public:
    using SystemShortcuts = std::function<QSet<SystemShortcut>()>;

    // Plans once before it returns. `systemShortcuts` is read at every plan; empty: the
    // desktop's (SystemShortcut::enabledSystemShortcuts()).
    HotkeyWiring(HotkeyCenter& center, ModelContainer& container, AppState& appState, WorkspaceController& controller,
                 SystemShortcuts systemShortcuts = {}, QObject* parent = nullptr);
    ~HotkeyWiring() override;

    // Rebuilds the plan and puts it in force (or, while a recorder records, only publishes its
    // conflicts).
    void refresh();
    void handle(const HotkeyAction& action);

    // Opens and fronts the main window; set by the application shell.
    std::function<void()> openMainWindow;

private:
    HotkeyCenter& m_center;
    ModelContainer& m_container;
    AppState& m_appState;
    QPointer<WorkspaceController> m_controller;
    SystemShortcuts m_systemShortcuts;
};

} // namespace zenspan
