/*
 * Identity comes from the handle alone, so a changed title leaves it as it was; a null element
 * counts as none.
 */
#include "services/WindowIdentity.h"

namespace zenspan {

WindowIdentity WindowIdentity::of(const WindowHandle& handle) {
    if (handle.element && !handle.element->isNull())
        return element(*handle.element);
    return text(QString::number(handle.pid) + QLatin1Char('#') + QString::number(handle.token));
}

WindowIdentity WindowIdentity::of(const LiveWindow& window) {
    return of(window.handle);
}

} // namespace zenspan
