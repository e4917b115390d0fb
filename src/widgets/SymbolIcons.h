#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace zenspan {

// The one table from the symbol names that workspaces and screens use ("checkmark.circle.fill",
// "rectangle.3.group", "gearshape", ...) to icons. Every symbol is a monochrome glyph drawn by our
// own code as vector paths, so it scales to any size and takes any colour, the way a symbol is
// tinted (white on a workspace tile, green for "granted", orange for a warning). No artwork of any
// platform is copied; where a desktop icon theme is installed it is not consulted, so the app
// looks the same everywhere.
//
// Workspaces store their icon as a symbol name and may carry one this table does not know (a name
// written by a newer version, or by hand): such a name draws the neutral "unknown" glyph, a
// rounded square outline, and `contains` tells the caller.
class SymbolIcons {
public:
    SymbolIcons() = delete;

    // Whether the table has a glyph for the name.
    static bool contains(const QString& name);
    // Every name the table knows, sorted.
    static QStringList names();

    // The symbol as an icon in `color`; an invalid colour means the application palette's
    // window-text colour at the time of the call. Renders crisply at every size it is asked for.
    static QIcon icon(const QString& name, const QColor& color = QColor());
    // The symbol drawn into a square pixmap of `size` device-independent pixels.
    static QPixmap pixmap(const QString& name, int size, const QColor& color = QColor(),
                          qreal devicePixelRatio = 1.0);
    // Draws the symbol, centred and fitted, into `rect` (for widgets that paint themselves, such
    // as the workspace icon tile). The painter's state is restored afterwards.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name,
                      const QColor& color);
};

} // namespace zenspan
