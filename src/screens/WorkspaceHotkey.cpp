/*
 * Sets a workspace's hot key and saves; if the save is refused, the three stored hot-key fields go
 * back to what they were.
 */
#include "screens/WorkspaceHotkey.h"

#include "model/ModelContext.h"
#include "model/Workspace.h"
#include "support/Localization.h"

namespace zenspan {

std::optional<QString> storeWorkspaceHotkey(ModelContext& context, Workspace& workspace,
                                            const std::optional<Hotkey>& hotkey) {
    // Read before setHotkey() overwrites them, since the failure path below writes these three
    // values back.
    const auto code = workspace.hotkeyKeyCode();
    const auto label = workspace.hotkeyKeyLabel();
    const auto modifiers = workspace.hotkeyModifiers();
    workspace.setHotkey(hotkey);
    const auto saved = context.save();
    if (saved)
        return std::nullopt;
    workspace.setHotkeyKeyCode(code);
    workspace.setHotkeyKeyLabel(label);
    workspace.setHotkeyModifiers(modifiers);
    //: Under a hot-key recorder: %1 is the store's error
    return localized("The shortcut couldn't be saved: %1").arg(saved.error().description);
}

} // namespace zenspan
