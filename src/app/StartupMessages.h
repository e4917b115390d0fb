#pragma once

#include "model/UserDefaults.h"

#include <QString>

class QWidget;

namespace zenspan {

// What start-up tells the user in dialogs: a problem with the settings file (the launch goes
// on) and a failure that ends the launch.
namespace StartupMessages {

// The text for a settings problem found while loading.
QString settingsProblemText(const UserDefaults::Problem& problem);

// Shows the settings problem of `defaults`, if any, in a window that does not block; it is
// found by the object name "settingsNotice". Returns the window, or null.
QWidget* showSettingsNotice(const UserDefaults& defaults);

// Shows a failure that ends the launch in a dialog and waits for the user to close it;
// `detail` (the library's own words) goes under "Show Details". Needs a QApplication.
void showFatalError(const QString& message, const QString& detail);

} // namespace StartupMessages
} // namespace zenspan
