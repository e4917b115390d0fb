#include "platform/Screens.h"

namespace zenspan {

Screens::~Screens() = default;

} // namespace zenspan
