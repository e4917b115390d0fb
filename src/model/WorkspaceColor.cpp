/*
 * Turns a colour value into its stored text, its translated name and the RGB to draw, all read
 * from one table. The enum value is used directly as the row index, without a range check, so rows
 * and enumerators must keep the same order. Drawing goes from palette to appearance to table
 * column, and nothing is cached between calls.
 */
#include "model/WorkspaceColor.h"

#include <QGuiApplication>
#include <QtGlobal>

namespace zenspan {

namespace {

struct ColorRow {
    const char* raw;
    const char* name;   // English name, also the translation key
    QRgb light;
    QRgb dark;
};

// Indexed by WorkspaceColor::Value.
constexpr ColorRow kRows[] = {
    {"blue", QT_TRANSLATE_NOOP("Zenspan", "Blue"), 0x0064E0, 0x0064E0},
    {"graphite", QT_TRANSLATE_NOOP("Zenspan", "Graphite"), 0x3A3A3C, 0x636366},
    {"orange", QT_TRANSLATE_NOOP("Zenspan", "Orange"), 0xD9730D, 0xD9730D},
    {"purple", QT_TRANSLATE_NOOP("Zenspan", "Purple"), 0x7A3FC4, 0x7A3FC4},
    {"green", QT_TRANSLATE_NOOP("Zenspan", "Green"), 0x1B7F4B, 0x1B7F4B},
    {"red", QT_TRANSLATE_NOOP("Zenspan", "Red"), 0xD13438, 0xD13438},
    {"pink", QT_TRANSLATE_NOOP("Zenspan", "Pink"), 0xC2347A, 0xC2347A},
    {"yellow", QT_TRANSLATE_NOOP("Zenspan", "Yellow"), 0xB07D00, 0xB07D00},
    {"teal", QT_TRANSLATE_NOOP("Zenspan", "Teal"), 0x0E7C86, 0x0E7C86},
    {"indigo", QT_TRANSLATE_NOOP("Zenspan", "Indigo"), 0x4A4FC9, 0x4A4FC9},
    {"brown", QT_TRANSLATE_NOOP("Zenspan", "Brown"), 0x8A5A36, 0x8A5A36},
};
// Catches a row added or dropped without its enumerator (brown is 10, so 11 rows), but not two
// rows swapped.
static_assert(std::size(kRows) == WorkspaceColor::brown + 1);

} // namespace

const QList<WorkspaceColor>& WorkspaceColor::allCases()
{
    static const QList<WorkspaceColor> all = [] {
        QList<WorkspaceColor> list;
        for (int i = 0; i <= brown; ++i)
            list.append(WorkspaceColor(Value(i)));
        return list;
    }();
    return all;
}

std::optional<WorkspaceColor> WorkspaceColor::fromRaw(const QString& raw)
{
    for (int i = 0; i <= brown; ++i) {
        if (raw == QLatin1String(kRows[i].raw))
            return WorkspaceColor(Value(i));
    }
    return std::nullopt;
}

QString WorkspaceColor::rawValue() const
{
    return QLatin1String(kRows[m_value].raw);
}

QString WorkspaceColor::label() const
{
    // Looked up on each call, so the name follows a translator installed later; the table itself
    // holds only the English key.
    return QCoreApplication::translate("Zenspan", kRows[m_value].name);
}

QColor WorkspaceColor::nsColor(std::optional<Appearance> appearance) const
{
    const ColorRow& row = kRows[m_value];
    // An absent appearance compares unequal to dark and so takes the light value. fromRgb ignores
    // the alpha byte, which is zero in the table's six-digit values, and yields an opaque colour.
    return QColor::fromRgb(appearance == Appearance::dark ? row.dark : row.light);
}

WorkspaceColor::Appearance WorkspaceColor::appearanceOf(const QPalette& palette)
{
    // Lightness runs from 0 to 255: a window grey of 127 counts as dark, 128 as light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() < 128 ? Appearance::dark
                                                                              : Appearance::light;
}

QColor WorkspaceColor::color(const QPalette& palette) const
{
    return nsColor(appearanceOf(palette));
}

QColor WorkspaceColor::color() const
{
    return color(QGuiApplication::palette());
}

} // namespace zenspan
