/*
 * Expresses a window frame as fractions of a visible frame, and carries the four numbers through
 * JSON and hashing. Decoding reads all of them through one reader and checks it once, so a single
 * bad member rejects the whole value.
 */
#include "model/UnitRect.h"

#include "support/Json.h"

#include <QHashFunctions>
#include <cmath>

namespace zenspan {

bool UnitRect::isFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
}

UnitRect UnitRect::relative(const QRectF& frame, const QRectF& visibleFrame)
{
    const double vw = visibleFrame.width();
    const double vh = visibleFrame.height();
    // Negated comparisons also catch NaN, which a plain <= 0 would let through to the division.
    if (!(vw > 0) || !(vh > 0))
        return {};
    // In a visible frame at (0, 25) of 1920 by 1000, a 480 by 500 window at (960, 25) gives (0.5,
    // 0, 0.25, 0.5).
    return {(frame.x() - visibleFrame.x()) / vw, (frame.y() - visibleFrame.y()) / vh,
            frame.width() / vw, frame.height() / vh};
}

QJsonObject UnitRect::toJson() const
{
    return {{QStringLiteral("x"), x},
            {QStringLiteral("y"), y},
            {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}};
}

std::optional<UnitRect> UnitRect::fromJson(const QJsonValue& value, QString* error)
{
    json::ObjectReader r(value);
    // The double codec refuses non-finite numbers.
    const UnitRect rect{r.required<double>(QStringLiteral("x")), r.required<double>(QStringLiteral("y")),
                        r.required<double>(QStringLiteral("width")),
                        r.required<double>(QStringLiteral("height"))};
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return rect;
}

size_t qHash(const UnitRect& r, size_t seed) noexcept
{
    return qHashMulti(seed, r.x, r.y, r.width, r.height);
}

} // namespace zenspan
