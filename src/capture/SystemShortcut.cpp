#include "capture/SystemShortcut.h"

namespace zenspan {

QSet<SystemShortcut> SystemShortcut::enabledSystemShortcuts() {
    // X11 keeps no readable list of the keys that other clients (the window manager, the
    // desktop's shortcut daemon) have grabbed: a grab only shows when our own grab of the same
    // key fails, which the hot-key service finds out when it registers a key. Window managers
    // keep their bindings in private configuration formats, in their own key names rather than
    // these key codes. So the list "cannot be read" here, and no default hot key is held back.
    return {};
}

} // namespace zenspan
