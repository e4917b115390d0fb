/*
 * Compares and hashes connected displays by their exact coordinates, so that equal displays also
 * hash alike.
 */
#include "model/DisplayInfo.h"

#include <QHashFunctions>

namespace zenspan {

bool exactlyEqual(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool operator==(const DisplayInfo& a, const DisplayInfo& b)
{
    return a.ref == b.ref && exactlyEqual(a.frame, b.frame)
        && exactlyEqual(a.visibleFrame, b.visibleFrame) && a.isMain == b.isMain;
}

// Uses the same fields as operator==. A field hashed here but not compared there could give equal
// displays different hashes.
size_t qHash(const DisplayInfo& d, size_t seed) noexcept
{
    return qHashMulti(seed, d.ref, d.frame.x(), d.frame.y(), d.frame.width(), d.frame.height(),
                      d.visibleFrame.x(), d.visibleFrame.y(), d.visibleFrame.width(),
                      d.visibleFrame.height(), d.isMain);
}

} // namespace zenspan
