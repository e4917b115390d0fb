#pragma once

#include "model/Hotkey.h"

#include <QString>
#include <optional>

namespace zenspan {

class ModelContext;
class Workspace;

// Gives a workspace a new hot key (none clears it) and saves. When the save fails, the workspace
// gets its former hot key back, so that what is shown is what is stored, and the result is the
// message to show; none on success.
std::optional<QString> storeWorkspaceHotkey(ModelContext& context, Workspace& workspace,
                                            const std::optional<Hotkey>& hotkey);

} // namespace zenspan
