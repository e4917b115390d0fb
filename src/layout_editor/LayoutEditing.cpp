/*
 * Works out window frames for moves and resizes in unit coordinates, where a display runs from 0
 * to 1 on both axes. Pointer gestures come in through TileGesture, which turns points into unit
 * deltas and calls snappedRect() or resizedRect(). Arrow keys come in through steppedRect() and
 * steppedSize(), which choose an exact offset first and then use the same two functions with
 * snapping off, for their limits alone. No call leaves state behind, so a result depends just on
 * the arguments and, for a gesture, on what it was built with.
 */
#include "layout_editor/LayoutEditing.h"

#include <algorithm>
#include <cmath>

namespace zenspan::LayoutEditing {

namespace {

const QList<double>& fixedFractions() {
    // Built once and shared; the callers append to their own copy.
    static const QList<double> lines{0.0, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 0.75, 1.0};
    return lines;
}

} // namespace

QList<double> horizontalLines(const QList<UnitRect>& others) {
    QList<double> lines = fixedFractions();
    lines.reserve(lines.size() + 2 * others.size());
    for (const UnitRect& r : others) {
        lines.append(r.x);
        lines.append(r.x + r.width);
    }
    return lines;
}

QList<double> verticalLines(const QList<UnitRect>& others) {
    QList<double> lines = fixedFractions();
    lines.reserve(lines.size() + 2 * others.size());
    for (const UnitRect& r : others) {
        lines.append(r.y);
        lines.append(r.y + r.height);
    }
    return lines;
}

double snappedOrigin(const QList<double>& lines, double origin, double length) {
    std::optional<double> best;
    for (double c : lines) {
        // The offsets that would put the near edge and the far edge on this line. A span from 0.21
        // to 0.51 is 0.04 from 0.25 with its near edge but 0.01 from 0.5 with its far edge, so the
        // whole span moves by -0.01 to 0.20 and keeps its length.
        for (double offset : {c - origin, c - (origin + length)}) {
            if (!best || std::abs(offset) < std::abs(*best))
                best = offset;
        }
    }
    if (best && std::abs(*best) <= snapThreshold)
        return origin + *best;
    return origin;
}

UnitRect snappedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, double dx, double dy) {
    double x = frame.x + dx;
    double y = frame.y + dy;
    if (snapping) {
        x = snappedOrigin(horizontalLines(others), x, frame.width);
        y = snappedOrigin(verticalLines(others), y, frame.height);
    }
    // The limits come after snapping, so a line outside the display can't pull the frame off it.
    // The far side is applied last and wins for a span longer than 1.
    if (x <= 0)
        x = 0;
    x = std::min(x, 1 - frame.width);
    if (y <= 0)
        y = 0;
    y = std::min(y, 1 - frame.height);
    return UnitRect{x, y, frame.width, frame.height};
}

double snappedValue(bool snapping, const QList<double>& lines, double value) {
    if (!snapping || lines.isEmpty())
        return value;
    // The strict comparison below keeps the earlier line on a tie. With the fixed fractions, 0.27
    // goes to 0.25, while 0.29 is more than 0.025 from both 0.25 and 1/3 and stays.
    double nearest = lines.first();
    for (double c : lines) {
        if (std::abs(c - value) < std::abs(nearest - value))
            nearest = c;
    }
    return std::abs(nearest - value) <= snapThreshold ? nearest : value;
}

UnitRect resizedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Corner corner, double dx,
                     double dy) {
    const QList<double> h = horizontalLines(others);
    const QList<double> v = verticalLines(others);
    // Works on edges rather than origin and size, so that the corner opposite the dragged one
    // stays where it is.
    double left = frame.x, right = frame.x + frame.width, top = frame.y, bottom = frame.y + frame.height;
    const bool leftCorner = corner == Corner::topLeft || corner == Corner::bottomLeft;
    const bool topCorner = corner == Corner::topLeft || corner == Corner::topRight;
    if (leftCorner)
        left = snappedValue(snapping, h, frame.x + dx);
    else
        right = snappedValue(snapping, h, frame.x + frame.width + dx);
    if (topCorner)
        top = snappedValue(snapping, v, frame.y + dy);
    else
        bottom = snappedValue(snapping, v, frame.y + frame.height + dy);

    const auto keepOnDisplay = [&] {
        if (left <= 0)
            left = 0;
        if (top <= 0)
            top = 0;
        right = std::min(right, 1.0);
        bottom = std::min(bottom, 1.0);
    };
    keepOnDisplay();
    // The dragged edge gives way, not the fixed one: with the right edge at 0.6, a left edge
    // dragged to 0.58 goes back to 0.5.
    if (leftCorner)
        left = std::min(left, right - minimumSize);
    else
        right = std::max(right, left + minimumSize);
    if (topCorner)
        top = std::min(top, bottom - minimumSize);
    else
        bottom = std::max(bottom, top + minimumSize);
    // The minimum size can push the moving edge past the display when the fixed edge lies
    // near the other side (a left edge at 0.95 asks for a right edge at 1.05): keep it on.
    keepOnDisplay();
    // The display's limits win over the minimum size: the left edge at 0.95 leaves a width of
    // 0.05.
    return UnitRect{left, top, right - left, bottom - top};
}

namespace {

// Lines closer than this count as the line the edge lies on already.
constexpr double sameLine = 1e-6;

bool horizontal(Direction d) {
    return d == Direction::left || d == Direction::right;
}

// Unit y grows downward, so down counts as forward, like right.
bool forward(Direction d) {
    return d == Direction::right || d == Direction::down;
}

} // namespace

UnitRect steppedRect(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Direction direction) {
    const bool alongX = horizontal(direction);
    const double sign = forward(direction) ? 1 : -1;
    double offset = sign * freeStep;
    if (snapping) {
        const QList<double> lines = alongX ? horizontalLines(others) : verticalLines(others);
        const double origin = alongX ? frame.x : frame.y;
        const double length = alongX ? frame.width : frame.height;
        // The nearest line ahead of either edge; the display's far side always is one.
        std::optional<double> best;
        for (double c : lines) {
            for (double o : {c - origin, c - (origin + length)}) {
                // Multiplying by the sign makes offsets in the key's direction positive. A line
                // the edge already lies on is passed over, or the window would never leave it.
                // From x 0.25 and width 0.5, right finds 1/3 for the left edge before 1 for the
                // right edge.
                if (o * sign > sameLine && (!best || std::abs(o) < std::abs(*best)))
                    best = o;
            }
        }
        offset = best.value_or(0);
    }
    // Snapping is off because the offset already ends on a line, and snapping would also shift the
    // other axis, such as y from 0.02 to 0. The limits still count: a window from 0.5 to 1 finds
    // 2/3 ahead of its left edge, but is held at 0.5.
    return snappedRect(false, others, frame, alongX ? offset : 0, alongX ? 0 : offset);
}

UnitRect steppedSize(bool snapping, const QList<UnitRect>& others, const UnitRect& frame, Direction direction) {
    const bool alongX = horizontal(direction);
    const double sign = forward(direction) ? 1 : -1;
    const double start = alongX ? frame.x : frame.y;
    const double end = start + (alongX ? frame.width : frame.height);
    double target = end + sign * freeStep;
    if (snapping) {
        QList<double> lines = alongX ? horizontalLines(others) : verticalLines(others);
        // Lets a shrinking window stop at its minimum size when no other line is left: an end at
        // 0.2 with the start at 0 goes to 0.1, since the line at 0 is too close.
        lines.append(start + minimumSize);
        std::optional<double> best;
        for (double c : lines) {
            if ((c - end) * sign > sameLine && c >= start + minimumSize - sameLine &&
                (!best || std::abs(c - end) < std::abs(*best - end)))
                best = c;
        }
        // With no line left in that direction the end stays put.
        target = best.value_or(end);
    }
    const double d = target - end;
    return resizedRect(false, others, frame, Corner::bottomRight, alongX ? d : 0, alongX ? 0 : d);
}

QPointF unitDelta(const QPointF& translation, const QSizeF& area) {
    // 50 points over an area 400 wide give 0.125. The test also keeps an empty area from causing a
    // division by zero.
    const double dx = area.width() > 1 ? translation.x() / area.width() : translation.x();
    const double dy = area.height() > 1 ? translation.y() / area.height() : translation.y();
    return {dx, dy};
}

TileGesture::TileGesture(const UnitRect& saved, QList<UnitRect> others, QSizeF area, std::optional<Corner> corner)
    : m_saved(saved), m_others(std::move(others)), m_area(area), m_corner(corner) {}

// The translation is the total since the press, applied to the saved frame, not to the last step.
// Snaps therefore don't add up, and a tile leaves a line again once the pointer is far enough
// away.
UnitRect TileGesture::step(const QPointF& translation, bool snapping) const {
    const QPointF d = unitDelta(translation, m_area);
    if (m_corner)
        return resizedRect(snapping, m_others, m_saved, *m_corner, d.x(), d.y());
    return snappedRect(snapping, m_others, m_saved, d.x(), d.y());
}

std::pair<UnitRect, bool> TileGesture::finish(const QPointF& translation, bool snapping) const {
    const UnitRect r = step(translation, snapping);
    // A drag that ends or snaps back on the saved frame counts as no change.
    return {r, !(r == m_saved)};
}

} // namespace zenspan::LayoutEditing
