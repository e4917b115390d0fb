/*
 * Looks glyphs up by name in a prebuilt table and turns their stored points back into painter
 * paths. A glyph entry is a slice, first and count, of the parallel arrays glyphPoints and
 * glyphKinds. The name lookup covers the known entries only; the unknown glyph behind them is
 * reached by its index.
 */
#include "widgets/SymbolGlyphs.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace zenspan {

namespace {

struct GlyphPoint {
    double x;
    double y;
};

struct BuiltGlyph {
    const char* name;
    bool winding;
    int first;
    int count;
};

#include "SymbolGlyphTable.inc"

// The table's glyphs by name, the unknown glyph (named "") last.
constexpr int knownCount = int(std::size(builtGlyphs)) - 1;

QPainterPath rebuild(const BuiltGlyph& glyph) {
    QPainterPath path;
    path.setFillRule(glyph.winding ? Qt::WindingFill : Qt::OddEvenFill);
    path.reserve(glyph.count);
    const int end = glyph.first + glyph.count;
    for (int i = glyph.first; i < end;) {
        const GlyphPoint& p = glyphPoints[i];
        switch (QPainterPath::ElementType(glyphKinds[i])) {
        case QPainterPath::MoveToElement:
            path.moveTo(p.x, p.y);
            ++i;
            break;
        case QPainterPath::LineToElement:
            path.lineTo(p.x, p.y);
            ++i;
            break;
        case QPainterPath::CurveToElement: {
            // A curve takes three consecutive points: two controls, then the end. Hence the step
            // of 3, and a glyph's count must include all three.
            const GlyphPoint& c2 = glyphPoints[i + 1];
            const GlyphPoint& to = glyphPoints[i + 2];
            path.cubicTo(p.x, p.y, c2.x, c2.y, to.x, to.y);
            i += 3;
            break;
        }
        case QPainterPath::CurveToDataElement:
            ++i; // never first: read with its curve
            break;
        }
    }
    return path;
}

} // namespace

namespace {

// The table's entry for `name`, or null.
const BuiltGlyph* find(const QString& name) {
    const QByteArray key = name.toUtf8();
    const BuiltGlyph* begin = builtGlyphs;
    const BuiltGlyph* end = builtGlyphs + knownCount;
    // Binary search, so the table must be sorted by the bytes of its names, as strcmp orders them.
    // It yields the first name not less than the key, which may be a different one, so equality is
    // checked afterwards.
    const BuiltGlyph* found = std::lower_bound(
        begin, end, key, [](const BuiltGlyph& g, const QByteArray& k) { return std::strcmp(g.name, k.constData()) < 0; });
    return found == end || key != found->name ? nullptr : found;
}

} // namespace

std::optional<QPainterPath> SymbolGlyphs::built(const QString& name) {
    if (const BuiltGlyph* found = find(name))
        return rebuild(*found);
    return std::nullopt;
}

bool SymbolGlyphs::isBuilt(const QString& name) { return find(name) != nullptr; }

QStringList SymbolGlyphs::builtNames() {
    QStringList names;
    for (int i = 0; i < knownCount; ++i)
        names << QString::fromUtf8(builtGlyphs[i].name);
    return names;
}

// knownCount is one less than the table size and so also the index of the last entry.
QPainterPath SymbolGlyphs::builtUnknown() { return rebuild(builtGlyphs[knownCount]); }

} // namespace zenspan
