#pragma once

#include "support/Json.h"

#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <optional>

namespace zenspan {

// One of the eleven fixed workspace colours. Stored as its raw text (`Workspace::colorRaw`).
//
//   WorkspaceColor c = WorkspaceColor::teal;
//   switch (c) { case WorkspaceColor::blue: ... }
class WorkspaceColor {
public:
    // Declaration order is the order of the palette and of choosing a new workspace's colour.
    enum Value { blue, graphite, orange, purple, green, red, pink, yellow, teal, indigo, brown };

    // The appearance a colour is drawn in. Absent (no match) draws like light.
    enum class Appearance { light, dark };

    constexpr WorkspaceColor(Value v) : m_value(v) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    // All eleven, in declaration order.
    static const QList<WorkspaceColor>& allCases();

    // The colour with this exact raw text ("blue", ...); absent for any other text.
    static std::optional<WorkspaceColor> fromRaw(const QString& raw);
    QString rawValue() const;

    // Localized name ("Blue", "Graphite", ...).
    QString label() const;

    // sRGB, alpha 1, the light or dark value of the table (only graphite differs).
    QColor nsColor(std::optional<Appearance> appearance) const;
    // The colour as drawn with `palette`: the dark value when the palette is dark (its window
    // colour is dark), the light value otherwise. Resolved on every call.
    QColor color(const QPalette& palette) const;
    // The same with the application's current palette.
    QColor color() const;

    // The appearance a palette stands for.
    static Appearance appearanceOf(const QPalette& palette);

private:
    Value m_value;
};

inline size_t qHash(WorkspaceColor c, size_t seed = 0) noexcept
{
    return seed ^ (static_cast<size_t>(c.value()) * 0x9e3779b97f4a7c15ULL);
}

} // namespace zenspan

// In JSON as its raw text; any other text fails to decode.
namespace zenspan::json {
template <>
struct Codec<WorkspaceColor> {
    static QJsonValue encode(WorkspaceColor v) { return v.rawValue(); }
    static std::optional<WorkspaceColor> decode(const QJsonValue& v)
    {
        return v.isString() ? WorkspaceColor::fromRaw(v.toString()) : std::nullopt;
    }
};
} // namespace zenspan::json
