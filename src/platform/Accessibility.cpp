/*
 * Builds the typed attribute reads on the backing's copyAttributeValue(). Each goes through
 * attribute(), which folds errors and empty values into "absent", and then asks the value for one
 * kind without converting it.
 */
#include "platform/Accessibility.h"

namespace zenspan {

AXObserver::~AXObserver() = default;
Accessibility::~Accessibility() = default;

std::optional<AXValue> Accessibility::attribute(const AXElement& element, const QString& name) {
    AXValue value;
    // A successful call may still deliver a value of kind None, which counts as absent too.
    if (copyAttributeValue(element, name, &value) != AXError::Success || value.isNone())
        return std::nullopt;
    return value;
}

std::optional<bool> Accessibility::boolAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    // Absent is not false: a failed read, or an Integer 1, gives no value here, so callers must
    // choose their own default.
    return v ? v->toBool() : std::nullopt;
}

std::optional<QString> Accessibility::textAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    return v ? v->toText() : std::nullopt;
}

std::optional<QPointF> Accessibility::pointAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    return v ? v->toPoint() : std::nullopt;
}

std::optional<QSizeF> Accessibility::sizeAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    return v ? v->toSize() : std::nullopt;
}

std::optional<AXElement> Accessibility::elementAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    if (!v)
        return std::nullopt;
    auto e = v->toElement();
    // A null reference has the right kind but names no element; passing it on would look like a
    // found one.
    if (e && e->isNull())
        return std::nullopt;
    return e;
}

std::optional<QList<AXElement>> Accessibility::elementsAttribute(const AXElement& element, const QString& name) {
    auto v = attribute(element, name);
    // An empty list stays a present value, distinct from a failed read.
    return v ? v->toElementList() : std::nullopt;
}

} // namespace zenspan
