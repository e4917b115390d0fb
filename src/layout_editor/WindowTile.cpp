/*
 * Draws one saved window as a tile and supplies the texts, colours and control positions that go
 * with it. The tile's size decides through lines() which labels appear, and paint() then works
 * from back to front: shadow, base, thumbnail, colour strip, labels, border, outline and handles.
 * The geometry helpers used for drawing are also open to callers, so both work from the same
 * positions. Decoded pictures and fonts are kept in statics between repaints; the picture cache
 * has no lock, so painting must stay on one thread.
 */
#include "layout_editor/WindowTile.h"

#include "support/Localization.h"
#include "widgets/AppStyle.h"
#include "widgets/SymbolIcons.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace zenspan::WindowTile {

namespace {

QColor baseColor(const QPalette& palette) {
    return WorkspaceColor::appearanceOf(palette) == WorkspaceColor::Appearance::dark ? QColor::fromRgbF(0.24, 0.24, 0.24)
                                                                                     : QColor(Qt::white);
}

// Decoded pictures, keyed by their bytes, so a repaint does not decode them again.
QImage decoded(const QByteArray& bytes) {
    static QHash<QByteArray, QImage> cache;
    auto it = cache.constFind(bytes);
    if (it != cache.constEnd())
        return *it;
    // The cache is emptied as a whole rather than entry by entry, and so holds 257 pictures at
    // most.
    if (cache.size() > 256)
        cache.clear();
    QImage image;
    // Bytes that cannot be decoded leave a null image. It is cached as well, so they are not tried
    // again, and paint() then shows the plain base.
    image.loadFromData(bytes);
    cache.insert(bytes, image);
    return image;
}

// The metrics are kept beside their fonts because each label is shortened to its width on every
// repaint.
struct Fonts {
    QFont name, position, title;
    QFontMetricsF nameMetrics, positionMetrics, titleMetrics;
};

// The three label fonts, made once from the application font.
const Fonts& fonts() {
    static const Fonts f = [] {
        QFont name;
        name.setPointSizeF(8.5);
        name.setWeight(QFont::DemiBold);
        QFont position;
        position.setPointSizeF(7.5);
        QFont title(QStringLiteral("monospace"));
        title.setStyleHint(QFont::Monospace);
        title.setPointSizeF(7.5);
        return Fonts{name, position, title, QFontMetricsF(name), QFontMetricsF(position), QFontMetricsF(title)};
    }();
    return f;
}

} // namespace

Lines lines(double width, double height, const LayoutDiagram::Window& window) {
    Lines l;
    // The heights leave room for the lines as paint() stacks them: the name ends 20 points down,
    // the position 34 and the title 48. A tile of 70 x 45 shows the name and position but no
    // title.
    l.name = height >= 22 && width >= 40;
    l.position = height >= 40 && width >= 60;
    l.title = height >= 56 && width >= 80 && !window.title.isEmpty();
    return l;
}

QString positionText(const LayoutDiagram::Window& window) {
    if (window.tabCount >= 2)
        return window.positionLabel + QStringLiteral(" · ") +
               localized("%n tab(s)", "Count of tabs in a saved window", window.tabCount);
    return window.positionLabel;
}

WorkspaceColor appColor(int appIndex) {
    static const WorkspaceColor colors[] = {WorkspaceColor::blue, WorkspaceColor::orange, WorkspaceColor::graphite,
                                            WorkspaceColor::purple, WorkspaceColor::green};
    // The second step keeps negative indexes in range, since % keeps the sign: -1 becomes 4
    // (green), and 7 becomes 2 (graphite).
    const int i = ((appIndex % 5) + 5) % 5;
    return colors[i];
}

QColor screenColor() { return QColor::fromRgbF(0.12, 0.12, 0.12); }

QColor borderColor(int appIndex, const QPalette& palette) {
    return AppStyle::boundary(appColor(appIndex).color(palette), screenColor());
}

QString helpText(const LayoutDiagram::Window& window) {
    if (window.title.isEmpty())
        return window.appName;
    return window.appName + QStringLiteral(" — ") + window.title;
}

QString accessibleLabel(const LayoutDiagram::Window& window) {
    return localized("%1, %2").arg(window.appName, window.positionLabel);
}

QRectF closeButtonRect(const QRectF& tile) {
    // The name line's box: 6 points in from the left, 6 down from the top (below the strip).
    return QRectF(tile.left() + 6, tile.top() + 6 + 1, 12, 12);
}

QList<QPointF> handleCentres(const QRectF& tile) {
    // The centres lie 2 points inside the corners, so a handle of diameter 9 reaches 2.5 points
    // beyond the tile and needs that much room around it.
    return {tile.topLeft() + QPointF(2, 2), tile.topRight() + QPointF(-2, 2), tile.bottomLeft() + QPointF(2, -2),
            tile.bottomRight() + QPointF(-2, -2)};
}

void paint(QPainter& p, const QRectF& tile, const LayoutDiagram::Window& window, const QPalette& palette,
           const Look& look) {
    // Paired with the last restore, so the caller's painter keeps its pen, brush, font, clip and
    // opacity.
    p.save();
    p.setOpacity(look.opacity);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor app = appColor(window.appIndex).color(palette);
    QPainterPath shape;
    shape.addRoundedRect(tile, 5, 5);

    // Shadow.
    p.setPen(Qt::NoPen);
    // The alpha comes to 44 of 255. The base drawn next covers all but the lowest edge of the
    // shadow, which is shifted one point down.
    p.setBrush(QColor(0, 0, 0, int(0.35 * 255 * 0.5)));
    p.drawRoundedRect(tile.translated(0, 1), 5, 5);
    const QColor base = baseColor(palette);
    p.setBrush(base);
    p.drawRoundedRect(tile, 5, 5);
    if (window.thumbnail) {
        const QImage image = decoded(*window.thumbnail);
        if (!image.isNull()) {
            p.save();
            p.setClipPath(shape);
            // The picture fills the tile without distortion, and the clip cuts off what hangs
            // over: 200 x 100 in a tile of 100 x 100 loses 50 points on each side.
            const QSizeF scaled = QSizeF(image.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(tile.center().x() - scaled.width() / 2, tile.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            // setOpacity replaces the current value instead of multiplying it, so the look's
            // opacity has to be included.
            p.setOpacity(look.opacity * 0.85);
            p.drawImage(target, image);
            p.setOpacity(look.opacity);
            // Runs from the solid base colour at the top to clear at half height, which keeps the
            // labels readable over the picture; the lower half stays unfaded.
            QLinearGradient fade(tile.topLeft(), QPointF(tile.left(), tile.center().y()));
            fade.setColorAt(0, base);
            QColor clear = base;
            clear.setAlpha(0);
            fade.setColorAt(1, clear);
            p.fillRect(tile, fade);
            p.restore();
        }
    }
    // The strip in the application's colour: the tile's rounded top, cut 3 points down.
    p.save();
    p.setClipRect(QRectF(tile.left(), tile.top(), tile.width(), 3));
    p.setBrush(app);
    p.drawRoundedRect(tile, 5, 5);
    p.restore();

    // Labels.
    const Lines l = lines(tile.width(), tile.height(), window);
    const QColor text = palette.color(QPalette::Text);
    QColor secondary = text;
    secondary.setAlphaF(0.6);
    const double left = tile.left() + 6;
    // Leaves 6 points on each side, and never goes below zero for a very narrow tile.
    const double width = std::max(0.0, tile.width() - 12);
    double y = tile.top() + 6;
    if (l.name) {
        double x = left;
        if (look.closeButton && look.closeGlyph) {
            // A plain round button in the palette's colours, shown while the pointer is on the tile.
            const QRectF button = closeButtonRect(tile);
            p.setPen(QPen(secondary, 0.75));
            p.setBrush(palette.color(QPalette::Button));
            p.drawEllipse(button.adjusted(0.5, 0.5, -0.5, -0.5));
            SymbolIcons::paint(p, button.adjusted(3, 3, -3, -3), QStringLiteral("xmark"), text);
            // The name moves right by the button's 12 points and a gap of 4, and the line width
            // below shrinks to match.
            x += 16;
        }
        p.setFont(fonts().name);
        p.setPen(text);
        const QRectF line(x, y, std::max(0.0, left + width - x), 14);
        p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                   fonts().nameMetrics.elidedText(window.appName, Qt::ElideRight, line.width()));
        // The line's height plus a gap of 2 gives the next line's top.
        y += 14 + 2;
    }
    if (l.position) {
        p.setFont(fonts().position);
        p.setPen(secondary);
        p.drawText(QRectF(left, y, width, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   fonts().positionMetrics.elidedText(positionText(window), Qt::ElideRight, width));
        y += 12 + 2;
    }
    if (l.title) {
        p.setFont(fonts().title);
        p.setPen(secondary);
        p.drawText(QRectF(left, y, width, 12), Qt::AlignLeft | Qt::AlignVCenter,
                   fonts().titleMetrics.elidedText(window.title, Qt::ElideRight, width));
    }

    // Border in the application's colour, then the accent outline.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(borderColor(window.appIndex, palette), 1));
    // Inset by half the pen's width so that the stroke stays within the tile; the accent outline
    // does the same, an outline of 2 being inset by 1.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    const QColor accent = palette.color(QPalette::Highlight);
    if (look.outlineWidth > 0) {
        p.setPen(QPen(accent, look.outlineWidth));
        const double in = look.outlineWidth / 2;
        p.drawRoundedRect(tile.adjusted(in, in, -in, -in), 5, 5);
    }
    if (look.handles) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        for (const QPointF& c : handleCentres(tile))
            p.drawEllipse(c, handleDiameter / 2, handleDiameter / 2);
    }
    p.restore();
}

} // namespace zenspan::WindowTile
