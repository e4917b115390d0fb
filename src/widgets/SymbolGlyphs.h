#pragma once

#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace zenspan {

// The glyphs behind SymbolIcons, each one filled path on a 24 × 24 grid: outlines are turned into
// fill areas by a stroker, and marks inside filled shapes are cut out, so a glyph paints in one
// colour on any background without punching through it. Each path is drawn with its own fill
// rule: the set operations that cut a mark out of a shape leave the hole wound as the shape is,
// which a winding fill would close.
//
// The set operations are slow (a few million instructions for the larger glyphs), so the build
// runs these builders once and compiles their paths into the program as a table of points
// (SymbolGlyphs::built); the builders are the source the table is made from.
namespace SymbolGlyphs {

constexpr qreal grid = 24.0;

using Builder = std::function<QPainterPath()>;
// Every glyph's builder, by symbol name.
const std::map<QString, Builder>& builders();
// The neutral glyph of a name the table does not know: a rounded square outline.
QPainterPath unknown();

// The glyph as the build made it, or nullopt for a name it does not know.
std::optional<QPainterPath> built(const QString& name);
// Whether the build made a glyph for `name` (without making its path).
bool isBuilt(const QString& name);
// The names the build made glyphs for, sorted.
QStringList builtNames();
QPainterPath builtUnknown();

} // namespace SymbolGlyphs

} // namespace zenspan
