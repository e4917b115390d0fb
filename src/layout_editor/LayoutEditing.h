#pragma once

#include "model/UnitRect.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <array>
#include <optional>

namespace zenspan::LayoutEditing {

// The corner a resize handle drags, in drawing order.
enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
inline constexpr std::array<Corner, 4> allCorners{Corner::topLeft, Corner::topRight, Corner::bottomLeft,
                                                  Corner::bottomRight};

// How near (in unit coordinates) an edge must come to a line to snap onto it.
inline constexpr double snapThreshold = 0.025;
// The smallest width or height a resize leaves.
inline constexpr double minimumSize = 0.1;

// Lines of one axis: the fixed fractions 0, 1/4, 1/3, 1/2, 2/3, 3/4, 1, then each other
// window's two edges on that axis, in order.
QList<double> horizontalLines(const QList<UnitRect>& others);
QList<double> verticalLines(const QList<UnitRect>& others);

// One axis of a move: the origin after snapping the nearer of the span's two edges onto the
// nearest line (earlier wins ties), when within the threshold.
double snappedOrigin(const QList<double>& lines, double origin, double length);
// A moved frame: the start frame translated by (dx, dy), snapped when `snapping`, then kept on
// the display. Width and height stay.
UnitRect snappedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, double dx, double dy);
// One edge of a resize: the nearest line when within the threshold and snapping is on.
double snappedValue(bool snapping, const QList<double>& lines, double value);

// A resized frame: the corner's two edges moved by (dx, dy) from the saved frame, snapped,
// kept on the display, at least minimumSize wide and high, and kept on the display again (a
// frame whose fixed edges lie outside the display never reaches past it).
UnitRect resizedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Corner corner, double dx,
                     double dy);

// The keyboard's steps. An arrow key moves a window until one of its two edges on that axis
// lands on the next line beyond where it lies (the fixed fractions and the other windows'
// edges), kept on the display; with Shift it moves the right or bottom edge to the next line,
// keeping at least minimumSize. Without snapping every step is freeStep.
enum class Direction { left, right, up, down };
inline constexpr double freeStep = 0.01;
UnitRect steppedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Direction direction);
UnitRect steppedSize(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Direction direction);

// A pointer translation in points as a unit delta over a tile area; an axis of the area of
// 1 point or less takes the translation as it is.
QPointF unitDelta(const QPointF& translation, const QSizeF& area);

// A move or resize of one tile, from its saved frame. Each step gives the frame to show;
// finish gives the frame to commit and whether the preview is kept (false when nothing
// changed).
class TileGesture {
public:
    // A move; `corner` set makes it a resize of that corner.
    TileGesture(const UnitRect& saved, QList<UnitRect> others, QSizeF area, std::optional<Corner> corner = {});

    bool isResize() const { return m_corner.has_value(); }
    // The frame for a pointer translation (points) with snapping on or off.
    UnitRect step(const QPointF& translation, bool snapping) const;
    // The final frame, and whether it differs from the saved one.
    std::pair<UnitRect, bool> finish(const QPointF& translation, bool snapping) const;

private:
    UnitRect m_saved;
    QList<UnitRect> m_others;
    QSizeF m_area;
    std::optional<Corner> m_corner;
};

} // namespace zenspan::LayoutEditing
