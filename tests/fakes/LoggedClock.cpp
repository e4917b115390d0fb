/*
 * Logs each pause, cut to whole milliseconds, before the inner clock blocks.
 */
#include "fakes/LoggedClock.h"

namespace zenspan {

void LoggedClock::blockFor(Duration d) {
    m_log.add(QStringLiteral("block %1ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
    m_inner.blockFor(d);
}

} // namespace zenspan
