#pragma once

#include "layout_editor/LayoutDiagram.h"
#include "model/WorkspaceColor.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;
class QPalette;

namespace zenspan::WindowTile {

// Which lines a tile of w x h points shows.
struct Lines {
    bool name = false;       // the application name (and the close button when it has one)
    bool position = false;   // position label, " · N tabs" for a tab group
    bool title = false;      // the window title
    friend bool operator==(const Lines&, const Lines&) = default;
};
Lines lines(double width, double height, const LayoutDiagram::Window& window);

// The position line: the position label, with " · N tabs" for two tabs or more.
QString positionText(const LayoutDiagram::Window& window);
// The application colour of an app index: blue, orange, graphite, purple, green, repeating.
WorkspaceColor appColor(int appIndex);
// "App — Title", or the app name alone for an untitled window.
QString helpText(const LayoutDiagram::Window& window);
QString accessibleLabel(const LayoutDiagram::Window& window);

// The close button's 12 x 12 circle in a tile drawn at `tile` (left of the name line).
QRectF closeButtonRect(const QRectF& tile);

struct Look {
    bool closeButton = false;     // the tile can be removed
    bool closeGlyph = false;      // its remove button is shown (pointer on the tile)
    double outlineWidth = 0;      // accent outline (hover, preview, ghost)
    bool handles = false;         // the four corner handles
    double opacity = 1;
};

// The display the tiles lie on: a dark screen in any palette.
QColor screenColor();
// A tile's border: its application's colour, as far from the screen as a control's edge must be.
QColor borderColor(int appIndex, const QPalette& palette);

// Draws a window tile into `tile` (points of the painter's space).
void paint(QPainter& painter, const QRectF& tile, const LayoutDiagram::Window& window, const QPalette& palette,
           const Look& look);

// The four corner handles' centres of a tile, in LayoutEditing::allCorners order.
QList<QPointF> handleCentres(const QRectF& tile);
inline constexpr double handleDiameter = 9;

} // namespace zenspan::WindowTile
