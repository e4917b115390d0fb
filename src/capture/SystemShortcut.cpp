#include "capture/SystemShortcut.h"

#include "platform/linux/DesktopShortcuts.h"

namespace zenspan {

QSet<SystemShortcut> SystemShortcut::enabledSystemShortcuts() {
    // X11 keeps no readable list of the keys other clients have grabbed (a grab only shows when
    // our own grab of the same key fails, which the hot-key service reports as refused). What
    // can be read is the desktop's own settings (GNOME, KDE): those shortcuts, in the same
    // modifier mask; on other desktops, none.
    QSet<SystemShortcut> out;
    for (const KeyCombination& k : DesktopShortcuts::shared().current()) {
        quint32 mask = 0;
        if (k.modifiers & KeyCombination::control)
            mask |= control;
        if (k.modifiers & KeyCombination::alt)
            mask |= option;
        if (k.modifiers & KeyCombination::shift)
            mask |= shift;
        if (k.modifiers & KeyCombination::super)
            mask |= command;
        out.insert(SystemShortcut{k.keyCode, mask});
    }
    return out;
}

} // namespace zenspan
