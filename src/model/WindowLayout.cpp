/*
 * Converts the value of a saved window to JSON and back, singly or as a list, and hashes it. The
 * list forms build on the single ones, and encodeList and decodeList add the step between JSON
 * values and bytes. Writing a list skips layouts that JSON cannot carry, while reading one stops
 * at the first bad element.
 */
#include "model/WindowLayout.h"
#include "model/StoredTextLimits.h"

#include "support/Json.h"

#include <QHashFunctions>
#include <cmath>

namespace zenspan {

QJsonObject WindowLayout::toJson() const
{
    QJsonObject o{{QStringLiteral("bundleID"), bundleID},
                  {QStringLiteral("appName"), appName},
                  {QStringLiteral("title"), title},
                  {QStringLiteral("display"), display.toJson()},
                  {QStringLiteral("frame"), frame.toJson()}};
    json::insertIfPresent(o, QStringLiteral("document"), document);
    if (state)
        o.insert(QStringLiteral("state"), state->toJson());
    if (tab)
        o.insert(QStringLiteral("tab"), tab->toJson());
    return o;
}

bool WindowLayout::isEncodable() const
{
    // A new floating-point member needs its test here too; otherwise toJsonArray would let a
    // non-finite value through as null.
    return frame.isFinite() && std::isfinite(display.width) && std::isfinite(display.height);
}

std::optional<WindowLayout> WindowLayout::fromJson(const QJsonValue& value, QString* error)
{
    // The reason a nested value failed, which says more than "wrong type for key".
    QString nested;
    // Turns a decoder that takes a value and an error pointer into one that takes the value alone,
    // with its error text going to nested. The wrappers hold a reference to nested, so they must
    // not outlive this call.
    const auto with = [&nested](auto decodeFunction) {
        return [&nested, decodeFunction](const QJsonValue& v) { return decodeFunction(v, &nested); };
    };

    json::ObjectReader r(value);
    WindowLayout layout;
    layout.bundleID = r.required<QString>(QStringLiteral("bundleID"));
    // Names and titles from the store or another computer are held to the capture's bounds.
    layout.appName = StoredTextLimits::boundedName(r.required<QString>(QStringLiteral("appName")));
    layout.title = StoredTextLimits::boundedTitle(r.required<QString>(QStringLiteral("title")));
    layout.display = r.required(QStringLiteral("display"), with(&DisplayRef::fromJson));
    layout.frame = r.required(QStringLiteral("frame"), with(&UnitRect::fromJson));
    layout.document = r.optional<QString>(QStringLiteral("document"));
    layout.state = r.optional(QStringLiteral("state"), with(&WindowState::fromJson));
    layout.tab = r.optional(QStringLiteral("tab"), with(&SavedTab::fromJson));
    // Checked once, after the last read. Until then layout may be incomplete, so it must not be
    // returned earlier. The nested text, if there is one, follows the reader's own after a space.
    if (!r.ok()) {
        if (error)
            *error = nested.isEmpty() ? r.error() : r.error() + u' ' + nested;
        return std::nullopt;
    }
    return layout;
}

QJsonArray WindowLayout::toJsonArray(const QList<WindowLayout>& layouts)
{
    QJsonArray array;
    for (const WindowLayout& layout : layouts) {
        if (layout.isEncodable())
            array.append(layout.toJson());
    }
    return array;
}

std::optional<QList<WindowLayout>> WindowLayout::fromJsonArray(const QJsonValue& value,
                                                               QString* error)
{
    if (!value.isArray()) {
        if (error)
            *error = QStringLiteral("Expected an array.");
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    QList<WindowLayout> layouts;
    layouts.reserve(array.size());
    for (const QJsonValue& element : array) {
        // On failure, error holds what fromJson wrote for this element, and the layouts read
        // before it are dropped.
        auto layout = fromJson(element, error);
        if (!layout)
            return std::nullopt;
        layouts.append(std::move(*layout));
    }
    return layouts;
}

QByteArray WindowLayout::encodeList(const QList<WindowLayout>& layouts)
{
    // Every number left in the array is finite, so writing cannot fail.
    return json::write(toJsonArray(layouts)).value_or(QByteArrayLiteral("[]"));
}

std::optional<QList<WindowLayout>> WindowLayout::decodeList(const QByteArray& data, QString* error)
{
    // Bytes that do not parse end here with the parser's error; valid JSON of another type is
    // turned down by fromJsonArray.
    const auto value = json::parse(data, error);
    if (!value)
        return std::nullopt;
    return fromJsonArray(*value, error);
}

size_t qHash(const WindowLayout& l, size_t seed) noexcept
{
    seed = qHashMulti(seed, l.bundleID, l.appName, l.title, l.display, l.frame);
    // Presence is hashed beside the text because value_or gives an absent document and an empty
    // one the same text, although the two are unequal.
    seed = qHashMulti(seed, l.document.has_value(), l.document.value_or(QString()));
    // A present state is hashed on a seed that has taken in true, an absent one adds just false;
    // the tab is treated alike. Whatever is hashed here must also count in operator==, or equal
    // layouts could get different hashes.
    seed = l.state ? qHash(*l.state, qHashMulti(seed, true)) : qHashMulti(seed, false);
    return l.tab ? qHash(*l.tab, qHashMulti(seed, true)) : qHashMulti(seed, false);
}

} // namespace zenspan
