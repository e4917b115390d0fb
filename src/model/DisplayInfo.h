#pragma once

#include "model/DisplayRef.h"

#include <QList>
#include <QRectF>

namespace zenspan {

// A connected display. Rectangles are in points, global coordinates, origin at the top-left of
// the primary display, y down. Not stored.
struct DisplayInfo {
    DisplayRef ref;
    QRectF frame;          // the display's bounds
    QRectF visibleFrame;   // the part where windows may be placed
    bool isMain = false;   // the main display
    // The other displays this computer has seen connected at the same time as this one: it is
    // none of them, so it never stands in for one of them as that display. Not part of the
    // display's identity (left out of == and the hash).
    QList<DisplayRef> seenWith;

    // Exact comparison of every field (QRectF's own operator== is fuzzy).
    friend bool operator==(const DisplayInfo& a, const DisplayInfo& b);
};

// Exact equality of two rectangles (no fuzziness).
bool exactlyEqual(const QRectF& a, const QRectF& b);

size_t qHash(const DisplayInfo& d, size_t seed = 0) noexcept;

} // namespace zenspan
