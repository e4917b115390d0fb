/*
 * Reduces a unit rectangle to a coarse place and gives that place a translated text. The
 * constructor counts the display edges the rectangle touches: four mean full screen, three a
 * column or row with a percent, and two adjacent ones a corner. Everything else is sorted by its
 * centre into a grid of three rows and three columns. Each result comes from a named factory and
 * is assigned over *this.
 */
#include "model/WindowPosition.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <cmath>

namespace zenspan {

namespace {

// A fraction as a percent from 1 to 100, halves away from zero. Clamped while still a double,
// so no value (not even NaN, which counts as the lower bound) reaches an integer conversion
// out of range.
int percentOf(double fraction)
{
    const double p = std::round(fraction * 100);
    // Negated on purpose: comparisons with NaN are false, so a plain p < 1 would let NaN through
    // to the conversion below.
    if (!(p >= 1))
        return 1;
    if (p > 100)
        return 100;
    return int(p);
}

} // namespace

WindowPosition WindowPosition::area(Vertical v, Horizontal h)
{
    WindowPosition p(Kind::area, 0);
    p.m_vertical = v;
    p.m_horizontal = h;
    return p;
}

WindowPosition::WindowPosition(const UnitRect& u)
{
    // An edge counts as touched within 5 percent of the display's size, and also when the
    // rectangle reaches past it. With x 0.03 and width 0.94 the right side lies at 0.97, so both
    // left and right are touched.
    const bool left = u.x <= 0.05;
    const bool top = u.y <= 0.05;
    const bool right = u.x + u.width >= 0.95;
    const bool bottom = u.y + u.height >= 0.95;
    const int touched = int(left) + int(top) + int(right) + int(bottom);

    if (touched == 4) {
        *this = fullScreen();
        return;
    }
    // Exactly one edge is free, and the place is named after the side opposite to it. For x 0, y
    // 0, width 0.5 and height 1 only the right edge is free, which gives left with 50 percent.
    if (touched == 3) {
        if (!right)
            *this = WindowPosition::left(percentOf(u.width));
        else if (!left)
            *this = WindowPosition::right(percentOf(u.width));
        else if (!bottom)
            *this = WindowPosition::top(percentOf(u.height));
        else
            *this = WindowPosition::bottom(percentOf(u.height));
        return;
    }
    // Only adjacent edges make a corner. An opposite pair, such as left and right for a strip
    // across the middle, goes on to the centre test.
    if (touched == 2 && (left != right) && (top != bottom)) {
        *this = area(top ? Vertical::top : Vertical::bottom,
                     left ? Horizontal::left : Horizontal::right);
        return;
    }
    const double cx = u.x + u.width / 2;
    const double cy = u.y + u.height / 2;
    // Both comparisons are strict, so a centre exactly on a third counts as middle, and so does
    // NaN. For x 0.2, y 0.3, width 0.4 and height 0.4 the centre is at 0.4 and 0.5, which gives
    // middle and center.
    const Vertical row = cy < 1.0 / 3 ? Vertical::top : cy > 2.0 / 3 ? Vertical::bottom : Vertical::middle;
    const Horizontal column =
        cx < 1.0 / 3 ? Horizontal::left : cx > 2.0 / 3 ? Horizontal::right : Horizontal::center;
    *this = area(row, column);
}

QString WindowPosition::label() const
{
    switch (m_kind) {
    case Kind::fullScreen:
        return QCoreApplication::translate("Zenspan", "full screen", "Window position");
    case Kind::left:
        return QCoreApplication::translate("Zenspan", "left %1%", "Window position: full-height column").arg(m_percent);
    case Kind::right:
        return QCoreApplication::translate("Zenspan", "right %1%", "Window position: full-height column").arg(m_percent);
    case Kind::top:
        return QCoreApplication::translate("Zenspan", "top %1%", "Window position: full-width row").arg(m_percent);
    case Kind::bottom:
        return QCoreApplication::translate("Zenspan", "bottom %1%", "Window position: full-width row").arg(m_percent);
    case Kind::area:
        break;
    }
    // Areas are what get this far. The text leaves out the middle row and the center column,
    // except where both meet and it reads "center".
    switch (m_vertical) {
    case Vertical::top:
        switch (m_horizontal) {
        case Horizontal::left: return QCoreApplication::translate("Zenspan", "top left", "Window position");
        case Horizontal::center: return QCoreApplication::translate("Zenspan", "top", "Window position");
        case Horizontal::right: return QCoreApplication::translate("Zenspan", "top right", "Window position");
        }
        break;
    case Vertical::middle:
        switch (m_horizontal) {
        // Without a percent, this is an area in the middle row, unlike the full-height column
        // "left 50%".
        case Horizontal::left: return QCoreApplication::translate("Zenspan", "left", "Window position");
        case Horizontal::center: return QCoreApplication::translate("Zenspan", "center", "Window position");
        case Horizontal::right: return QCoreApplication::translate("Zenspan", "right", "Window position");
        }
        break;
    case Vertical::bottom:
        switch (m_horizontal) {
        case Horizontal::left: return QCoreApplication::translate("Zenspan", "bottom left", "Window position");
        case Horizontal::center: return QCoreApplication::translate("Zenspan", "bottom", "Window position");
        case Horizontal::right: return QCoreApplication::translate("Zenspan", "bottom right", "Window position");
        }
        break;
    }
    // Reached only if a member holds a value outside its enum.
    return {};
}

size_t qHash(const WindowPosition& p, size_t seed) noexcept
{
    return qHashMulti(seed, int(p.kind()), p.percent(), int(p.vertical()), int(p.horizontal()));
}

} // namespace zenspan
