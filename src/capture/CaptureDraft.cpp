/*
 * Hashes capture rows and answers questions about a draft by walking its rows on each call,
 * caching nothing, so the answers follow edits to the name or the inclusion flags at once.
 */
#include "capture/CaptureDraft.h"

#include "support/TextRules.h"

#include <QHashFunctions>

namespace zenspan {

namespace {

// The leading 1 or 0 mixes presence into the hash, so an empty optional and one holding a default
// value feed it different input.
template <typename T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
    return v ? qHashMulti(seed, 1, *v) : qHashMulti(seed, 0);
}

} // namespace

size_t qHash(const CaptureCandidate& c, size_t seed) noexcept {
    size_t h = qHashMulti(seed, c.id, c.bundleID, c.appName, c.title, c.isMinimized, c.isIncluded);
    // Each result seeds the next step, so every optional field influences the final hash.
    h = hashOptional(c.displayName, h);
    h = hashOptional(c.position, h);
    h = hashOptional(c.layout, h);
    h = hashOptional(c.tabLabel, h);
    h = hashOptional(c.windowIdentity, h);
    return h;
}

int CaptureDraft::windowCount() const {
    int count = 0;
    for (const CaptureCandidate& c : candidates) {
        if (c.layout)
            ++count;
    }
    return count;
}

bool CaptureDraft::isValid() const {
    if (text::trimmingWhitespacesAndNewlines(name).isEmpty())
        return false;
    for (const CaptureCandidate& c : candidates) {
        if (c.isIncluded)
            return true;
    }
    return false;
}

WindowIdentitySet CaptureDraft::excludedIdentities() const {
    WindowIdentitySet out;
    for (const CaptureCandidate& c : candidates) {
        if (!c.isIncluded && c.windowIdentity)
            out.insert(*c.windowIdentity);
    }
    return out;
}

} // namespace zenspan
