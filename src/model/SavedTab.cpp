/*
 * Converts a tab's place to and from JSON and hashes it over the same fields that equality
 * compares.
 */
#include "model/SavedTab.h"

#include "support/Json.h"

#include <QHashFunctions>

namespace zenspan {

QJsonObject SavedTab::toJson() const
{
    return {{QStringLiteral("group"), group},
            {QStringLiteral("index"), index},
            {QStringLiteral("isSelected"), isSelected}};
}

std::optional<SavedTab> SavedTab::fromJson(const QJsonValue& value, QString* error)
{
    json::ObjectReader r(value);
    // Braced initialisers run in order, so group is read before index and isSelected; the reader
    // is asked only afterwards whether all three succeeded.
    const SavedTab tab{r.required<qint64>(QStringLiteral("group")),
                       r.required<qint64>(QStringLiteral("index")),
                       r.required<bool>(QStringLiteral("isSelected"))};
    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return tab;
}

size_t qHash(const SavedTab& t, size_t seed) noexcept
{
    return qHashMulti(seed, t.group, t.index, t.isSelected);
}

} // namespace zenspan
