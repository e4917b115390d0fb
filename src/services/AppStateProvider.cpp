/*
 * Chooses the content provider for an application: both overloads ask the non-null entries in list
 * order and stop at the first that handles the identifier, so list order is priority.
 */
#include "services/AppStateProvider.h"

namespace zenspan {

AppStateProvider* AppStateProvider::provider(const QList<AppStateProvider*>& providers, const QString& bundleID) {
    for (AppStateProvider* candidate : providers)
        if (candidate && candidate->handles(bundleID))
            return candidate;
    return nullptr;
}

AppStateProvider* AppStateProvider::provider(const QList<std::shared_ptr<AppStateProvider>>& providers,
                                             const QString& bundleID) {
    for (const auto& candidate : providers)
        if (candidate && candidate->handles(bundleID))
            return candidate.get();
    return nullptr;
}

} // namespace zenspan
