#include "app/AppHotkeys.h"

#include "automation/HotkeyCenter.h"
#include "automation/HotkeyService.h"
#include "automation/HotkeyWiring.h"
#include "platform/HotKeys.h"
#include "platform/linux/DesktopShortcuts.h"
#include "workspace/WorkspaceController.h"

namespace zenspan {

namespace {

// Without a desktop to grab keys from: everything is accepted and nothing fires.
class InertHotKeys final : public HotKeys {
public:
    QSet<KeyCombination> change(const QList<KeyCombination>&, const QList<KeyCombination>&) override { return {}; }
};

} // namespace

AppHotkeys::AppHotkeys(HotKeys* keys) {
    if (!keys) {
        m_inert = std::make_unique<InertHotKeys>();
        keys = m_inert.get();
    }
    m_service = std::make_unique<SystemHotkeyService>(*keys);
    m_center = std::make_unique<HotkeyCenter>(*m_service);
}

AppHotkeys::~AppHotkeys() {
    if (m_controller)
        m_controller->setHotkeyAvailable({});
    m_wiring.reset();
    m_center.reset();
    m_service.reset();
}

void AppHotkeys::wire(ModelContainer& container, AppState& appState, WorkspaceController& controller) {
    m_wiring = std::make_unique<HotkeyWiring>(*m_center, container, appState, controller);
    // A hot key proposed for a new workspace is one the desktop lets us take.
    m_controller = &controller;
    HotkeyService* service = m_service.get();
    controller.setHotkeyAvailable([service](const Hotkey& hotkey) { return service->canRegister(hotkey); });
    // The desktop's shortcuts are read in the background: plan again when they arrive.
    QObject::connect(&DesktopShortcuts::shared(), &DesktopShortcuts::changed, m_wiring.get(), &HotkeyWiring::refresh);
}

void AppHotkeys::setOpenMainWindow(std::function<void()> open) {
    if (m_wiring)
        m_wiring->openMainWindow = std::move(open);
}

} // namespace zenspan
