// Writes the symbol glyphs' paths, as their builders make them, into a table the program
// compiles in (see widgets/SymbolGlyphs.h): every element's kind and point, exactly (hexadecimal
// floating point), glyph by glyph in name order, the unknown glyph last.
#include "widgets/SymbolGlyphs.h"

#include <QFile>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>

using namespace zenspan;

namespace {

template <typename... Args>
QByteArray format(const char* pattern, Args... args) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return QByteArray(buffer, std::clamp(n, 0, int(sizeof buffer) - 1));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    QList<std::pair<QString, QPainterPath>> glyphs;
    for (const auto& [name, builder] : SymbolGlyphs::builders())
        glyphs.append({name, builder()});
    glyphs.append({QString(), SymbolGlyphs::unknown()});

    QByteArray kinds, points, entries;
    int first = 0;
    for (const auto& [name, path] : glyphs) {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            kinds += QByteArray::number(int(e.type)) + ',';
            points += format("{%a, %a},\n", e.x, e.y);
        }
        entries += format("    {\"%s\", %s, %d, %d},\n", name.toUtf8().constData(),
                          path.fillRule() == Qt::WindingFill ? "true" : "false", first, int(path.elementCount()));
        first += path.elementCount();
    }
    QByteArray out = "// Made by tools/symbol_glyph_table.cpp from the glyph builders; do not edit.\n";
    out += "constexpr unsigned char glyphKinds[] = {" + kinds + "};\n";
    out += "constexpr GlyphPoint glyphPoints[] = {\n" + points + "};\n";
    out += "constexpr BuiltGlyph builtGlyphs[] = {\n" + entries + "};\n";

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
