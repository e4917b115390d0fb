#include "support/Coroutines.h"

#include <QtGlobal>

namespace zenspan::detail {

// A detached task has nobody to hand its exception to; say so on stderr rather than lose it
// without a trace.
void reportUncaughtTaskException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("Zenspan: a task ended with an uncaught exception: %s", e.what());
    } catch (...) {
        qWarning("Zenspan: a task ended with an uncaught exception");
    }
}

} // namespace zenspan::detail
