#pragma once

#include "support/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace zenspan {

// How saved data remembers a display: its UUID text, name and size in points.
struct DisplayRef {
    // Upper-case 8-4-4-4-12 text; absent when the platform has none for the display.
    std::optional<QString> uuid;
    QString name;
    double width = 0;
    double height = 0;

    friend bool operator==(const DisplayRef&, const DisplayRef&) = default;

    // {"uuid":…, "name":…, "width":…, "height":…}; "uuid" left out when absent. Decoding needs
    // the other three (finite numbers for the sizes); a missing or null "uuid" is absent.
    QJsonObject toJson() const;
    static std::optional<DisplayRef> fromJson(const QJsonValue& value, QString* error = nullptr);
};

size_t qHash(const DisplayRef& r, size_t seed = 0) noexcept;

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<DisplayRef> {
    static QJsonValue encode(const DisplayRef& v) { return v.toJson(); }
    static std::optional<DisplayRef> decode(const QJsonValue& v) { return DisplayRef::fromJson(v); }
};
} // namespace zenspan::json
