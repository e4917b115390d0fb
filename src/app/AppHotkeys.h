#pragma once

#include <QPointer>
#include <functional>
#include <memory>

namespace zenspan {

class AppState;
class HotKeys;
class HotkeyCenter;
class HotkeyService;
class HotkeyWiring;
class ModelContainer;
class WorkspaceController;

// The application's hot-key parts, built in two steps of start-up: the service over the
// desktop's global hot keys with the center (early), and the wiring that plans and acts (once
// the store and the controller exist).
class AppHotkeys {
public:
    // `keys` null: hot keys are planned and shown but never fire.
    explicit AppHotkeys(HotKeys* keys);
    ~AppHotkeys();

    HotkeyCenter& center() const { return *m_center; }
    // Null before wire().
    HotkeyWiring* wiring() const { return m_wiring.get(); }

    // Creates the wiring; it plans and registers once before this returns. The controller's
    // proposals of new hot keys are then tried against the desktop.
    void wire(ModelContainer& container, AppState& appState, WorkspaceController& controller);
    // Where the menu-bar icon hands over the action that opens the main window.
    void setOpenMainWindow(std::function<void()> open);

private:
    std::unique_ptr<HotKeys> m_inert;
    std::unique_ptr<HotkeyService> m_service;
    std::unique_ptr<HotkeyCenter> m_center;
    std::unique_ptr<HotkeyWiring> m_wiring;
    QPointer<WorkspaceController> m_controller;
};

} // namespace zenspan
