#pragma once

#include "model/WindowLayout.h"
#include "services/LaunchProfileContent.h"

#include <QList>
#include <QString>

namespace zenspan {

// Whether a launch profile does anything on the next Switch, given all of the workspace's
// saved windows.
enum class LaunchProfileUse {
    // The profile's actions run after the application launched.
    opened,
    // The profile's command goes to a saved terminal window of the same folder.
    commandWithSavedWindow,
    // The saved windows already bring the application's content back.
    unused,
};

namespace LaunchProfileUses {

// `opened` when the application has no saved window or only layout-only ones; otherwise
// `commandWithSavedWindow` when the profile's command is given to one of them, else `unused`.
LaunchProfileUse decide(const LaunchProfileContent& content, const QString& bundleID,
                        const QList<WindowLayout>& layouts);

// The caption under the editor's fields; `appName` names the application whose saved window
// gets the command.
QString caption(LaunchProfileUse use, const QString& appName);

} // namespace LaunchProfileUses

} // namespace zenspan
