/*
 * Hashes the same four fields that equality compares, so equal snapshots hash alike.
 */
#include "services/LaunchService.h"

namespace zenspan {

size_t qHash(const RunningApp& app, size_t seed) noexcept {
    return qHashMulti(seed, app.pid, app.bundleID, app.name, app.isHidden);
}

} // namespace zenspan
