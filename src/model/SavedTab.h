#pragma once

#include "support/Json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace zenspan {

// The place of a saved window that was one tab of a native tab group.
struct SavedTab {
    // Number of the tab group when the window was read; saved windows of one application with
    // the same number were tabs of one window.
    qint64 group = 0;
    // Position among the group's tabs, from 0.
    qint64 index = 0;
    bool isSelected = false;

    friend bool operator==(const SavedTab&, const SavedTab&) = default;

    // {"group":…, "index":…, "isSelected":…}, all required.
    QJsonObject toJson() const;
    static std::optional<SavedTab> fromJson(const QJsonValue& value, QString* error = nullptr);
};

size_t qHash(const SavedTab& t, size_t seed = 0) noexcept;

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<SavedTab> {
    static QJsonValue encode(const SavedTab& v) { return v.toJson(); }
    static std::optional<SavedTab> decode(const QJsonValue& v) { return SavedTab::fromJson(v); }
};
} // namespace zenspan::json
