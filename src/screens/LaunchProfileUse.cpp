/*
 * Decides from an application's saved windows whether its launch profile has an effect, and words
 * that decision for display.
 */
#include "screens/LaunchProfileUse.h"

#include "model/SavedContentCounts.h"
#include "support/Localization.h"

namespace zenspan::LaunchProfileUses {

LaunchProfileUse decide(const LaunchProfileContent& content, const QString& bundleID,
                        const QList<WindowLayout>& layouts) {
    const SavedContentCounts counts(layouts, bundleID);
    // The saved windows stand in the way only if at least one is more than layout-only: 3 windows
    // with 3 layout-only give `opened`, 3 with 2 go on to the command test.
    if (counts.windows == 0 || counts.layoutOnly == counts.windows)
        return LaunchProfileUse::opened;
    return content.applyingCommand(layouts, bundleID).second ? LaunchProfileUse::commandWithSavedWindow
                                                             : LaunchProfileUse::unused;
}

QString caption(LaunchProfileUse use, const QString& appName) {
    switch (use) {
    case LaunchProfileUse::opened:
        return localized("Opened on Switch, after the app launches.");
    case LaunchProfileUse::commandWithSavedWindow:
        return localized("The command runs when the saved %1 window in this folder is reopened.").arg(appName);
    case LaunchProfileUse::unused:
        // Leaves the switch for the final return, so every path returns a text.
        break;
    }
    return localized("Not used now: this workspace's saved windows already reopen the app's content.");
}

} // namespace zenspan::LaunchProfileUses
