#pragma once

#include "app/MainWindow.h"
#include "screens/KeptAppsList.h"

namespace zenspan {

class AppState;
class HotkeyCenter;
class ModelContext;

// What the screens take from the hot-key center: the main window's conflict marks and its
// workspace settings sheet, and the Hotkeys settings page.
namespace HotkeyScreens {
void fillMainWindowActions(MainWindow::Actions& actions, HotkeyCenter& center, ModelContext& context,
                           ChooseApps chooseApps);
// The sidebar follows the center's conflicts for as long as the window lives.
void followConflicts(MainWindow* window, HotkeyCenter& center);
QWidget* makeSettingsPage(AppState& appState, HotkeyCenter& center, ModelContext& context);
} // namespace HotkeyScreens

} // namespace zenspan
