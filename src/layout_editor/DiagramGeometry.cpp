/*
 * Computes the geometry of the layout diagram without touching a widget: how large the boxes are
 * drawn, where a tile lies, what a pointer hits and where a dragged window lands. Frames are
 * fractions of a screen, and the functions turn them into points and back. A drag looks up the box
 * under the pointer with otherBoxAt() and centres the window there with dropFrame(); ghost() and
 * commitTarget() share both, so the preview and the committed frame agree.
 */
#include "layout_editor/DiagramGeometry.h"

#include "support/Localization.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zenspan::DiagramGeometry {

// Two displays of 1920 × 1080 in a width of 800 with spacing 20 leave 780 points: 780 / 3840 =
// 0.203 is less than 230 / 1080 = 0.213, so the width decides.
double scale(const QList<LayoutDiagram::Display>& displays, double width, double spacing) {
    const qsizetype n = displays.size();
    double total = 0, tallest = 0;
    for (const auto& d : displays) {
        total += d.size.width();
        tallest = std::max(tallest, d.size.height());
    }
    // Written as !(x > 0) so that a total that is not a number also ends here, before the
    // division.
    if (n == 0 || !(total > 0) || !(tallest > 0))
        return 1;
    // At least one point stays available, which keeps the scale positive when the gaps alone fill
    // the width.
    const double available = std::max(1.0, width - double(n - 1) * spacing);
    return std::min(available / total, maximumScreenHeight / tallest);
}

QRectF tileRect(const UnitRect& frame, const QSizeF& area) {
    // The 3 points taken off leave a gap between neighbouring tiles: half of a 200 point area
    // gives 97.
    const double w = std::max(4.0, frame.width * area.width() - 3);
    const double h = std::max(4.0, frame.height * area.height() - 3);
    return QRectF(frame.x * area.width(), frame.y * area.height(), w, h);
}

namespace {

// With the far edges left out, a point on the border shared by two boxes belongs to one of them.
bool containsHalfOpen(const QRectF& r, const QPointF& p) {
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

} // namespace

std::optional<std::pair<QString, QRectF>> otherBoxAt(const QHash<QString, QRectF>& screenFrames,
                                                      const QString& ownID, const QPointF& location) {
    // QHash has no fixed order, so the answer is definite as long as the frames do not overlap.
    for (auto it = screenFrames.cbegin(); it != screenFrames.cend(); ++it) {
        if (it.key() != ownID && containsHalfOpen(it.value(), location))
            return std::make_pair(it.key(), it.value());
    }
    return std::nullopt;
}

UnitRect dropFrame(const LayoutDiagram::Window& window, const QRectF& screen, const QPointF& location) {
    const double w = std::min(1.0, window.frame.width);
    const double h = std::min(1.0, window.frame.height);
    const auto axis = [](double loc, double origin, double length, double size) {
        // For origin 100, length 200 and size 0.5, a pointer at 250 gives 0.75 - 0.25 = 0.5; at
        // 280 it gives 0.65, which is held to 1 - 0.5 = 0.5. The size is at most 1, so that upper
        // limit is not negative.
        double u = length > 0 ? (loc - origin) / length - size / 2 : 0;
        if (u <= 0)
            u = 0;
        return std::min(u, 1 - size);
    };
    return UnitRect{axis(location.x(), screen.x(), screen.width(), w),
                    axis(location.y(), screen.y(), screen.height(), h), w, h};
}

std::optional<Ghost> ghost(const LayoutDiagram::Window& window, const QString& ownID, const QPointF& location,
                           const QHash<QString, QRectF>& screenFrames) {
    const auto box = otherBoxAt(screenFrames, ownID, location);
    if (!box)
        return std::nullopt;
    const QRectF& s = box->second;
    const UnitRect u = dropFrame(window, s, location);
    const QRectF tile(s.x() + s.width() * u.x, s.y() + s.height() * u.y, std::max(4.0, s.width() * u.width - 3),
                      std::max(4.0, s.height() * u.height - 3));
    return Ghost{window, tile, s, box->first};
}

CommitTarget commitTarget(const QList<LayoutDiagram::Display>& displays, int ownIndex,
                          const LayoutDiagram::Window& window, const UnitRect& frame,
                          const std::optional<QPointF>& location, const QHash<QString, QRectF>& screenFrames) {
    // The location must be in the same coordinates as screenFrames. A box whose id is not among
    // the displays falls through to the tile's own frame.
    if (location && ownIndex >= 0 && ownIndex < displays.size()) {
        if (const auto box = otherBoxAt(screenFrames, displays[ownIndex].id, *location)) {
            for (int i = 0; i < displays.size(); ++i) {
                if (displays[i].id == box->first)
                    return CommitTarget{i, dropFrame(window, box->second, *location)};
            }
        }
    }
    return CommitTarget{ownIndex, frame};
}

std::optional<qint64> checkedInteger(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double t = std::trunc(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(t);
}

int widgetLength(double points, int minimum) {
    if (!std::isfinite(points))
        return minimum;
    const auto whole = checkedInteger(std::round(points));
    // A finite value too large for an integer still goes to the limit on its own side. The minimum
    // must not exceed 100000, as std::clamp needs ordered bounds.
    if (!whole)
        return points > 0 ? 100000 : minimum;
    return int(std::clamp<qint64>(*whole, minimum, 100000));
}

std::pair<QString, QString> caption(const LayoutDiagram::Display& display) {
    const auto number = [](double v) {
        const auto i = checkedInteger(v);
        return i ? QString::number(*i) : QStringLiteral("?");
    };
    QString title = display.name + QStringLiteral(" · ") + number(display.size.width()) + QStringLiteral(" × ") +
                    number(display.size.height());
    QString suffix;
    if (!display.isConnected)
        suffix = localized(" — not connected");
    else if (display.isMain)
        suffix = localized(" — main");
    return {title, suffix};
}

std::optional<int> hitTest(const QList<LayoutDiagram::Window>& windows, const QSizeF& area, const QPointF& point) {
    const double W = area.width(), H = area.height();
    // The last window in the list is the frontmost, so the search runs backwards and the first hit
    // wins where grown frames overlap.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const QRectF r(it->frame.x * W, it->frame.y * H, it->frame.width * W, it->frame.height * H);
        const QRectF grown = r.adjusted(-hoverMargin, -hoverMargin, hoverMargin, hoverMargin);
        // Closed on every side, like a shape's containment test.
        if (point.x() >= grown.left() && point.x() <= grown.right() && point.y() >= grown.top() &&
            point.y() <= grown.bottom())
            return it->id;
    }
    return std::nullopt;
}

} // namespace zenspan::DiagramGeometry
