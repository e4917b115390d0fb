#pragma once

#include "platform/AXElement.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>

namespace zenspan {

// One attribute value as read from or written to an element. It holds exactly one kind; the
// typed readers give nothing when the value is of another kind, so a caller that expects a
// Boolean treats a text (or anything else) as absent.
class AXValue {
public:
    enum class Kind { None, Boolean, Integer, Real, Text, Point, Size, Rect, Element, ElementList };

    AXValue() = default;
    AXValue(bool v) : m_v(v) {}
    AXValue(qint64 v) : m_v(v) {}
    AXValue(int v) : m_v(qint64(v)) {}
    AXValue(double v) : m_v(v) {}
    AXValue(const QString& v) : m_v(v) {}
    AXValue(const char* v) : m_v(QString::fromUtf8(v)) {}
    AXValue(QLatin1String v) : m_v(QString(v)) {}
    AXValue(const QPointF& v) : m_v(v) {}
    AXValue(const QSizeF& v) : m_v(v) {}
    AXValue(const QRectF& v) : m_v(v) {}
    AXValue(const AXElement& v) : m_v(v) {}
    AXValue(const QList<AXElement>& v) : m_v(v) {}

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNone() const { return kind() == Kind::None; }

    std::optional<bool> toBool() const { return get<bool>(); }
    std::optional<qint64> toInteger() const { return get<qint64>(); }
    std::optional<double> toReal() const { return get<double>(); }
    std::optional<QString> toText() const { return get<QString>(); }
    std::optional<QPointF> toPoint() const { return get<QPointF>(); }
    std::optional<QSizeF> toSize() const { return get<QSizeF>(); }
    std::optional<QRectF> toRect() const { return get<QRectF>(); }
    std::optional<AXElement> toElement() const { return get<AXElement>(); }
    std::optional<QList<AXElement>> toElementList() const { return get<QList<AXElement>>(); }

    friend bool operator==(const AXValue&, const AXValue&) = default;

private:
    template <typename T>
    std::optional<T> get() const {
        if (const T* p = std::get_if<T>(&m_v))
            return *p;
        return std::nullopt;
    }

    // The order of the alternatives is the order of Kind.
    std::variant<std::monostate, bool, qint64, double, QString, QPointF, QSizeF, QRectF, AXElement,
                 QList<AXElement>>
        m_v;
};

} // namespace zenspan
