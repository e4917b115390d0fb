/*
 * Converts a remembered display to and from JSON and hashes it.
 */
#include "model/DisplayRef.h"

#include "support/Json.h"

#include <QHashFunctions>

namespace zenspan {

QJsonObject DisplayRef::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("width"), width},
                  {QStringLiteral("height"), height}};
    json::insertIfPresent(o, QStringLiteral("uuid"), uuid);
    return o;
}

std::optional<DisplayRef> DisplayRef::fromJson(const QJsonValue& value, QString* error)
{
    json::ObjectReader r(value);
    DisplayRef ref;
    ref.uuid = r.optional<QString>(QStringLiteral("uuid"));
    ref.name = r.required<QString>(QStringLiteral("name"));
    ref.width = r.required<double>(QStringLiteral("width"));
    ref.height = r.required<double>(QStringLiteral("height"));
    // One check covers all four reads above, so a partly filled ref is never returned.
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return ref;
}

// has_value() is hashed separately because value_or() turns an absent uuid into an empty string,
// which operator== treats as different from absent.
size_t qHash(const DisplayRef& r, size_t seed) noexcept
{
    return qHashMulti(seed, r.uuid.has_value(), r.uuid.value_or(QString()), r.name, r.width,
                      r.height);
}

} // namespace zenspan
