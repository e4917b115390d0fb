#pragma once

#include "layout_editor/LayoutDiagram.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace zenspan::DiagramGeometry {

// Largest screen area height in points.
inline constexpr double maximumScreenHeight = 230;
// Space between a figure's screen area and its tile area, on every side.
inline constexpr double tileAreaInset = 6;
// How far outside a tile the pointer still hovers it.
inline constexpr double hoverMargin = 5;

// The scale that fits the boxes into a row `width` points wide with `spacing` between them,
// no screen area taller than 230 points; 1 without boxes or sizes.
double scale(const QList<LayoutDiagram::Display>& displays, double width, double spacing);

// A saved window's tile in an area of `area` points: max(4, w*W - 3) by max(4, h*H - 3),
// centred at (x*W + tile width / 2, y*H + tile height / 2); so its top-left is (x*W, y*H).
QRectF tileRect(const UnitRect& frame, const QSizeF& area);

// The drag ghost over another box.
struct Ghost {
    LayoutDiagram::Window window;
    QRectF tile;    // where the preview tile is drawn
    QRectF screen;  // the target box's screen area
    QString displayID;
};

// The box under `location` other than `ownID` (minimum edges inside, maximum edges outside).
std::optional<std::pair<QString, QRectF>> otherBoxAt(const QHash<QString, QRectF>& screenFrames,
                                                      const QString& ownID, const QPointF& location);
// The unit frame of `window` dropped at `location` over `screen`: its size, centred under the
// pointer, kept inside.
UnitRect dropFrame(const LayoutDiagram::Window& window, const QRectF& screen, const QPointF& location);
// The ghost of a window dragged from box `ownID` to `location`; none unless over another box.
std::optional<Ghost> ghost(const LayoutDiagram::Window& window, const QString& ownID, const QPointF& location,
                           const QHash<QString, QRectF>& screenFrames);

// Where a finished tile gesture lands: the box and frame to commit.
struct CommitTarget {
    int displayIndex = -1;
    UnitRect frame;
};
// A drop over another box lands there, centred under the pointer with the window's size;
// anything else keeps the tile's own frame on its own box (`ownIndex`).
CommitTarget commitTarget(const QList<LayoutDiagram::Display>& displays, int ownIndex,
                          const LayoutDiagram::Window& window, const UnitRect& frame,
                          const std::optional<QPointF>& location, const QHash<QString, QRectF>& screenFrames);

// The figure's caption parts: "name · W × H" and the suffix (" — not connected", " — main"
// or empty). A size that is not a whole number drops its fraction; one that no integer holds
// is shown as "?".
std::pair<QString, QString> caption(const LayoutDiagram::Display& display);
// A double as an integer (fraction dropped), none when not finite or out of range.
std::optional<qint64> checkedInteger(double value);
// A length in points as whole pixels for a widget: rounded, at least `minimum`, at most
// 100000; a value that is not finite gives `minimum`.
int widgetLength(double points, int minimum);

// The window under `point` (tile-area coordinates) in an area of `area`: the topmost whose
// saved frame, grown by 5 points, contains it.
std::optional<int> hitTest(const QList<LayoutDiagram::Window>& windows, const QSizeF& area, const QPointF& point);

} // namespace zenspan::DiagramGeometry
