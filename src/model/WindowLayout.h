#pragma once

#include "model/DisplayRef.h"
#include "model/SavedTab.h"
#include "model/UnitRect.h"
#include "model/WindowState.h"

#include <QByteArray>
#include <QJsonArray>
#include "support/Json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zenspan {

// The value form of one saved window.
struct WindowLayout {
    QString bundleID;
    QString appName;
    QString title;                     // may be empty
    DisplayRef display;
    UnitRect frame;
    std::optional<QString> document;   // file URL text as the window service reports it
    std::optional<WindowState> state;
    std::optional<SavedTab> tab;

    friend bool operator==(const WindowLayout&, const WindowLayout&) = default;

    // Required: bundleID, appName, title, display, frame. Optional, left out when absent:
    // document, state, tab.
    QJsonObject toJson() const;
    // Every number (display size, frame) is finite, so the JSON form can carry it. toJson of a
    // layout that is not writes null in place of such a number.
    bool isEncodable() const;
    static std::optional<WindowLayout> fromJson(const QJsonValue& value, QString* error = nullptr);

    // A list of layouts as one JSON array, in list order (the form snapshots store); layouts
    // that are not encodable are left out (see encodeList).
    static QJsonArray toJsonArray(const QList<WindowLayout>& layouts);
    static std::optional<QList<WindowLayout>> fromJsonArray(const QJsonValue& value,
                                                            QString* error = nullptr);
    // Compact JSON array. A layout with a number that is not finite (see isEncodable) cannot be
    // written in JSON (it would come out as null and make the whole list unreadable) and can
    // never be placed; it is left out, so the other windows stay readable.
    static QByteArray encodeList(const QList<WindowLayout>& layouts);
    // Absent when `data` is not a valid array of layouts (one bad element fails the whole list).
    static std::optional<QList<WindowLayout>> decodeList(const QByteArray& data,
                                                         QString* error = nullptr);
};

size_t qHash(const WindowLayout& l, size_t seed = 0) noexcept;

} // namespace zenspan

// So that the value works with json::decode<T>, json::ObjectReader and the list codecs.
namespace zenspan::json {
template <>
struct Codec<WindowLayout> {
    static QJsonValue encode(const WindowLayout& v) { return v.toJson(); }
    static std::optional<WindowLayout> decode(const QJsonValue& v) { return WindowLayout::fromJson(v); }
};
} // namespace zenspan::json
