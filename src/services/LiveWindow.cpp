/*
 * Compares and hashes window records so that equal values get equal hashes. Each hash passes its
 * seed on through the same fields that the matching comparison reads. A field added to one side
 * must be added to the other.
 */
#include "services/LiveWindow.h"

#include <QHashFunctions>

namespace zenspan {

namespace {

// QRectF's own == is fuzzy, so two nearly equal frames could compare equal and still hash
// differently.
bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

size_t hashRect(const QRectF& r, size_t seed) {
    return qHashMulti(seed, r.x(), r.y(), r.width(), r.height());
}

// The presence flag is hashed too, so an absent document and a present but empty one feed in
// different input. The leading :: is needed because zenspan's qHash overloads hide the global one
// for bool.
template <typename T>
size_t hashOptional(const std::optional<T>& v, size_t seed) {
    return v ? qHashMulti(seed, true, *v) : ::qHash(false, seed);
}

} // namespace

bool operator==(const LiveWindow& a, const LiveWindow& b) {
    return a.handle == b.handle && a.bundleID == b.bundleID && a.appName == b.appName && a.title == b.title
           && sameRect(a.frame, b.frame) && a.isMinimized == b.isMinimized && a.isFullScreen == b.isFullScreen
           && a.document == b.document && a.tab == b.tab;
}

bool operator==(const OnScreenWindow& a, const OnScreenWindow& b) {
    return a.pid == b.pid && sameRect(a.bounds, b.bounds);
}

size_t qHash(const WindowHandle& h, size_t seed) noexcept {
    seed = qHashMulti(seed, h.pid, h.token);
    seed = hashOptional(h.element, seed);
    return hashOptional(h.tabButton, seed);
}

size_t qHash(const WindowTab& t, size_t seed) noexcept {
    return qHashMulti(seed, t.group, t.index, t.count, t.isSelected);
}

size_t qHash(const LiveWindow& w, size_t seed) noexcept {
    seed = qHash(w.handle, seed);
    seed = qHashMulti(seed, w.bundleID, w.appName, w.title, w.isMinimized, w.isFullScreen);
    seed = hashRect(w.frame, seed);
    seed = hashOptional(w.document, seed);
    return hashOptional(w.tab, seed);
}

size_t qHash(const OnScreenWindow& w, size_t seed) noexcept {
    return hashRect(w.bounds, qHashMulti(seed, w.pid));
}

} // namespace zenspan
