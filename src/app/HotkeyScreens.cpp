/*
 * Connects the hot-key center to the screens: two callbacks for the main window's actions, a
 * forwarded conflict signal and the settings page.
 */
#include "app/HotkeyScreens.h"

#include "app/HotkeySettingsView.h"
#include "automation/HotkeyCenter.h"
#include "model/ModelContext.h"
#include "screens/WorkspaceSettingsView.h"

#include <QPointer>

namespace zenspan {

void HotkeyScreens::fillMainWindowActions(MainWindow::Actions& actions, HotkeyCenter& center, ModelContext& context,
                                          ChooseApps chooseApps) {
    // The callbacks are stored and may run after the center or the context is gone, hence guarded
    // pointers; without a center no workspace counts as in conflict.
    QPointer<HotkeyCenter> heldCenter = &center;
    actions.hasHotkeyConflict = [heldCenter](const QUuid& id) {
        return heldCenter && heldCenter->conflict(HotkeyAction::switchTo(id)).has_value();
    };
    QPointer<ModelContext> heldContext = &context;
    actions.makeWorkspaceSettings = [heldCenter, heldContext, chooseApps](Workspace& workspace,
                                                                          QWidget* parent) -> QDialog* {
        // The sheet needs a live context by reference, so without one the caller gets null.
        if (!heldContext)
            return nullptr;
        return new WorkspaceSettingsView(workspace, heldCenter, *heldContext, chooseApps, parent);
    };
}

// Qt drops the connection when either object is destroyed.
void HotkeyScreens::followConflicts(MainWindow* window, HotkeyCenter& center) {
    QObject::connect(&center, &HotkeyCenter::conflictsChanged, window, &MainWindow::hotkeyConflictsChanged);
}

QWidget* HotkeyScreens::makeSettingsPage(AppState& appState, HotkeyCenter& center, ModelContext& context) {
    return new HotkeySettingsView(appState, center, context);
}

} // namespace zenspan
