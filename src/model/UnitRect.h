#pragma once

#include "support/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>
#include <optional>

namespace zenspan {

// A window's frame as fractions of its display's visible frame (top-left origin, y down).
// (0, 0, 1, 1) is the whole visible frame. The value itself neither clamps nor validates;
// conversions to screen frames live in DisplayResolution.
struct UnitRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const UnitRect&, const UnitRect&) = default;

    // All four numbers are finite. A frame that is not can never be placed on a screen.
    bool isFinite() const;

    // The unit rectangle of `frame` within `visibleFrame` (both in screen points), neither
    // rounded nor clamped: a window reaching past the display gives values below 0 or above 1.
    // A visible frame without positive width and height gives all zeros.
    static UnitRect relative(const QRectF& frame, const QRectF& visibleFrame);

    // {"x":…, "y":…, "width":…, "height":…}; all four are required when decoding and must be
    // finite numbers.
    QJsonObject toJson() const;
    static std::optional<UnitRect> fromJson(const QJsonValue& value, QString* error = nullptr);
};

size_t qHash(const UnitRect& r, size_t seed = 0) noexcept;

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<UnitRect> {
    static QJsonValue encode(const UnitRect& v) { return v.toJson(); }
    static std::optional<UnitRect> decode(const QJsonValue& v) { return UnitRect::fromJson(v); }
};
} // namespace zenspan::json
