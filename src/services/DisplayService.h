#pragma once

#include "model/DisplayInfo.h"

#include <QList>

namespace zenspan {

// Which displays are connected and where windows may be placed on each.
class DisplayService {
public:
    virtual ~DisplayService() = default;
    // All connected displays, main display first, then the others in the screen list's order;
    // empty when no screen is known. Read anew on each call.
    virtual QList<DisplayInfo> currentDisplays() = 0;
};

} // namespace zenspan
