/*
 * Turns symbol names into painted glyphs, pixmaps and icons. The icon engine and the cached pixmap
 * route both end in SymbolIcons::paint, which gets its path from glyph() and fills it at the size
 * of the target. Two function-local caches, one of paths and one of finished pixmaps, are shared
 * between calls without a lock, so calls belong on the GUI thread. An icon fixes its colour when
 * it is made, so a later palette change does not recolour it.
 */
#include "widgets/SymbolIcons.h"

#include "widgets/SymbolGlyphs.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTransform>

namespace zenspan {

namespace {

// The reference points into the hash, and a later insert can move the entries, so use it before
// asking for another glyph. An unknown name is cached under its own key with the neutral path.
const QPainterPath& glyph(const QString& name) {
    static QHash<QString, QPainterPath> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return *it;
    // Drawn with the path's own fill rule (see SymbolGlyphs).
    const std::optional<QPainterPath> built = SymbolGlyphs::built(name);
    return *cache.insert(name, built ? *built : SymbolGlyphs::builtUnknown());
}

QColor resolved(const QColor& color) {
    return color.isValid() ? color : QGuiApplication::palette().color(QPalette::WindowText);
}

// A symbol as drawn into a pixmap.
struct DrawnSymbol {
    QString name;
    int size = 0;
    QRgba64 color;
    qreal devicePixelRatio = 1;
    bool operator==(const DrawnSymbol&) const = default;
};

size_t qHash(const DrawnSymbol& symbol, size_t seed = 0) {
    return qHashMulti(seed, symbol.name, symbol.size, quint64(symbol.color), symbol.devicePixelRatio);
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color;
        // Active and Selected paint like Normal; Disabled turns an alpha of 0.5 into 0.2.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4);
        SymbolIcons::paint(*painter, rect, m_name, color);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // Physical pixels here, logical ones for the painter once the ratio is set: 16 × 16 at
        // scale 2 allocates 32 × 32 and paints into a 16 × 16 rect.
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color); }
    QString key() const override { return QStringLiteral("zenspan-symbol"); }
    QString iconName() override { return m_name; }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool SymbolIcons::contains(const QString& name) { return SymbolGlyphs::isBuilt(name); }

QStringList SymbolIcons::names() { return SymbolGlyphs::builtNames(); }

QIcon SymbolIcons::icon(const QString& name, const QColor& color) {
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(name, resolved(color)));
}

QPixmap SymbolIcons::pixmap(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    // The same symbol is asked for again and again (a mark on every row of a list): each one is
    // drawn once. The few sizes and colours in use keep the cache small; it starts over should
    // it ever grow large.
    static QHash<DrawnSymbol, QPixmap> drawn;
    const QColor ink = resolved(color);
    // Keyed by the resolved colour, so a default-colour request after a palette change misses the
    // old entry.
    const DrawnSymbol key{name, size, ink.rgba64(), devicePixelRatio};
    if (const auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size), name, ink);
    }
    if (drawn.size() >= 512)
        drawn.clear();
    drawn.insert(key, pixmap);
    return pixmap;
}

void SymbolIcons::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyph meets these transforms in reverse: grid point (12, 12) goes to the origin, is
    // scaled, then lands on the rect's centre. A 48 × 30 rect gives a scale of 1.25 and 9 units
    // free on either side.
    painter.translate(rect.center());
    painter.scale(side / SymbolGlyphs::grid, side / SymbolGlyphs::grid);
    painter.translate(-SymbolGlyphs::grid / 2, -SymbolGlyphs::grid / 2);
    painter.fillPath(glyph(name), resolved(color));
    painter.restore();
}

} // namespace zenspan
