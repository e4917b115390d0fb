#include "model/DisplayResolution.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace zenspan {

namespace {

bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
        && std::isfinite(r.height());
}

} // namespace

double DisplayResolution::snap(double v)
{
    // std::round rounds halves away from zero and stays a double, so no value can overflow an
    // integer conversion.
    return std::round(v);
}

std::optional<DisplayResolution> DisplayResolution::resolve(const DisplayRef& ref,
                                                            const QList<DisplayInfo>& displays)
{
    if (displays.isEmpty())
        return std::nullopt;

    const auto first = [&](auto&& qualifies) -> const DisplayInfo* {
        for (const DisplayInfo& d : displays) {
            if (qualifies(d))
                return &d;
        }
        return nullptr;
    };
    const auto sameSize = [&](const DisplayInfo& d) {
        return d.ref.width == ref.width && d.ref.height == ref.height;
    };

    if (ref.uuid) {
        if (const auto* d = first([&](const DisplayInfo& d) { return d.ref.uuid == ref.uuid; }))
            return DisplayResolution(Kind::exact, *d);
    }
    if (const auto* d = first([&](const DisplayInfo& d) { return d.ref.name == ref.name && sameSize(d); }))
        return DisplayResolution(Kind::matched, *d);
    if (const auto* d = first([&](const DisplayInfo& d) { return d.ref.name == ref.name; }))
        return DisplayResolution(Kind::matched, *d);
    if (const auto* d = first(sameSize))
        return DisplayResolution(Kind::matched, *d);
    if (const auto* d = first([](const DisplayInfo& d) { return d.isMain; }))
        return DisplayResolution(Kind::fallback, *d);
    return DisplayResolution(Kind::fallback, displays.first());
}

std::optional<QRectF> DisplayResolution::absoluteFrame(const UnitRect& unit,
                                                       const QRectF& visibleFrame)
{
    if (!unit.isFinite() || !isFinite(visibleFrame))
        return std::nullopt;
    const double W = visibleFrame.width();
    const double H = visibleFrame.height();
    const double minX = visibleFrame.left();
    const double minY = visibleFrame.top();
    const double maxX = minX + W;
    const double maxY = minY + H;

    const double w = std::min(snap(unit.width * W), W);
    const double h = std::min(snap(unit.height * H), H);
    double x = std::max(minX, minX + snap(unit.x * W));
    double y = std::max(minY, minY + snap(unit.y * H));
    if (x > maxX - w)
        x = maxX - w;
    if (y > maxY - h)
        y = maxY - h;

    const QRectF result(x, y, w, h);
    // Huge but finite fractions can still overflow to infinity on the way.
    if (!isFinite(result))
        return std::nullopt;
    return result;
}

std::optional<DisplayInfo> DisplayResolution::bestDisplay(const QRectF& rect,
                                                          const QList<DisplayInfo>& displays)
{
    if (displays.isEmpty())
        return std::nullopt;
    const QRectF r = rect.normalized();

    const DisplayInfo* best = nullptr;
    double bestOverlap = 0;
    for (const DisplayInfo& d : displays) {
        const QRectF f = d.frame.normalized();
        const double w = std::min(r.right(), f.right()) - std::max(r.left(), f.left());
        const double h = std::min(r.bottom(), f.bottom()) - std::max(r.top(), f.top());
        const double overlap = (w > 0 && h > 0) ? w * h : 0;
        if (!best || overlap > bestOverlap) {
            best = &d;
            bestOverlap = overlap;
        }
    }
    if (bestOverlap > 0)
        return *best;

    const QPointF c = r.center();
    best = nullptr;
    double bestDistance = 0;
    for (const DisplayInfo& d : displays) {
        const QRectF f = d.frame.normalized();
        const double dx = std::max({0.0, f.left() - c.x(), c.x() - f.right()});
        const double dy = std::max({0.0, f.top() - c.y(), c.y() - f.bottom()});
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (!best || distance < bestDistance) {
            best = &d;
            bestDistance = distance;
        }
    }
    return *best;
}

size_t qHash(const DisplayResolution& r, size_t seed) noexcept
{
    return qHashMulti(seed, int(r.kind()), r.display());
}

bool DisplayResolution::standsInForAnother(const DisplayRef& ref, const DisplayResolution& resolution,
                                           const QList<DisplayRef>& saved) {
    if (resolution.kind() != Kind::matched || !ref.uuid)
        return false;
    const std::optional<QString>& taken = resolution.display().ref.uuid;
    if (!taken || *taken == *ref.uuid)
        return false;
    return std::any_of(saved.begin(), saved.end(), [&](const DisplayRef& other) {
        return other.uuid && *other.uuid == *taken;
    });
}

} // namespace zenspan
